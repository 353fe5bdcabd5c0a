#include "Driver.h"

#include <iostream>
#include <utility>

#include "Vehicle.h"

Driver::Driver(int driverId, std::string driverName)
    : id(driverId), name(std::move(driverName)), vehicle(nullptr) {}

void Driver::print() const {
  std::cout << "Driver ID: " << id << '\n' << "Driver Name: " << name << '\n';
  if (vehicle == nullptr) {
    std::cout << "Vehicle Type: none\n";
  } else {
    std::cout << "Vehicle Type: " << vehicle->type << '\n';
  }
}
