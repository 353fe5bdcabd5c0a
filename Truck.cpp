#include "Truck.h"

Truck::Truck(int vehicleNumber) : Vehicle(vehicleNumber, "Truck", 50) {}
