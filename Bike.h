#ifndef BIKE_H_
#define BIKE_H_

#include "Vehicle.h"

// A vehicle of type "Bike" with capacity 1.
class Bike : public Vehicle {
 public:
  explicit Bike(int vehicleNumber);
};

#endif  // BIKE_H_
