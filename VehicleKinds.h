#ifndef VEHICLE_KINDS_H_
#define VEHICLE_KINDS_H_

#include <array>
#include <cstddef>
#include <string_view>

#include "Bike.h"
#include "Bus.h"
#include "Car.h"
#include "Truck.h"
#include "Vehicle.h"

// A kind of vehicle that the menus offer by number: its type text, and how
// a vehicle of that kind is made.
struct VehicleKind {
  std::string_view type;
  Vehicle (*make)(int vehicleNumber);

  template <typename Kind>
  static constexpr VehicleKind of() {
    return {Kind::kType,
            [](int vehicleNumber) -> Vehicle { return Kind(vehicleNumber); }};
  }
};

// The kinds in the order the menus number them from 1. A new kind is a new
// row; every vehicle of another type is of none of them.
inline constexpr std::array kVehicleKinds = {
    VehicleKind::of<Bike>(), VehicleKind::of<Car>(), VehicleKind::of<Bus>(),
    VehicleKind::of<Truck>()};

// The place in kVehicleKinds of the kind whose type is `vehicle`'s, or
// kVehicleKinds.size() for any other type.
std::size_t kindOf(const Vehicle& vehicle);

#endif  // VEHICLE_KINDS_H_
