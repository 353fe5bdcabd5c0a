#include "Vehicle.h"

#include <iostream>
#include <utility>

#include "Driver.h"

Vehicle::Vehicle(int vehicleNumber, std::string vehicleType,
                 int vehicleCapacity)
    : number(vehicleNumber),
      capacity(vehicleCapacity),
      type(std::move(vehicleType)),
      driver(nullptr) {}

void Vehicle::print() const {
  std::cout << "Vehicle Number: " << number << '\n'
            << "Vehicle Type: " << type << '\n'
            << "Vehicle Capacity: " << capacity << '\n';
  if (driver == nullptr) {
    std::cout << "Vehicle Driver: None\n";
  } else {
    std::cout << "Vehicle Driver: " << driver->name << '\n';
  }
}
