/*
 * Hands the Vehicle base its own std::string made from the kType view.
 */
#include "Car.h"

#include <string>

Car::Car(int vehicleNumber) : Vehicle(vehicleNumber, std::string(kType), 5) {}
