#ifndef VEHICLE_KINDS_H_
#define VEHICLE_KINDS_H_

#include <array>
#include <cassert>
#include <cstddef>
#include <string_view>

#include "Bike.h"
#include "Bus.h"
#include "Car.h"
#include "Truck.h"
#include "Vehicle.h"

// Kinds of vehicle that the menus offer by number, from 1, in the order
// given; each is a class that presets a vehicle's type (`kType`) and
// capacity.
template <typename... Kinds>
struct VehicleKindList {
  // The kinds' type texts, in their order.
  static constexpr std::array<std::string_view, sizeof...(Kinds)> kTypes = {
      Kinds::kType...};
  // The kind of every vehicle whose type is none of theirs, after theirs.
  static constexpr std::size_t kOthers = sizeof...(Kinds);

  // Makes the vehicle numbered `vehicleNumber` of the kind at `kind`, below
  // kTypes.size(), and returns what `use` returns for it.
  template <typename Use>
  static bool make(std::size_t kind, int vehicleNumber, Use use) {
    assert(kind < sizeof...(Kinds));
    bool used = false;
    std::size_t at = 0;
    (void)((at++ == kind && ((used = use(Kinds(vehicleNumber))), true)) || ...);
    return used;
  }
};

// The kinds, in the order the menus show them. A new kind changes the
// dialogue; CONTRIBUTING.md says what else it takes.
using VehicleKinds = VehicleKindList<Bike, Car, Bus, Truck>;

// The place in VehicleKinds of the kind whose type is `vehicle`'s, or
// VehicleKinds::kOthers for any other type.
std::size_t kindOf(const Vehicle& vehicle);

#endif  // VEHICLE_KINDS_H_
