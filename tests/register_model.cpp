/*
 * Models two registries as vectors in creation order and answers each operation with the whole
 * text expected for it, prompts first and outcome last. Both kinds of record draw serials from one
 * counter, and a link is the partner's serial or -1 for none. Operations that take an ID or number
 * act on the first record that has it, while listings follow links by serial. Links are set on
 * both sides but can later become one-sided, so unassigning and deleting check each side
 * separately.
 */
#include "register_model.h"

#include <algorithm>
#include <cstddef>

namespace vr_test {
namespace {

const std::string kUnassignPrompt =
    "Enter the Vehicle Number which the driver will be unassigned from: ";
const std::string kMissing =
    "It's either the driver or the vehicle does not exist.\n";

// Serials count up from 0, so a link of -1 matches no record and gives null, which the forms print
// as no partner.
template <typename Record>
const Record* bySerial(const std::vector<Record>& records, int serial) {
  for (const Record& record : records) {
    if (record.serial == serial) return &record;
  }
  return nullptr;
}

}  // namespace

const std::string kDriverPrompts =
    "\nEnter the details of the driver\nDriver ID: Driver Name: ";
// Must stay below kDriverPrompts: strings at namespace scope in one file are built in the order
// they are defined.
const std::string kCreatedDriver =
    kDriverPrompts + "The driver has been successfully created and saved.\n\n";
const std::string kVehicleKinds =
    "\nWhat kind of vehicle would you like to create?\n[1] Bike\n[2] Car\n"
    "[3] Bus\n[4] Truck\n[any number] Others\n\n"
    "Enter the number of your choice: \nEnter the vehicle Number: ";
const std::string kOtherKind =
    "Enter the type of vehicle: Enter the capacity of the vehicle: ";
const std::string kCreatedVehicle =
    "The vehicle has been successfully created and saved.\n\n";
const std::string kPair = "\nEnter the ID of the driver: ";
const std::string kAssignPrompt =
    "Enter the Vehicle Number which the driver will be assigned: ";
const std::string kNotEnoughMemory =
    "Not enough memory; nothing was changed.\n";
const std::string kKindListing =
    "\nWhat kind of vehicle woud you like to display?\n[1] Bike\n[2] Car\n"
    "[3] Bus\n[4] Truck\n[any character] Others\n"
    "Enter the number of your choice: ";

std::string driverForm(int id, const std::string& name,
                       const std::string* vehicleType) {
  return "Driver ID: " + std::to_string(id) + "\nDriver Name: " + name +
         "\nVehicle Type: " + (vehicleType ? *vehicleType : "none") + "\n\n";
}

// A missing driver prints as "None", whereas driverForm prints a missing vehicle as "none"; the
// case matters because the text is compared exactly.
std::string vehicleForm(int number, const std::string& type, int capacity,
                        const std::string* driverName) {
  return "Vehicle Number: " + std::to_string(number) +
         "\nVehicle Type: " + type +
         "\nVehicle Capacity: " + std::to_string(capacity) +
         "\nVehicle Driver: " + (driverName ? *driverName : "None") + "\n\n";
}

std::string Model::createDriver(int id, const std::string& name) {
  // A duplicate ID is accepted, and the later record is reached by ID only once the earlier ones
  // are deleted.
  drivers_.push_back({nextSerial_++, id, name, -1});
  return kCreatedDriver;
}

std::string Model::createVehicle(int choice, int number,
                                 const std::string& type, int capacity) {
  const int serial = nextSerial_++;
  // Choices 1 to 4 ignore the given type and capacity: choice 2 reads index 1, a "Car" of capacity
  // 5. Other choices use the arguments and add the two extra prompts to the text.
  if (choice >= 1 && choice <= 4) {
    const auto kind = static_cast<std::size_t>(choice - 1);
    vehicles_.push_back(
        {serial, number, kKindTypes[kind], kKindCapacities[kind], -1});
    return kVehicleKinds + kCreatedVehicle;
  }
  vehicles_.push_back({serial, number, type, capacity, -1});
  return kVehicleKinds + kOtherKind + kCreatedVehicle;
}

std::string Model::assign(int id, int number) {
  std::string out = kPair + kAssignPrompt;
  Driver* driver = findDriver(id);
  Vehicle* vehicle = findVehicle(number);
  if (driver == nullptr || vehicle == nullptr) return out + kMissing;
  // Earlier partners keep their links. After assign(1, 10) and assign(1, 20), driver 1 points to
  // vehicle 20, yet vehicle 10 still names driver 1.
  driver->vehicle = vehicle->serial;
  vehicle->driver = driver->serial;
  return out + "The driver has been successfully assigned to that vehicle.\n";
}

std::string Model::unassign(int id, int number) {
  std::string out = kPair + kUnassignPrompt;
  Driver* driver = findDriver(id);
  Vehicle* vehicle = findVehicle(number);
  if (driver == nullptr || vehicle == nullptr) return out + kMissing;
  bool done = false;
  // Either side may hold the link alone, and clearing one is enough for success. In the example at
  // assign, unassign(1, 10) empties only vehicle 10's link and leaves driver 1 with vehicle 20.
  if (driver->vehicle == vehicle->serial) {
    driver->vehicle = -1;
    done = true;
  }
  if (vehicle->driver == driver->serial) {
    vehicle->driver = -1;
    done = true;
  }
  return out + (done ? "The driver has been successfully unassigned from "
                       "that vehicle.\n"
                     : "That driver is not assigned to that vehicle.\n");
}

std::string Model::deleteDriver(int id) {
  const std::string out = "\nEnter the ID of the driver to be deleted: ";
  Driver* driver = findDriver(id);
  if (driver == nullptr) {
    return out + "There was no driver found with the given ID.\n";
  }
  // Several vehicles may name this driver, so all are scanned. This comes before the erase, which
  // shifts later records and leaves the pointer no longer designating this driver.
  for (Vehicle& vehicle : vehicles_) {
    if (vehicle.driver == driver->serial) vehicle.driver = -1;
  }
  drivers_.erase(drivers_.begin() + (driver - drivers_.data()));
  return out + "The driver with the given ID has been successfully deleted.\n";
}

std::string Model::deleteVehicle(int number) {
  const std::string out =
      "\nEnter the Vehicle Number of the vehicle to be deleted: ";
  Vehicle* vehicle = findVehicle(number);
  if (vehicle == nullptr) {
    return out + "There was no vehicle found with the given number.\n";
  }
  // Drivers are unlinked while the vehicle's serial can still be read through the pointer.
  for (Driver& driver : drivers_) {
    if (driver.vehicle == vehicle->serial) driver.vehicle = -1;
  }
  vehicles_.erase(vehicles_.begin() + (vehicle - vehicles_.data()));
  return out +
         "The vehicle with the given number has been successfully deleted.\n";
}

std::string Model::listDrivers() const {
  std::string out;
  for (const Driver& driver : drivers_) {
    const Vehicle* vehicle = bySerial(vehicles_, driver.vehicle);
    out +=
        driverForm(driver.id, driver.name, vehicle ? &vehicle->type : nullptr);
  }
  return out;
}

std::string Model::listVehicles() const {
  std::string out;
  for (const Vehicle& vehicle : vehicles_) out += vehicleEntry(vehicle);
  return out;
}

std::string Model::listKind(int choice) const {
  std::string out = kKindListing;
  for (const Vehicle& vehicle : vehicles_) {
    // Kind is judged by exact type text, not by the choice used at creation: a typed "Car" is
    // listed under 2, while "car" falls among the others, shown for choices outside 1 to 4.
    const bool preset = std::find(kKindTypes.begin(), kKindTypes.end(),
                                  vehicle.type) != kKindTypes.end();
    const bool selected =
        choice >= 1 && choice <= 4
            ? vehicle.type == kKindTypes[static_cast<std::size_t>(choice - 1)]
            : !preset;
    if (selected) out += vehicleEntry(vehicle);
  }
  return out;
}

std::string Model::vehicleEntry(const Vehicle& vehicle) const {
  const Driver* driver = bySerial(drivers_, vehicle.driver);
  return vehicleForm(vehicle.number, vehicle.type, vehicle.capacity,
                     driver ? &driver->name : nullptr);
}

// The pointer leads into the vector, so an append or erase there can invalidate it.
Model::Driver* Model::findDriver(int id) {
  for (Driver& driver : drivers_) {
    if (driver.id == id) return &driver;
  }
  return nullptr;
}

Model::Vehicle* Model::findVehicle(int number) {
  for (Vehicle& vehicle : vehicles_) {
    if (vehicle.number == number) return &vehicle;
  }
  return nullptr;
}

}  // namespace vr_test
