#ifndef TRUCK_H_
#define TRUCK_H_

#include <string_view>

#include "Vehicle.h"

// A vehicle of type "Truck" with capacity 50.
class Truck : public Vehicle {
 public:
  static constexpr std::string_view kType = "Truck";

  explicit Truck(int vehicleNumber);
};

#endif  // TRUCK_H_
