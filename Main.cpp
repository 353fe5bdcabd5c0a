// The register's console: the two registries, the operations behind the
// menu choices, the menu as a table, and main.
//
// Output ends lines with '\n'. The console buffer writes it out before every
// wait for input, so only main flushes, once, at the end.
//
// The texts written here are the program's interface, which people and
// scripts read: each stays byte for byte as it is, odd spellings and
// capitals included ("woud", "delete a vehicle", "Enter the letter of your
// choice").

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>

#include "ConsoleBuffer.h"
#include "ConsoleStreams.h"
#include "DialogueReads.h"
#include "Driver.h"
#include "OutputPieces.h"
#include "RecordRegistries.h"
#include "Registry.h"
#include "Reserves.h"
#include "SystemCalls.h"
#include "TabulationHash.h"
#include "Vehicle.h"
#include "VehicleKinds.h"

namespace {

// The system the program runs on, obtained once, here, as the registries
// draw their words from it before main; main readies it and hands it on.
SystemCalls& theSystem = SystemCalls::native();

// Each index hashes with words drawn afresh for the run, so that no input
// written in advance can crowd it.
TabulationHash drawnWords() { return TabulationHash::random(theSystem); }

Registry<Driver> drivers(drawnWords);
Registry<Vehicle> vehicles(drawnWords);

constexpr DialogueReads ask(std::cin, std::cout);

// The descriptors of the standard streams, on every system.
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

constexpr std::string_view kNotEnoughMemory =
    "Not enough memory; nothing was changed.\n";

// Text put together when the program is compiled, so that writing it needs
// no memory.
struct FixedText {
  std::array<char, 512> chars{};
  std::size_t size = 0;

  constexpr void append(std::string_view part) {
    std::ranges::copy(part, chars.begin() + static_cast<std::ptrdiff_t>(size));
    size += part.size();
  }
  // "[choice] label" and a line end; choices are single digits.
  constexpr void appendChoice(std::size_t choice, std::string_view label) {
    const std::array<char, 4> number = {'[', static_cast<char>('0' + choice),
                                        ']', ' '};
    append({number.data(), number.size()});
    append(label);
    append("\n");
  }
  constexpr std::string_view view() const { return {chars.data(), size}; }
};

constexpr auto& kKinds = VehicleKinds::kTypes;
static_assert(kKinds.size() <= 9);

// `heading`, "[1] Bike" and on, one line for each kind, then `rest`: the
// question of a choice of kind, written in one piece.
constexpr FixedText kindQuestion(std::string_view heading,
                                 std::string_view rest) {
  FixedText text;
  text.append(heading);
  for (std::size_t at = 0; at < kKinds.size(); ++at) {
    text.appendChoice(at + 1, kKinds[at]);
  }
  text.append(rest);
  return text;
}

constexpr FixedText kCreateKindQuestion =
    kindQuestion("\nWhat kind of vehicle would you like to create?\n",
                 "[any number] Others\n\nEnter the number of your choice: ");
constexpr FixedText kListKindQuestion =
    kindQuestion("\nWhat kind of vehicle woud you like to display?\n",
                 "[any character] Others\nEnter the number of your choice: ");

// The kind that a choice from a kind question selects, or VehicleKinds::kOthers
// for a choice of none of them.
std::size_t kindChosen(int choice) {
  return choice >= 1 && static_cast<std::size_t>(choice) <= kKinds.size()
             ? static_cast<std::size_t>(choice - 1)
             : VehicleKinds::kOthers;
}

// Asks for a driver ID and a vehicle number and finds the first record with
// each. Returns false, having told the user why, if a read failed or either
// record is missing.
bool askAndFindDriverAndVehicle(std::string_view vehiclePrompt, Driver*& driver,
                                Vehicle*& vehicle) {
  int driverID = 0;
  int vehicleNumber = 0;
  if (!ask.number("\nEnter the ID of the driver: ", driverID) ||
      !ask.number(vehiclePrompt, vehicleNumber)) {
    return false;
  }
  driver = drivers.findFirst(driverID);
  vehicle = vehicles.findFirst(vehicleNumber);
  if (driver == nullptr || vehicle == nullptr) {
    writePiece("It's either the driver or the vehicle does not exist.\n");
    return false;
  }
  return true;
}

void createDriver() {
  int driverID = 0;
  if (!ask.number("\nEnter the details of the driver\nDriver ID: ", driverID)) {
    return;
  }
  ask.discardOneCharacter();
  std::string driverName;
  bool fits = true;
  if (!ask.line("Driver Name: ", driverName, fits)) return;
  if (!fits || !drivers.append(driverID, std::move(driverName))) {
    writePiece(kNotEnoughMemory);
    return;
  }
  writePiece("The driver has been successfully created and saved.\n\n");
}

void deleteDriver() {
  int driverID = 0;
  if (!ask.number("\nEnter the ID of the driver to be deleted: ", driverID)) {
    return;
  }
  writePiece(drivers.removeFirst(driverID, vehicles)
                 ? "The driver with the given ID has been successfully "
                   "deleted.\n"
                 : "There was no driver found with the given ID.\n");
}

void assignDriverToVehicle() {
  Driver* driver = nullptr;
  Vehicle* vehicle = nullptr;
  if (!askAndFindDriverAndVehicle(
          "Enter the Vehicle Number which the driver will be assigned: ",
          driver, vehicle)) {
    return;
  }
  drivers.link(*driver, *vehicle);
  vehicles.link(*vehicle, *driver);
  writePiece("The driver has been successfully assigned to that vehicle.\n");
}

// Empties whichever of the pair's two links designates the other. A driver
// keeps naming the vehicle it was last assigned to and a vehicle the driver
// last assigned to it, so either side may already name someone else.
void unassignDriverFromVehicle() {
  Driver* driver = nullptr;
  Vehicle* vehicle = nullptr;
  if (!askAndFindDriverAndVehicle(
          "Enter the Vehicle Number which the driver will be unassigned from: ",
          driver, vehicle)) {
    return;
  }
  bool unassigned = false;
  if (driver->vehicle == vehicle) {
    drivers.unlink(*driver);
    unassigned = true;
  }
  if (vehicle->driver == driver) {
    vehicles.unlink(*vehicle);
    unassigned = true;
  }
  writePiece(unassigned
                 ? "The driver has been successfully unassigned from that "
                   "vehicle.\n"
                 : "That driver is not assigned to that vehicle.\n");
}

void createVehicle() {
  int vehicleChoice = 0;
  if (!ask.number(kCreateKindQuestion.view(), vehicleChoice)) return;
  ask.discardOneCharacter();
  int vehicleNumber = 0;
  if (!ask.number("\nEnter the vehicle Number: ", vehicleNumber)) return;
  bool appended = false;
  if (const std::size_t kind = kindChosen(vehicleChoice);
      kind != VehicleKinds::kOthers) {
    appended = VehicleKinds::make(kind, vehicleNumber, [](auto&& vehicle) {
      return vehicles.append(std::forward<decltype(vehicle)>(vehicle));
    });
  } else {
    ask.discardOneCharacter();
    std::string vehicleType;
    bool fits = true;
    int vehicleCapacity = 0;
    if (!ask.line("Enter the type of vehicle: ", vehicleType, fits) ||
        !ask.number("Enter the capacity of the vehicle: ", vehicleCapacity)) {
      return;
    }
    appended = fits && vehicles.append(vehicleNumber, std::move(vehicleType),
                                       vehicleCapacity);
  }
  if (!appended) {
    writePiece(kNotEnoughMemory);
    return;
  }
  writePiece("The vehicle has been successfully created and saved.\n\n");
}

void deleteVehicle() {
  int vehicleNumber = 0;
  if (!ask.number("\nEnter the Vehicle Number of the vehicle to be deleted: ",
                  vehicleNumber)) {
    return;
  }
  writePiece(vehicles.removeFirst(vehicleNumber, drivers)
                 ? "The vehicle with the given number has been "
                   "successfully deleted.\n"
                 : "There was no vehicle found with the given number.\n");
}

// Each record's printed form and a blank line.
template <typename Records>
void list(const Records& records) {
  for (const auto& record : records) {
    record.print();
    writePiece("\n");
  }
}

void displayAllDrivers() { list(drivers); }

void displayAllVehicles() { list(vehicles); }

// A choice of a kind lists the vehicles whose type is that kind's text; any
// other number, those whose type is none of them.
void displaySpecificTypeVehicles() {
  const int vehicleChoice = ask.number(kListKindQuestion.view());
  list(vehicles.ofKind(kindChosen(vehicleChoice)));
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

// The entries are in the order of their choices, from 1, so that a choice
// finds its entry by its place.
static_assert([] {
  for (std::size_t at = 0; at < kMenu.size(); ++at) {
    if (kMenu[at].choice != static_cast<int>(at + 1)) return false;
  }
  return true;
}());

// The menu and its prompt, written in one piece since it is most of what a
// scripted session writes.
constexpr FixedText kMenuText = [] {
  FixedText text;
  text.append("\nWhat would you like to do?\n");
  for (const MenuEntry& entry : kMenu) {
    text.appendChoice(static_cast<std::size_t>(entry.choice), entry.label);
  }
  text.append("[0] Exit program\n\nEnter the letter of your choice: ");
  return text;
}();

// Writes to standard error why the run failed, if it did, and gives the
// exit status.
int exitStatus(const ConsoleBuffer& console) {
  if (console.writeError() != 0) {
    (void)std::fprintf(stderr,
                       "vehicle-register: cannot write to standard output: "
                       "%s\n",
                       std::strerror(console.writeError()));
    return 1;
  }
  if (console.readError() != 0) {
    (void)std::fprintf(stderr,
                       "vehicle-register: cannot read standard input: %s\n",
                       std::strerror(console.readError()));
    return 1;
  }
  return 0;
}

}  // namespace

int main() {
  if (!Reserves::takeAtStart(theSystem)) return 1;
  theSystem.prepare(kStandardInput, kStandardOutput);
  static ConsoleBuffer::Blocks blocks;
  ConsoleBuffer console(kStandardInput, kStandardOutput,
                        theSystem.standardOutputWantsLines()
                            ? ConsoleBuffer::Output::kLines
                            : ConsoleBuffer::Output::kBlocks,
                        blocks, theSystem);
  const ConsoleStreams streams(&console);
  // Failed input makes every later read yield 0, so the loop always ends.
  for (int choice = ask.number(kMenuText.view()); choice != 0;
       choice = ask.number(kMenuText.view())) {
    if (choice >= 1 && static_cast<std::size_t>(choice) <= kMenu.size()) {
      kMenu[static_cast<std::size_t>(choice - 1)].run();
    }
  }
  std::cout.flush();
  return exitStatus(console);
}
