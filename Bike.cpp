/*
 * Copies the kType view into the std::string that the Vehicle base is given.
 */
#include "Bike.h"

#include <string>

Bike::Bike(int vehicleNumber) : Vehicle(vehicleNumber, std::string(kType), 1) {}
