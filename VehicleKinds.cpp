/*
 * Searches kTypes for the exact type text; a miss yields end(), at distance 4, which is kOthers.
 */
#include "VehicleKinds.h"

#include <algorithm>
#include <iterator>

std::size_t kindOf(const Vehicle& vehicle) {
  constexpr auto& kTypes = VehicleKinds::kTypes;
  return static_cast<std::size_t>(
      std::distance(kTypes.begin(), std::ranges::find(kTypes, vehicle.type)));
}
