// Input no person would type by hand: huge lines, raw bytes, many records and
// long runs of changes over a few keys. The program must take all of it and
// write exactly what the dialogue says.

#include <array>
#include <chrono>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "program_runner.h"

namespace vr_test {
namespace {

constexpr std::chrono::milliseconds kLimit{120000};

const std::string kCreatedDriver =
    "\nEnter the details of the driver\nDriver ID: Driver Name: "
    "The driver has been successfully created and saved.\n\n";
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
const std::string kUnassignPrompt =
    "Enter the Vehicle Number which the driver will be unassigned from: ";
constexpr std::array<const char*, 4> kKindTypes = {"Bike", "Car", "Bus",
                                                   "Truck"};
constexpr std::array<int, 4> kKindCapacities = {1, 5, 20, 50};

const std::string kMissing =
    "It's either the driver or the vehicle does not exist.\n";

std::string driverForm(int id, const std::string& name,
                       const std::string* vehicleType) {
  return "Driver ID: " + std::to_string(id) + "\nDriver Name: " + name +
         "\nVehicle Type: " + (vehicleType ? *vehicleType : "none") + "\n\n";
}

std::string vehicleForm(int number, const std::string& type, int capacity,
                        const std::string* driverName) {
  return "Vehicle Number: " + std::to_string(number) +
         "\nVehicle Type: " + type +
         "\nVehicle Capacity: " + std::to_string(capacity) +
         "\nVehicle Driver: " + (driverName ? *driverName : "None") + "\n\n";
}

void expectOutput(const RunResult& run, const std::string& expected) {
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out == expected) << describeDifference(run.out, expected);
}

TEST(HostileInput, NameLineOfSeveralMebibytes) {
  std::string name(6 << 20, ' ');
  for (std::size_t i = 0; i < name.size(); ++i) {
    name[i] = static_cast<char>(' ' + i % 95);
  }
  const RunResult run =
      runProgram(VR_PROGRAM, "1\n1 " + name + "\n7\n0\n", kLimit);
  expectOutput(run, std::string(kMenu) + kCreatedDriver + std::string(kMenu) +
                        driverForm(1, name, nullptr) + std::string(kMenu));
}

struct RawText {
  const char* label;
  std::string text;
};

class RawBytesTest : public testing::TestWithParam<RawText> {};

// The text serves as a driver's name and as a typed-in vehicle type, and each
// record then prints the other's text too.
TEST_P(RawBytesTest, StoredAndPrintedExactly) {
  const std::string& text = GetParam().text;
  const RunResult run = runProgram(
      VR_PROGRAM,
      "1\n1 " + text + "\n5\n9\n2\n" + text + "\n3\n3\n1 2\n7\n8\n0\n", kLimit);
  const std::string menu(kMenu);
  expectOutput(run, menu + kCreatedDriver + menu + kVehicleKinds + kOtherKind +
                        kCreatedVehicle + menu + kPair + kAssignPrompt +
                        "The driver has been successfully assigned to that "
                        "vehicle.\n" +
                        menu + driverForm(1, text, &text) + menu +
                        vehicleForm(2, text, 3, &text) + menu);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RawBytesTest,
    testing::Values(RawText{"Nul", std::string("a\0b\0", 4)},
                    RawText{"InvalidUtf8", "\xff\xfe\xc3(\x80 \xed\xa0\x80"},
                    RawText{"ControlBytes", "\x1b[2J\x07\b\t\x7f\x01\x1f"},
                    RawText{"LoneCarriageReturns", "\rx\r"},
                    RawText{"Empty", ""}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(HostileInput, HundredThousandRecordsAllListed) {
  constexpr int kEach = 50000;
  const std::string menu(kMenu);
  std::string input;
  std::string expected;
  std::string drivers;
  std::string vehicles;
  for (int i = 0; i < kEach; ++i) {
    const std::string name = "Driver " + std::to_string(i);
    input += "1\n" + std::to_string(i) + ' ' + name + '\n';
    expected += menu + kCreatedDriver;
    drivers += driverForm(i, name, nullptr);
    const auto kind = static_cast<std::size_t>(i % 5);
    input +=
        "5\n" + std::to_string(kind + 1) + '\n' + std::to_string(-i) + '\n';
    expected += menu + kVehicleKinds;
    if (kind < 4) {
      vehicles +=
          vehicleForm(-i, kKindTypes[kind], kKindCapacities[kind], nullptr);
    } else {
      input += "Cart\n" + std::to_string(i) + '\n';
      expected += kOtherKind;
      vehicles += vehicleForm(-i, "Cart", i, nullptr);
    }
    expected += kCreatedVehicle;
  }
  input += "7\n8\n0\n";
  expected += menu + drivers + menu + vehicles + menu;
  expectOutput(runProgram(VR_PROGRAM, input, kLimit), expected);
}

// A plain model of the registries, with links held as serial numbers, that
// tells what the program must write for each operation.
class Model {
 public:
  std::string createDriver(int id, const std::string& name) {
    drivers_.push_back({nextSerial_++, id, name, -1});
    return kCreatedDriver;
  }

  std::string createVehicle(int choice, int number, const std::string& type,
                            int capacity) {
    const int serial = nextSerial_++;
    if (choice >= 1 && choice <= 4) {
      const auto kind = static_cast<std::size_t>(choice - 1);
      vehicles_.push_back(
          {serial, number, kKindTypes[kind], kKindCapacities[kind], -1});
      return kVehicleKinds + kCreatedVehicle;
    }
    vehicles_.push_back({serial, number, type, capacity, -1});
    return kVehicleKinds + kOtherKind + kCreatedVehicle;
  }

  std::string assign(int id, int number) {
    std::string out = kPair + kAssignPrompt;
    Driver* driver = findDriver(id);
    Vehicle* vehicle = findVehicle(number);
    if (driver == nullptr || vehicle == nullptr) return out + kMissing;
    driver->vehicle = vehicle->serial;
    vehicle->driver = driver->serial;
    return out + "The driver has been successfully assigned to that vehicle.\n";
  }

  std::string unassign(int id, int number) {
    std::string out = kPair + kUnassignPrompt;
    Driver* driver = findDriver(id);
    Vehicle* vehicle = findVehicle(number);
    if (driver == nullptr || vehicle == nullptr) return out + kMissing;
    bool done = false;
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

  std::string deleteDriver(int id) {
    const std::string out = "\nEnter the ID of the driver to be deleted: ";
    Driver* driver = findDriver(id);
    if (driver == nullptr) {
      return out + "There was no driver found with the given ID.\n";
    }
    for (Vehicle& vehicle : vehicles_) {
      if (vehicle.driver == driver->serial) vehicle.driver = -1;
    }
    drivers_.erase(drivers_.begin() + (driver - drivers_.data()));
    return out +
           "The driver with the given ID has been successfully deleted.\n";
  }

  std::string deleteVehicle(int number) {
    const std::string out =
        "\nEnter the Vehicle Number of the vehicle to be deleted: ";
    Vehicle* vehicle = findVehicle(number);
    if (vehicle == nullptr) {
      return out + "There was no vehicle found with the given number.\n";
    }
    for (Driver& driver : drivers_) {
      if (driver.vehicle == vehicle->serial) driver.vehicle = -1;
    }
    vehicles_.erase(vehicles_.begin() + (vehicle - vehicles_.data()));
    return out +
           "The vehicle with the given number has been successfully deleted.\n";
  }

  std::string listDrivers() const {
    std::string out;
    for (const Driver& driver : drivers_) {
      const Vehicle* vehicle = bySerial(vehicles_, driver.vehicle);
      out += driverForm(driver.id, driver.name,
                        vehicle ? &vehicle->type : nullptr);
    }
    return out;
  }

  std::string listVehicles() const {
    std::string out;
    for (const Vehicle& vehicle : vehicles_) {
      const Driver* driver = bySerial(drivers_, vehicle.driver);
      out += vehicleForm(vehicle.number, vehicle.type, vehicle.capacity,
                         driver ? &driver->name : nullptr);
    }
    return out;
  }

 private:
  struct Driver {
    int serial;
    int id;
    std::string name;
    int vehicle;
  };
  struct Vehicle {
    int serial;
    int number;
    std::string type;
    int capacity;
    int driver;
  };

  template <typename Record>
  static const Record* bySerial(const std::vector<Record>& records,
                                int serial) {
    for (const Record& record : records) {
      if (record.serial == serial) return &record;
    }
    return nullptr;
  }

  Driver* findDriver(int id) {
    for (Driver& driver : drivers_) {
      if (driver.id == id) return &driver;
    }
    return nullptr;
  }

  Vehicle* findVehicle(int number) {
    for (Vehicle& vehicle : vehicles_) {
      if (vehicle.number == number) return &vehicle;
    }
    return nullptr;
  }

  int nextSerial_ = 0;
  std::vector<Driver> drivers_;
  std::vector<Vehicle> vehicles_;
};

// Creates, assigns, unassigns and deletes at random over four keys, so that
// records come and go under links that designate them, and lists now and
// then; the program's whole output must match the model's.
TEST(HostileInput, LongRunOfChangesOverFewKeys) {
  std::mt19937 random(20261221);
  std::uniform_int_distribution<int> pickOperation(0, 13);
  std::uniform_int_distribution<int> pickKey(0, 3);
  std::uniform_int_distribution<int> pickKind(0, 5);
  Model model;
  const std::string menu(kMenu);
  std::string input;
  std::string expected;
  for (int step = 0; step < 20000; ++step) {
    const int key = pickKey(random);
    const int other = pickKey(random);
    expected += menu;
    switch (pickOperation(random)) {
      case 0:
      case 1:
        input +=
            "1\n" + std::to_string(key) + " d" + std::to_string(step) + '\n';
        expected += model.createDriver(key, "d" + std::to_string(step));
        break;
      case 2:
      case 3: {
        const int kind = pickKind(random);
        input +=
            "5\n" + std::to_string(kind) + '\n' + std::to_string(key) + '\n';
        if (kind < 1 || kind > 4) {
          input +=
              't' + std::to_string(step) + '\n' + std::to_string(step) + '\n';
        }
        expected +=
            model.createVehicle(kind, key, 't' + std::to_string(step), step);
        break;
      }
      case 4:
      case 5:
      case 6:
        input +=
            "3\n" + std::to_string(key) + ' ' + std::to_string(other) + '\n';
        expected += model.assign(key, other);
        break;
      case 7:
      case 8:
        input +=
            "4\n" + std::to_string(key) + ' ' + std::to_string(other) + '\n';
        expected += model.unassign(key, other);
        break;
      case 9:
      case 10:
        input += "2\n" + std::to_string(key) + '\n';
        expected += model.deleteDriver(key);
        break;
      case 11:
      case 12:
        input += "6\n" + std::to_string(key) + '\n';
        expected += model.deleteVehicle(key);
        break;
      default:
        input += "7\n8\n";
        expected += model.listDrivers() + menu + model.listVehicles();
        break;
    }
  }
  input += "7\n8\n0\n";
  expected += menu + model.listDrivers() + menu + model.listVehicles() + menu;
  expectOutput(runProgram(VR_PROGRAM, input, kLimit), expected);
}

}  // namespace
}  // namespace vr_test
