/*
 * Construction only forwards to Vehicle, turning kType into the string Vehicle keeps.
 */
#include "Truck.h"

#include <string>

Truck::Truck(int vehicleNumber)
    : Vehicle(vehicleNumber, std::string(kType), 50) {}
