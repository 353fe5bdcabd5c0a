#ifndef RECORD_REGISTRIES_H_
#define RECORD_REGISTRIES_H_

#include <cstddef>

#include "Driver.h"
#include "RecordTraits.h"
#include "Registry.h"
#include "Vehicle.h"
#include "VehicleKinds.h"

// The registries of drivers and of vehicles, which need their records'
// traits wherever one is made: a driver is found by its ID and designates a
// vehicle; a vehicle is found by its number, designates a driver, and is of
// one of the kinds in VehicleKinds or of none of them.

template <>
struct RecordTraits<Driver> {
  using Partner = Vehicle;
  static constexpr int Driver::*kKey = &Driver::id;
  static constexpr Vehicle* Driver::*kLink = &Driver::vehicle;
  static constexpr std::size_t kKinds = 0;
};

template <>
struct RecordTraits<Vehicle> {
  using Partner = Driver;
  static constexpr int Vehicle::*kKey = &Vehicle::number;
  static constexpr Driver* Vehicle::*kLink = &Vehicle::driver;
  static constexpr std::size_t kKinds = VehicleKinds::kOthers + 1;
  static constexpr std::size_t (*kKind)(const Vehicle&) = kindOf;
};

#endif  // RECORD_REGISTRIES_H_
