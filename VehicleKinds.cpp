#include "VehicleKinds.h"

#include <algorithm>
#include <iterator>

std::size_t kindOf(const Vehicle& vehicle) {
  return static_cast<std::size_t>(std::distance(
      kVehicleKinds.begin(),
      std::ranges::find(kVehicleKinds, vehicle.type, &VehicleKind::type)));
}
