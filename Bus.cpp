/*
 * The kType view becomes a std::string here for the Vehicle base to take.
 */
#include "Bus.h"

#include <string>

Bus::Bus(int vehicleNumber) : Vehicle(vehicleNumber, std::string(kType), 20) {}
