#include <cstddef>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "Bike.h"
#include "Bus.h"
#include "Car.h"
#include "Driver.h"
#include "Truck.h"
#include "Vehicle.h"
#include "VehicleKinds.h"
#include "gtest/gtest.h"

namespace {

// Captures what the records write to std::cout.
class PrintTest : public testing::Test {
 protected:
  void SetUp() override { saved_ = std::cout.rdbuf(captured_.rdbuf()); }
  void TearDown() override { std::cout.rdbuf(saved_); }

  template <typename Record>
  std::string printed(const Record& record) {
    captured_.str("");
    record.print();
    return captured_.str();
  }

 private:
  std::ostringstream captured_;
  std::streambuf* saved_ = nullptr;
};

TEST_F(PrintTest, DriverWithoutVehicle) {
  EXPECT_EQ(printed(Driver(-5, "")),
            "Driver ID: -5\nDriver Name: \nVehicle Type: none\n");
  EXPECT_EQ(printed(Driver(0, " Ann  Lee ")),
            "Driver ID: 0\nDriver Name:  Ann  Lee \nVehicle Type: none\n");
}

TEST_F(PrintTest, DriverNamesItsVehicleByType) {
  Driver driver(1, "Ann");
  Vehicle vehicle(17, "Bus", 20);
  driver.vehicle = &vehicle;
  EXPECT_EQ(printed(driver),
            "Driver ID: 1\nDriver Name: Ann\nVehicle Type: Bus\n");
  vehicle.type.clear();
  EXPECT_EQ(printed(driver),
            "Driver ID: 1\nDriver Name: Ann\nVehicle Type: \n");
}

TEST_F(PrintTest, VehicleWithoutDriver) {
  EXPECT_EQ(printed(Vehicle(3, "", 0)),
            "Vehicle Number: 3\nVehicle Type: \nVehicle Capacity: 0\n"
            "Vehicle Driver: None\n");
  EXPECT_EQ(printed(Vehicle(-2147483647 - 1, "Tractor", -7)),
            "Vehicle Number: -2147483648\nVehicle Type: Tractor\n"
            "Vehicle Capacity: -7\nVehicle Driver: None\n");
}

TEST_F(PrintTest, VehicleNamesItsDriverByName) {
  Driver driver(1, "Ann Lee");
  Vehicle vehicle(10, "Car", 5);
  vehicle.driver = &driver;
  EXPECT_EQ(printed(vehicle),
            "Vehicle Number: 10\nVehicle Type: Car\nVehicle Capacity: 5\n"
            "Vehicle Driver: Ann Lee\n");
  driver.name.clear();
  EXPECT_EQ(printed(vehicle),
            "Vehicle Number: 10\nVehicle Type: Car\nVehicle Capacity: 5\n"
            "Vehicle Driver: \n");
}

TEST_F(PrintTest, TextIsWrittenByteForByte) {
  const std::string name("a\0b\xff\x1b[2J\r", 9);
  EXPECT_EQ(printed(Driver(1, name)),
            "Driver ID: 1\nDriver Name: " + name + "\nVehicle Type: none\n");
}

struct KindCase {
  Vehicle vehicle;
  const char* type;
  int capacity;
};

class KindTest : public testing::TestWithParam<KindCase> {};

TEST_P(KindTest, PresetsTypeAndCapacity) {
  const KindCase& kind = GetParam();
  EXPECT_EQ(kind.vehicle.number, -1);
  EXPECT_EQ(kind.vehicle.type, kind.type);
  EXPECT_EQ(kind.vehicle.capacity, kind.capacity);
  EXPECT_EQ(kind.vehicle.driver, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KindTest,
                         testing::Values(KindCase{Bike(-1), "Bike", 1},
                                         KindCase{Car(-1), "Car", 5},
                                         KindCase{Bus(-1), "Bus", 20},
                                         KindCase{Truck(-1), "Truck", 50}),
                         [](const auto& param) {
                           return std::string(param.param.type);
                         });

TEST_F(PrintTest, KindPrintsThroughItsVehiclePart) {
  EXPECT_EQ(printed(Bus(7)),
            "Vehicle Number: 7\nVehicle Type: Bus\nVehicle Capacity: 20\n"
            "Vehicle Driver: None\n");
}

// Each kind makes a vehicle of that kind, and a vehicle's kind is known
// from its type text alone.
TEST(VehicleKinds, EachMakesVehiclesOfItsKind) {
  for (std::size_t at = 0; at < VehicleKinds::kTypes.size(); ++at) {
    std::optional<Vehicle> made;
    EXPECT_TRUE(VehicleKinds::make(at, 9, [&made](Vehicle&& vehicle) {
      made.emplace(std::move(vehicle));
      return true;
    }));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->number, 9);
    EXPECT_EQ(made->type, VehicleKinds::kTypes[at]);
    EXPECT_EQ(kindOf(*made), at);
  }
}

TEST(VehicleKinds, OtherTypesAreOfNone) {
  for (const char* type : {"", "bike", "Bike ", " Car", "BUS", "Trucks"}) {
    EXPECT_EQ(kindOf(Vehicle(1, type, 1)), VehicleKinds::kOthers) << type;
  }
}

}  // namespace
