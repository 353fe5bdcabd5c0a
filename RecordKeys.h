#ifndef RECORD_KEYS_H_
#define RECORD_KEYS_H_

#include <cstddef>

#include "Driver.h"
#include "Registry.h"
#include "Vehicle.h"

// What the registries of drivers and of vehicles need of their records:
// a driver is found by its ID and designates a vehicle; a vehicle is found
// by its number, designates a driver, and is of one of Vehicle's kinds.

template <>
struct RecordKeys<Driver> {
  using Partner = Vehicle;
  static constexpr int Driver::*kKey = &Driver::id;
  static constexpr Vehicle* Driver::*kLink = &Driver::vehicle;
  static constexpr std::size_t kKinds = 0;
};

template <>
struct RecordKeys<Vehicle> {
  using Partner = Driver;
  static constexpr int Vehicle::*kKey = &Vehicle::number;
  static constexpr Driver* Vehicle::*kLink = &Vehicle::driver;
  static constexpr std::size_t kKinds = Vehicle::kKinds;
  static constexpr std::size_t (Vehicle::*kKind)() const = &Vehicle::kind;
};

#endif  // RECORD_KEYS_H_
