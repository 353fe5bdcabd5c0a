#ifndef VEHICLE_H_
#define VEHICLE_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

class Driver;

// One vehicle. The kinds Bike, Car, Bus and Truck only preset its type and
// capacity; once stored, a vehicle's kind is known from its type text alone.
class Vehicle {
 public:
  Vehicle(int vehicleNumber, std::string vehicleType, int vehicleCapacity);

  // The kinds a listing selects by: one for each of these type texts, in the
  // order the menus show them, then one for every other type.
  static constexpr std::array<std::string_view, 4> kKindTypes = {
      "Bike", "Car", "Bus", "Truck"};
  static constexpr std::size_t kKinds = kKindTypes.size() + 1;

  // Writes the four-line printed form to std::cout.
  void print() const;

  // The place of `type` in kKindTypes, or kKindTypes.size() for any other.
  std::size_t kind() const;

  int number;
  int capacity;
  std::string type;
  // The driver last assigned to this vehicle, or null. Not owned; the
  // registry that owns the driver clears this link before removing it.
  Driver* driver;
};

#endif  // VEHICLE_H_
