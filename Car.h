#ifndef CAR_H_
#define CAR_H_

#include "Vehicle.h"

// A vehicle of type "Car" with capacity 5.
class Car : public Vehicle {
 public:
  explicit Car(int vehicleNumber);
};

#endif  // CAR_H_
