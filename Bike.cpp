#include "Bike.h"

Bike::Bike(int vehicleNumber) : Vehicle(vehicleNumber, "Bike", 1) {}
