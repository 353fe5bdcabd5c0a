#include "Driver.h"

#include <string_view>
#include <utility>

#include "OutputPieces.h"
#include "Vehicle.h"

Driver::Driver(int driverId, std::string driverName)
    : id(driverId), name(std::move(driverName)), vehicle(nullptr) {}

void Driver::print() const {
  writePieces({"Driver ID: ", Decimal(id).view(), "\nDriver Name: ", name,
               "\nVehicle Type: ",
               vehicle == nullptr ? "none" : std::string_view(vehicle->type),
               "\n"});
}
