#ifndef CAR_H_
#define CAR_H_

#include <string_view>

#include "Vehicle.h"

// A vehicle of type "Car" with capacity 5.
class Car : public Vehicle {
 public:
  static constexpr std::string_view kType = "Car";

  explicit Car(int vehicleNumber);
};

#endif  // CAR_H_
