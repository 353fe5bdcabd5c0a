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
  std::cout << "Vehicle Number: " << number << "\nVehicle Type: " << type
            << "\nVehicle Capacity: " << capacity;
  if (driver == nullptr) {
    std::cout << "\nVehicle Driver: None\n";
  } else {
    std::cout << "\nVehicle Driver: " << driver->name << '\n';
  }
}
