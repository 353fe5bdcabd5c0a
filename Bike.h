#ifndef BIKE_H_
#define BIKE_H_

#include <string_view>

#include "Vehicle.h"

// A vehicle of type "Bike" with capacity 1.
class Bike : public Vehicle {
 public:
  static constexpr std::string_view kType = "Bike";

  explicit Bike(int vehicleNumber);
};

#endif  // BIKE_H_
