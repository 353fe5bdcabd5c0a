#include "Vehicle.h"

#include <string_view>
#include <utility>

#include "Driver.h"
#include "OutputPieces.h"

Vehicle::Vehicle(int vehicleNumber, std::string vehicleType,
                 int vehicleCapacity)
    : number(vehicleNumber),
      capacity(vehicleCapacity),
      type(std::move(vehicleType)),
      driver(nullptr) {}

void Vehicle::print() const {
  writePieces(
      {"Vehicle Number: ", Decimal(number).view(), "\nVehicle Type: ", type,
       "\nVehicle Capacity: ", Decimal(capacity).view(), "\nVehicle Driver: ",
       driver == nullptr ? "None" : std::string_view(driver->name), "\n"});
}
