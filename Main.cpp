// The register's console: the two registries, the menu loop and the
// operations behind the menu choices.
//
// Output ends lines with '\n' and leaves flushing to the streams: std::cin is
// tied to std::cout, so everything written is flushed before each read, and
// a console sees every line at once because stdout is line-buffered there.

#include <algorithm>
#include <array>
#include <iostream>
#include <list>
#include <string>
#include <string_view>
#include <utility>

#include "Bike.h"
#include "Bus.h"
#include "Car.h"
#include "Driver.h"
#include "Truck.h"
#include "Vehicle.h"

namespace {

// Lists keep every record at one address until it is removed, so a link is a
// plain pointer that survives appends and removals of other records.
std::list<Driver> drivers;
std::list<Vehicle> vehicles;

constexpr std::string_view kKindList =
    "[1] Bike\n[2] Car\n[3] Bus\n[4] Truck\n";
constexpr std::array<std::string_view, 4> kKindTypes = {"Bike", "Car", "Bus",
                                                        "Truck"};

// Writes `prompt` and reads a whole number. Once input has failed, yields 0
// without waiting.
int readNumber(std::string_view prompt) {
  int value = 0;
  std::cout << prompt;
  std::cin >> value;
  return value;
}

// The reads of the dialogues that change the registries. A read that does
// not get its value tells the user and returns false, and the dialogue then
// stops before it acts on a value it never got.
bool cancelled() {
  if (std::cin) return false;
  std::cout << "Invalid input; nothing was changed.\n";
  return true;
}

bool readNumberOrCancel(std::string_view prompt, int& target) {
  target = readNumber(prompt);
  return !cancelled();
}

bool readLineOrCancel(std::string_view prompt, std::string& target) {
  std::cout << prompt;
  std::getline(std::cin, target);
  return !cancelled();
}

// A number read leaves its line end in the input; this drops exactly one
// character, whatever it is, before a line read.
void discardOneCharacter() { std::cin.get(); }

// Removes the first record whose `key` equals `wanted`, after emptying the
// `link` of every partner that designates it. Returns whether one was found.
template <typename Record, typename Partner>
bool removeFirst(std::list<Record>& records, int wanted, int Record::*key,
                 std::list<Partner>& partners, Record* Partner::*link) {
  const auto found = std::ranges::find(records, wanted, key);
  if (found == records.end()) return false;
  for (Partner& partner : partners) {
    if (partner.*link == &*found) partner.*link = nullptr;
  }
  records.erase(found);
  return true;
}

// Asks for a driver ID and a vehicle number and finds the first record with
// each. Returns false, having told the user why, if a read failed or either
// record is missing.
bool readDriverAndVehicle(std::string_view vehiclePrompt, Driver*& driver,
                          Vehicle*& vehicle) {
  std::cout << '\n';
  int driverID = 0;
  int vehicleNumber = 0;
  if (!readNumberOrCancel("Enter the ID of the driver: ", driverID) ||
      !readNumberOrCancel(vehiclePrompt, vehicleNumber)) {
    return false;
  }
  const auto foundDriver = std::ranges::find(drivers, driverID, &Driver::id);
  const auto foundVehicle =
      std::ranges::find(vehicles, vehicleNumber, &Vehicle::number);
  if (foundDriver == drivers.end() || foundVehicle == vehicles.end()) {
    std::cout << "It's either the driver or the vehicle does not exist.\n";
    return false;
  }
  driver = &*foundDriver;
  vehicle = &*foundVehicle;
  return true;
}

void createDriver() {
  std::cout << "\nEnter the details of the driver\n";
  int driverID = 0;
  if (!readNumberOrCancel("Driver ID: ", driverID)) return;
  discardOneCharacter();
  std::string driverName;
  if (!readLineOrCancel("Driver Name: ", driverName)) return;
  drivers.emplace_back(driverID, std::move(driverName));
  std::cout << "The driver has been successfully created and saved.\n\n";
}

void deleteDriver() {
  std::cout << '\n';
  int driverID = 0;
  if (!readNumberOrCancel("Enter the ID of the driver to be deleted: ",
                          driverID)) {
    return;
  }
  std::cout << (removeFirst(drivers, driverID, &Driver::id, vehicles,
                            &Vehicle::driver)
                    ? "The driver with the given ID has been successfully "
                      "deleted.\n"
                    : "There was no driver found with the given ID.\n");
}

void assignDriverToVehicle() {
  Driver* driver = nullptr;
  Vehicle* vehicle = nullptr;
  if (!readDriverAndVehicle(
          "Enter the Vehicle Number which the driver will be assigned: ",
          driver, vehicle)) {
    return;
  }
  driver->vehicle = vehicle;
  vehicle->driver = driver;
  std::cout << "The driver has been successfully assigned to that vehicle.\n";
}

// Empties whichever of the pair's two links designates the other. A driver
// keeps naming the vehicle it was last assigned to and a vehicle the driver
// last assigned to it, so either side may already name someone else.
void unassignDriverFromVehicle() {
  Driver* driver = nullptr;
  Vehicle* vehicle = nullptr;
  if (!readDriverAndVehicle(
          "Enter the Vehicle Number which the driver will be unassigned from: ",
          driver, vehicle)) {
    return;
  }
  bool unassigned = false;
  if (driver->vehicle == vehicle) {
    driver->vehicle = nullptr;
    unassigned = true;
  }
  if (vehicle->driver == driver) {
    vehicle->driver = nullptr;
    unassigned = true;
  }
  std::cout << (unassigned
                    ? "The driver has been successfully unassigned from that "
                      "vehicle.\n"
                    : "That driver is not assigned to that vehicle.\n");
}

void createVehicle() {
  std::cout << "\nWhat kind of vehicle would you like to create?\n"
            << kKindList << "[any number] Others\n\n";
  int vehicleChoice = 0;
  if (!readNumberOrCancel("Enter the number of your choice: ", vehicleChoice)) {
    return;
  }
  discardOneCharacter();
  std::cout << '\n';
  int vehicleNumber = 0;
  if (!readNumberOrCancel("Enter the vehicle Number: ", vehicleNumber)) return;
  switch (vehicleChoice) {
    case 1:
      vehicles.push_back(Bike(vehicleNumber));
      break;
    case 2:
      vehicles.push_back(Car(vehicleNumber));
      break;
    case 3:
      vehicles.push_back(Bus(vehicleNumber));
      break;
    case 4:
      vehicles.push_back(Truck(vehicleNumber));
      break;
    default: {
      discardOneCharacter();
      std::string vehicleType;
      int vehicleCapacity = 0;
      if (!readLineOrCancel("Enter the type of vehicle: ", vehicleType) ||
          !readNumberOrCancel("Enter the capacity of the vehicle: ",
                              vehicleCapacity)) {
        return;
      }
      vehicles.emplace_back(vehicleNumber, std::move(vehicleType),
                            vehicleCapacity);
    }
  }
  std::cout << "The vehicle has been successfully created and saved.\n\n";
}

void deleteVehicle() {
  std::cout << '\n';
  int vehicleNumber = 0;
  if (!readNumberOrCancel(
          "Enter the Vehicle Number of the vehicle to be deleted: ",
          vehicleNumber)) {
    return;
  }
  std::cout << (removeFirst(vehicles, vehicleNumber, &Vehicle::number, drivers,
                            &Driver::vehicle)
                    ? "The vehicle with the given number has been "
                      "successfully deleted.\n"
                    : "There was no vehicle found with the given number.\n");
}

void displayAllDrivers() {
  for (const Driver& driver : drivers) {
    driver.print();
    std::cout << '\n';
  }
}

void displayAllVehicles() {
  for (const Vehicle& vehicle : vehicles) {
    vehicle.print();
    std::cout << '\n';
  }
}

void displaySpecificTypeVehicles() {
  std::cout << "\nWhat kind of vehicle woud you like to display?\n"
            << kKindList << "[any character] Others\n";
  const int vehicleChoice = readNumber("Enter the number of your choice: ");
  // Choices 1 to 4 select one kind's type text; any other number selects
  // every vehicle whose type is none of them.
  const bool others = vehicleChoice < 1 || vehicleChoice > 4;
  const auto isSelected = [&](const Vehicle& vehicle) {
    if (others)
      return std::ranges::find(kKindTypes, vehicle.type) == kKindTypes.end();
    return vehicle.type ==
           kKindTypes[static_cast<std::size_t>(vehicleChoice - 1)];
  };
  for (const Vehicle& vehicle : vehicles) {
    if (!isSelected(vehicle)) continue;
    vehicle.print();
    std::cout << '\n';
  }
}

struct MenuEntry {
  int choice;
  std::string_view label;
  void (*run)();
};

// The main menu, in the order it is shown. Choice 0 ends the program.
constexpr std::array<MenuEntry, 9> kMenu = {{
    {1, "Create a driver", createDriver},
    {2, "Delete a driver", deleteDriver},
    {3, "Assign a driver to a vehicle", assignDriverToVehicle},
    {4, "Unassign a driver to a vehicle", unassignDriverFromVehicle},
    {5, "Create a vehicle", createVehicle},
    {6, "delete a vehicle", deleteVehicle},
    {7, "List all drivers", displayAllDrivers},
    {8, "List all vehicles", displayAllVehicles},
    {9, "List a type of vehicles", displaySpecificTypeVehicles},
}};

// The menu is written in one piece, built once from the table: it is most of
// what a scripted session writes.
const std::string& menuText() {
  static const std::string text = [] {
    std::string menu = "\nWhat would you like to do?\n";
    for (const MenuEntry& entry : kMenu) {
      menu.append("[")
          .append(std::to_string(entry.choice))
          .append("] ")
          .append(entry.label)
          .append("\n");
    }
    return menu.append("[0] Exit program\n\n");
  }();
  return text;
}

int getUserChoice() {
  std::cout << menuText();
  return readNumber("Enter the letter of your choice: ");
}

}  // namespace

int main() {
  // Failed input makes every later read yield 0, so the loop always ends.
  for (int choice = getUserChoice(); choice != 0; choice = getUserChoice()) {
    const auto* entry = std::ranges::find(kMenu, choice, &MenuEntry::choice);
    if (entry != kMenu.end()) entry->run();
  }
  return 0;
}
