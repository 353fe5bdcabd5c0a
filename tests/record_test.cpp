#include <cstddef>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "Driver.h"
#include "Vehicle.h"
#include "VehicleKinds.h"
#include "gtest/gtest.h"
#include "row_label.h"

namespace {

// A driver and a vehicle, linked both ways or not at all, and which of the
// two prints.
struct PrintCase {
  const char* label;
  Driver driver;
  Vehicle vehicle;
  bool linked;
  bool printsDriver;
  std::string printed;
};

void PrintTo(const PrintCase& row, std::ostream* out) { *out << row.label; }

class PrintTest : public testing::TestWithParam<PrintCase> {
 protected:
  void SetUp() override { saved_ = std::cout.rdbuf(captured_.rdbuf()); }
  void TearDown() override { std::cout.rdbuf(saved_); }

  std::string captured() const { return captured_.str(); }

 private:
  std::ostringstream captured_;
  std::streambuf* saved_ = nullptr;
};

// A record prints its own fields and names its partner: a driver by the
// vehicle's type, a vehicle by the driver's name.
TEST_P(PrintTest, PrintsItsFieldsAndNamesItsPartner) {
  PrintCase row = GetParam();
  if (row.linked) {
    row.driver.vehicle = &row.vehicle;
    row.vehicle.driver = &row.driver;
  }
  if (row.printsDriver) {
    row.driver.print();
  } else {
    row.vehicle.print();
  }
  EXPECT_EQ(captured(), row.printed);
}

const std::string kAnyBytes("a\0b\xff\x1b[2J\r", 9);

// A driver with ID 1 and no vehicle prints 46 bytes and its name. Records
// of up to 256 bytes are joined before they are written, longer ones are
// written a field at a time.
const std::string kNameFilling256(210, 'n');
const std::string kNameOverflowing256(211, 'o');
const std::string kTypeFarPast256(1000, 't');

INSTANTIATE_TEST_SUITE_P(
    Records, PrintTest,
    testing::Values(
        PrintCase{"DriverAlone", Driver(-5, ""), Vehicle(17, "Bus", 20), false,
                  true, "Driver ID: -5\nDriver Name: \nVehicle Type: none\n"},
        PrintCase{
            "DriverNameAsTyped", Driver(0, " Ann  Lee "),
            Vehicle(17, "Bus", 20), false, true,
            "Driver ID: 0\nDriver Name:  Ann  Lee \nVehicle Type: none\n"},
        PrintCase{"DriverNameByteForByte", Driver(1, kAnyBytes),
                  Vehicle(17, "Bus", 20), false, true,
                  "Driver ID: 1\nDriver Name: " + kAnyBytes +
                      "\nVehicle Type: none\n"},
        PrintCase{"DriverFillingTheJoin", Driver(1, kNameFilling256),
                  Vehicle(17, "Bus", 20), false, true,
                  "Driver ID: 1\nDriver Name: " + kNameFilling256 +
                      "\nVehicle Type: none\n"},
        PrintCase{"DriverOneByteOverTheJoin", Driver(1, kNameOverflowing256),
                  Vehicle(17, "Bus", 20), false, true,
                  "Driver ID: 1\nDriver Name: " + kNameOverflowing256 +
                      "\nVehicle Type: none\n"},
        PrintCase{"DriverNamesItsVehicleByType", Driver(1, "Ann"),
                  Vehicle(17, "Bus", 20), true, true,
                  "Driver ID: 1\nDriver Name: Ann\nVehicle Type: Bus\n"},
        PrintCase{"DriverOfAVehicleWithNoType", Driver(1, "Ann"),
                  Vehicle(17, "", 20), true, true,
                  "Driver ID: 1\nDriver Name: Ann\nVehicle Type: \n"},
        PrintCase{"VehicleAlone", Driver(1, "Ann"), Vehicle(3, "", 0), false,
                  false,
                  "Vehicle Number: 3\nVehicle Type: \nVehicle Capacity: 0\n"
                  "Vehicle Driver: None\n"},
        PrintCase{"VehicleLimits", Driver(1, "Ann"),
                  Vehicle(-2147483647 - 1, "Tractor", -7), false, false,
                  "Vehicle Number: -2147483648\nVehicle Type: Tractor\n"
                  "Vehicle Capacity: -7\nVehicle Driver: None\n"},
        PrintCase{"VehicleFarPastTheJoin", Driver(1, "Ann"),
                  Vehicle(4, kTypeFarPast256, 9), true, false,
                  "Vehicle Number: 4\nVehicle Type: " + kTypeFarPast256 +
                      "\nVehicle Capacity: 9\nVehicle Driver: Ann\n"},
        PrintCase{"VehicleNamesItsDriverByName", Driver(1, "Ann Lee"),
                  Vehicle(10, "Car", 5), true, false,
                  "Vehicle Number: 10\nVehicle Type: Car\nVehicle Capacity: 5\n"
                  "Vehicle Driver: Ann Lee\n"},
        PrintCase{"VehicleOfADriverWithNoName", Driver(1, ""),
                  Vehicle(10, "Car", 5), true, false,
                  "Vehicle Number: 10\nVehicle Type: Car\nVehicle Capacity: 5\n"
                  "Vehicle Driver: \n"}),
    RowLabel());

// What the menus offer by number, and what each makes.
struct KindCase {
  const char* label;
  int choice;
  int capacity;
};

void PrintTo(const KindCase& row, std::ostream* out) { *out << row.label; }

const KindCase kMenuKinds[] = {
    {"Bike", 1, 1}, {"Car", 2, 5}, {"Bus", 3, 20}, {"Truck", 4, 50}};

class KindTest : public testing::TestWithParam<KindCase> {
 protected:
  static std::size_t kindAt(int choice) {
    return static_cast<std::size_t>(choice - 1);
  }
};

// A choice is offered under the kind's name and makes a vehicle of that
// type and capacity, with no driver, which the same choice lists.
TEST_P(KindTest, ChoiceMakesAndListsItsKind) {
  const KindCase& row = GetParam();
  ASSERT_EQ(VehicleKinds::kTypes.size(), std::size(kMenuKinds));
  EXPECT_EQ(VehicleKinds::kTypes[kindAt(row.choice)], row.label);
  std::optional<Vehicle> made;
  EXPECT_TRUE(
      VehicleKinds::make(kindAt(row.choice), -9, [&made](Vehicle&& vehicle) {
        made.emplace(std::move(vehicle));
        return true;
      }));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->number, -9);
  EXPECT_EQ(made->type, row.label);
  EXPECT_EQ(made->capacity, row.capacity);
  EXPECT_EQ(made->driver, nullptr);
  EXPECT_EQ(kindOf(*made), kindAt(row.choice));
  // What `use` says of the vehicle is what making it says.
  EXPECT_FALSE(VehicleKinds::make(kindAt(row.choice), 1,
                                  [](Vehicle&&) { return false; }));
}

// A vehicle of another kind whose type is typed as a kind's name exactly is
// listed with that kind, whatever its capacity.
TEST_P(KindTest, TypedNameIsListedWithTheKind) {
  const KindCase& row = GetParam();
  EXPECT_EQ(kindOf(Vehicle(4, row.label, 2)), kindAt(row.choice));
}

INSTANTIATE_TEST_SUITE_P(Menu, KindTest, testing::ValuesIn(kMenuKinds),
                         RowLabel());

// Any other type text, however near a kind's name, is of no kind.
TEST(VehicleKinds, OtherTypesAreOfNone) {
  for (const char* type :
       {"", "Tractor", "bike", "Bike ", " Car", "BUS", "Trucks", "Truc"}) {
    EXPECT_EQ(kindOf(Vehicle(1, type, 1)), VehicleKinds::kOthers) << type;
  }
}

}  // namespace
