// The register's console: the two registries, the menu loop and the
// operations behind the menu choices.
//
// Output ends lines with '\n' and is never flushed here: the console buffer
// flushes it whenever the program is about to wait for input.

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ios>
#include <iostream>
#include <istream>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "Bike.h"
#include "Bus.h"
#include "Car.h"
#include "ConsoleBuffer.h"
#include "Driver.h"
#include "RecordKeys.h"
#include "Registry.h"
#include "Reserves.h"
#include "TabulationHash.h"
#include "Truck.h"
#include "Vehicle.h"

namespace {

// Each index hashes with words drawn afresh for the run, so that no input
// written in advance can crowd it.
Registry<Driver> drivers(TabulationHash::random);
Registry<Vehicle> vehicles(TabulationHash::random);

// The descriptors of the standard streams, on every system.
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

constexpr std::string_view kKindList =
    "[1] Bike\n[2] Car\n[3] Bus\n[4] Truck\n";

// Reads a whole number into `value` as `std::cin >> value` does in the
// classic locale: leading whitespace skipped, an optional sign and decimal
// digits taken; no digits fail with 0, and a number out of range fails with
// the nearer limit. Done here because some C++ runtimes (MinGW's) allocate
// for each number they read, so that memory running out would read as
// invalid input.
void extractNumber(int& value) {
  const std::istream::sentry ready(std::cin);
  if (!ready) return;
  using Traits = std::istream::traits_type;
  std::streambuf& input = *std::cin.rdbuf();
  const auto ended = [](Traits::int_type c) {
    return Traits::eq_int_type(c, Traits::eof());
  };
  Traits::int_type c = input.sgetc();
  const bool negative = !ended(c) && Traits::to_char_type(c) == '-';
  if (!ended(c) && (negative || Traits::to_char_type(c) == '+')) {
    c = input.snextc();
  }
  // Past this, the magnitude no longer matters: the number is out of range.
  constexpr long long kBeyond = -static_cast<long long>(INT_MIN) + 1;
  long long magnitude = 0;
  bool digits = false;
  for (; !ended(c) && Traits::to_char_type(c) >= '0' &&
         Traits::to_char_type(c) <= '9';
       c = input.snextc()) {
    digits = true;
    if (magnitude < kBeyond) {
      magnitude = magnitude * 10 + (Traits::to_char_type(c) - '0');
    }
  }
  std::ios::iostate state = ended(c) ? std::ios::eofbit : std::ios::goodbit;
  const long long signedValue = negative ? -magnitude : magnitude;
  if (!digits) {
    value = 0;
    state |= std::ios::failbit;
  } else if (signedValue > INT_MAX || signedValue < INT_MIN) {
    value = signedValue > 0 ? INT_MAX : INT_MIN;
    state |= std::ios::failbit;
  } else {
    value = static_cast<int>(signedValue);
  }
  std::cin.setstate(state);
}

// Writes `prompt` and reads a whole number. Once input has failed, yields 0
// without waiting.
int readNumber(std::string_view prompt) {
  int value = 0;
  std::cout << prompt;
  extractNumber(value);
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

// Reads the rest of the line into `line`, its line end consumed and not
// stored, as std::getline does. A line too long for the memory left is
// consumed all the same; it leaves `line` empty and clears `held`.
void readLine(std::string& line, bool& held) {
  const std::istream::sentry ready(std::cin, true);
  if (!ready) return;
  using Traits = std::istream::traits_type;
  std::streambuf& input = *std::cin.rdbuf();
  line.clear();
  held = true;
  for (bool extracted = false;; extracted = true) {
    const Traits::int_type c = input.sbumpc();
    if (Traits::eq_int_type(c, Traits::eof())) {
      std::cin.setstate(extracted ? std::ios::eofbit
                                  : std::ios::eofbit | std::ios::failbit);
      return;
    }
    if (Traits::to_char_type(c) == '\n') return;
    if (!held) continue;
    try {
      line.push_back(Traits::to_char_type(c));
    } catch (const std::bad_alloc&) {
      held = false;
      std::string().swap(line);
    }
  }
}

bool readLineOrCancel(std::string_view prompt, std::string& target,
                      bool& held) {
  std::cout << prompt;
  readLine(target, held);
  return !cancelled();
}

constexpr std::string_view kNotEnoughMemory =
    "Not enough memory; nothing was changed.\n";

// A number read leaves its line end in the input; this drops exactly one
// character, whatever it is, before a line read.
void discardOneCharacter() { std::cin.get(); }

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
  driver = drivers.findFirst(driverID);
  vehicle = vehicles.findFirst(vehicleNumber);
  if (driver == nullptr || vehicle == nullptr) {
    std::cout << "It's either the driver or the vehicle does not exist.\n";
    return false;
  }
  return true;
}

void createDriver() {
  int driverID = 0;
  if (!readNumberOrCancel("\nEnter the details of the driver\nDriver ID: ",
                          driverID)) {
    return;
  }
  discardOneCharacter();
  std::string driverName;
  bool held = true;
  if (!readLineOrCancel("Driver Name: ", driverName, held)) return;
  if (!held || !drivers.append(driverID, std::move(driverName))) {
    std::cout << kNotEnoughMemory;
    return;
  }
  std::cout << "The driver has been successfully created and saved.\n\n";
}

void deleteDriver() {
  std::cout << '\n';
  int driverID = 0;
  if (!readNumberOrCancel("Enter the ID of the driver to be deleted: ",
                          driverID)) {
    return;
  }
  std::cout << (drivers.removeFirst(driverID)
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
  drivers.link(*driver, *vehicle);
  vehicles.link(*vehicle, *driver);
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
    drivers.unlink(*driver);
    unassigned = true;
  }
  if (vehicle->driver == driver) {
    vehicles.unlink(*vehicle);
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
  bool appended = false;
  switch (vehicleChoice) {
    case 1:
      appended = vehicles.append(Bike(vehicleNumber));
      break;
    case 2:
      appended = vehicles.append(Car(vehicleNumber));
      break;
    case 3:
      appended = vehicles.append(Bus(vehicleNumber));
      break;
    case 4:
      appended = vehicles.append(Truck(vehicleNumber));
      break;
    default: {
      discardOneCharacter();
      std::string vehicleType;
      bool held = true;
      int vehicleCapacity = 0;
      if (!readLineOrCancel("Enter the type of vehicle: ", vehicleType, held) ||
          !readNumberOrCancel("Enter the capacity of the vehicle: ",
                              vehicleCapacity)) {
        return;
      }
      appended = held && vehicles.append(vehicleNumber, std::move(vehicleType),
                                         vehicleCapacity);
    }
  }
  if (!appended) {
    std::cout << kNotEnoughMemory;
    return;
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
  std::cout << (vehicles.removeFirst(vehicleNumber)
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
  // Choices 1 to 4 select the vehicles whose type is that kind's text; any
  // other number those whose type is none of them.
  const std::size_t kind = vehicleChoice >= 1 && vehicleChoice <= 4
                               ? static_cast<std::size_t>(vehicleChoice - 1)
                               : Vehicle::kKindTypes.size();
  for (const Vehicle& vehicle : vehicles.ofKind(kind)) {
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

constexpr std::string_view kMenuHead = "\nWhat would you like to do?\n";
constexpr std::string_view kMenuTail =
    "[0] Exit program\n\nEnter the letter of your choice: ";

static_assert(std::ranges::all_of(kMenu, [](const MenuEntry& entry) {
  return entry.choice >= 1 && entry.choice <= 9;
}));

// The menu and its prompt, written in one piece since it is most of what a
// scripted session writes. It is built from the table when the program is
// compiled, so writing it needs no memory.
constexpr auto kMenuText = [] {
  constexpr std::size_t kSize = [] {
    std::size_t size = kMenuHead.size() + kMenuTail.size();
    for (const MenuEntry& entry : kMenu) size += entry.label.size() + 5;
    return size;
  }();
  std::array<char, kSize> text{};
  auto* end = text.begin();
  const auto append = [&end](std::string_view part) {
    end = std::ranges::copy(part, end).out;
  };
  append(kMenuHead);
  for (const MenuEntry& entry : kMenu) {
    const std::array<char, 4> number = {
        '[', static_cast<char>('0' + entry.choice), ']', ' '};
    append({number.data(), number.size()});
    append(entry.label);
    append("\n");
  }
  append(kMenuTail);
  return text;
}();

// Each operation starts with the memory reserve held again if an operation
// before it gave it up.
int getUserChoice() {
  Reserves::renew();
  return readNumber({kMenuText.data(), kMenuText.size()});
}

// Puts std::cin and std::cout on `buffer` for the guard's lifetime, so that
// neither is ever left on a buffer that no longer exists.
class ConsoleStreams {
 public:
  explicit ConsoleStreams(std::streambuf* buffer)
      : input_(std::cin.rdbuf(buffer)), output_(std::cout.rdbuf(buffer)) {
    std::cin.tie(nullptr);
  }
  ConsoleStreams(const ConsoleStreams&) = delete;
  ConsoleStreams& operator=(const ConsoleStreams&) = delete;
  ~ConsoleStreams() {
    std::cin.rdbuf(input_);
    std::cout.rdbuf(output_);
    std::cin.tie(&std::cout);
  }

 private:
  std::streambuf* input_;
  std::streambuf* output_;
};

}  // namespace

int main() {
  if (!Reserves::takeAtStart()) return 1;
  static ConsoleBuffer::Blocks blocks;
  ConsoleBuffer console(kStandardInput, kStandardOutput,
                        ConsoleBuffer::standardOutputMode(), blocks);
  const ConsoleStreams streams(&console);
  // Failed input makes every later read yield 0, so the loop always ends.
  for (int choice = getUserChoice(); choice != 0; choice = getUserChoice()) {
    const auto* entry = std::ranges::find(kMenu, choice, &MenuEntry::choice);
    if (entry != kMenu.end()) entry->run();
  }
  std::cout.flush();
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
