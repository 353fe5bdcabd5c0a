#ifndef VEHICLE_H_
#define VEHICLE_H_

#include <string>

class Driver;

// One vehicle. The kinds Bike, Car, Bus and Truck only preset its type and
// capacity; once stored, a vehicle's kind is known from its type text alone
// (see VehicleKinds.h).
class Vehicle {
 public:
  Vehicle(int vehicleNumber, std::string vehicleType, int vehicleCapacity);

  // Writes the four-line printed form to std::cout.
  void print() const;

  int number;
  int capacity;
  std::string type;
  // The driver last assigned to this vehicle, or null. Not owned; the
  // registry that owns the driver clears this link before removing it.
  Driver* driver;
};

#endif  // VEHICLE_H_
