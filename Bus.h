#ifndef BUS_H_
#define BUS_H_

#include <string_view>

#include "Vehicle.h"

// A vehicle of type "Bus" with capacity 20.
class Bus : public Vehicle {
 public:
  static constexpr std::string_view kType = "Bus";

  explicit Bus(int vehicleNumber);
};

#endif  // BUS_H_
