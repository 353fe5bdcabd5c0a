/*
 * A driver starts without a vehicle, and printing reads the type through the link, not from a
 * copy.
 */
#include "Driver.h"

#include <iostream>
#include <utility>

#include "Vehicle.h"

Driver::Driver(int driverId, std::string driverName)
    : id(driverId), name(std::move(driverName)), vehicle(nullptr) {}

void Driver::print() const {
  std::cout << "Driver ID: " << id << "\nDriver Name: " << name;
  if (vehicle == nullptr) {
    std::cout << "\nVehicle Type: none\n";
  } else {
    // The linked vehicle must still exist here.
    std::cout << "\nVehicle Type: " << vehicle->type << '\n';
  }
}
