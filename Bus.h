#ifndef BUS_H_
#define BUS_H_

#include "Vehicle.h"

// A vehicle of type "Bus" with capacity 20.
class Bus : public Vehicle {
 public:
  explicit Bus(int vehicleNumber);
};

#endif  // BUS_H_
