#ifndef DRIVER_H_
#define DRIVER_H_

#include <string>

class Vehicle;

// One person who can drive a vehicle.
class Driver {
 public:
  Driver(int driverId, std::string driverName);

  // Writes the three-line printed form to std::cout.
  void print() const;

  int id;
  std::string name;
  // The vehicle this driver was last assigned to, or null. Not owned; the
  // registry that owns the vehicle clears this link before removing it.
  Vehicle* vehicle;
};

#endif  // DRIVER_H_
