#include "Car.h"

Car::Car(int vehicleNumber) : Vehicle(vehicleNumber, "Car", 5) {}
