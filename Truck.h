#ifndef TRUCK_H_
#define TRUCK_H_

#include "Vehicle.h"

// A vehicle of type "Truck" with capacity 50.
class Truck : public Vehicle {
 public:
  explicit Truck(int vehicleNumber);
};

#endif  // TRUCK_H_
