#include "Bus.h"

Bus::Bus(int vehicleNumber) : Vehicle(vehicleNumber, "Bus", 20) {}
