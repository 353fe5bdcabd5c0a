// The register's dialogue as a straightforward program would hold it: the
// records in lists in creation order, standard hash tables by key and by
// link, and the standard streams. bench/run sets it beside the register as
// a yardstick, on the same sessions, and checks that both write the same
// bytes. It is not a second product and has no tests of its own.
#include <iostream>
#include <list>
#include <string>
#include <unordered_map>

namespace {

struct Vehicle;

// The two links are independent: assigning driver 1 and then driver 2 to vehicle 7 leaves both
// drivers pointing at 7, while 7 points only at driver 2. The pointers lead into the lists of the
// tables, whose nodes do not move.
struct Driver {
  long sequence;
  int id;
  std::string name;
  Vehicle* vehicle = nullptr;
};

struct Vehicle {
  long sequence;
  int number;
  std::string type;
  int capacity;
  Driver* driver = nullptr;
};

int keyOf(const Driver& driver) { return driver.id; }
int keyOf(const Vehicle& vehicle) { return vehicle.number; }

// Records in creation order, found by key: the first match of a key is the
// one created first.
template <typename Record>
struct Table {
  using Position = typename std::list<Record>::iterator;

  // A list, because the index and the links keep iterators and pointers to records, which must
  // stay valid while other records come and go.
  std::list<Record> records;
  std::unordered_multimap<int, Position> byKey;
  long created = 0;

  // Equal keys have no dependable order in the hash table, so all of them are compared by
  // sequence: for sequences 4, 2 and 9 the result is 2. With no match the range is empty and the
  // result is byKey.end().
  typename std::unordered_multimap<int, Position>::iterator first(int key) {
    auto [at, end] = byKey.equal_range(key);
    auto found = at;
    for (; at != end; ++at) {
      if (at->second->sequence < found->second->sequence) found = at;
    }
    return found == end ? byKey.end() : found;
  }

  Record* find(int key) {
    const auto found = first(key);
    return found == byKey.end() ? nullptr : &*found->second;
  }

  // Overwrites whatever sequence the caller gave. The key is read from the stored record, since
  // the argument has been moved from, and the reference returned holds until that record is
  // removed.
  Record& append(Record record) {
    record.sequence = created++;
    records.push_back(std::move(record));
    byKey.emplace(keyOf(records.back()), std::prev(records.end()));
    return records.back();
  }
};

Table<Driver> drivers;
Table<Vehicle> vehicles;
// The records whose link designates a record, by the record designated.
std::unordered_multimap<const Vehicle*, Driver*> driversNaming;
std::unordered_multimap<const Driver*, Vehicle*> vehiclesNaming;

template <typename From, typename To>
void forget(std::unordered_multimap<const To*, From*>& naming, const To* to,
            const From* from) {
  auto [at, end] = naming.equal_range(to);
  for (; at != end; ++at) {
    if (at->second == from) {
      naming.erase(at);
      return;
    }
  }
}

// Points `link`, the link of `from`, at `to` or at nothing.
template <typename From, typename To>
void setLink(std::unordered_multimap<const To*, From*>& naming, From* from,
             To*& link, To* to) {
  if (link == to) return;
  // The old target is the key of the old entry, so the entry has to go before `link` is
  // overwritten.
  if (link != nullptr) forget(naming, link, from);
  link = to;
  if (to != nullptr) naming.emplace(to, from);
}

// Output is written before a read waits, and only then.
bool readNumber(int& value) {
  if (std::cin.rdbuf()->in_avail() == 0) std::cout.flush();
  // Text that is no number, or a number out of range, leaves the stream failed. Nothing clears it,
  // so later reads fail as well and the program winds down to the exit in main.
  return static_cast<bool>(std::cin >> value);
}

bool readLine(std::string& line) {
  if (std::cin.rdbuf()->in_avail() == 0) std::cout.flush();
  return static_cast<bool>(std::getline(std::cin, line));
}

// Takes the line end that >> leaves behind, which getline would otherwise return as an empty line.
// It takes just one character, whatever it is: from "12 Ann" the ID is 12 and the name "Ann", but
// with two spaces the name begins with one.
void discardOne() {
  if (std::cin.rdbuf()->in_avail() == 0) std::cout.flush();
  std::cin.get();
}

bool told() {
  std::cout << "Invalid input; nothing was changed.\n";
  return false;
}

bool ask(const char* prompt, int& value) {
  std::cout << prompt;
  return readNumber(value) || told();
}

bool askLine(const char* prompt, std::string& line) {
  std::cout << prompt;
  return readLine(line) || told();
}

// The two arrays run in parallel and the menu counts from 1: choice 3 is index 2, a Bus for 20. A
// new kind also needs the 4 changed in kindList, createVehicle and listKind.
const char* const kKinds[] = {"Bike", "Car", "Bus", "Truck"};
const int kCapacities[] = {1, 5, 20, 50};

void kindList() {
  for (int kind = 0; kind < 4; ++kind) {
    std::cout << '[' << kind + 1 << "] " << kKinds[kind] << '\n';
  }
}

void printDriver(const Driver& driver) {
  std::cout << "Driver ID: " << driver.id << "\nDriver Name: " << driver.name
            << "\nVehicle Type: "
            << (driver.vehicle != nullptr ? driver.vehicle->type : "none")
            << "\n\n";
}

void printVehicle(const Vehicle& vehicle) {
  std::cout << "Vehicle Number: " << vehicle.number
            << "\nVehicle Type: " << vehicle.type
            << "\nVehicle Capacity: " << vehicle.capacity
            << "\nVehicle Driver: "
            << (vehicle.driver != nullptr ? vehicle.driver->name : "None")
            << "\n\n";
}

// Nothing is stored until both answers are read. A repeated ID is accepted, and lookups then go to
// the older driver.
void createDriver() {
  int id = 0;
  if (!ask("\nEnter the details of the driver\nDriver ID: ", id)) return;
  discardOne();
  std::string name;
  if (!askLine("Driver Name: ", name)) return;
  drivers.append(Driver{0, id, std::move(name)});
  std::cout << "The driver has been successfully created and saved.\n\n";
}

void createVehicle() {
  std::cout << "\nWhat kind of vehicle would you like to create?\n";
  kindList();
  std::cout << "[any number] Others\n\n";
  int choice = 0;
  if (!ask("Enter the number of your choice: ", choice)) return;
  discardOne();
  int number = 0;
  if (!ask("\nEnter the vehicle Number: ", number)) return;
  if (choice >= 1 && choice <= 4) {
    vehicles.append(
        Vehicle{0, number, kKinds[choice - 1], kCapacities[choice - 1]});
  } else {
    discardOne();
    std::string type;
    int capacity = 0;
    if (!askLine("Enter the type of vehicle: ", type) ||
        !ask("Enter the capacity of the vehicle: ", capacity)) {
      return;
    }
    // The type is kept only as text, so a vehicle entered here as "Car" is later listed among the
    // cars, with whatever capacity was typed.
    vehicles.append(Vehicle{0, number, std::move(type), capacity});
  }
  std::cout << "The vehicle has been successfully created and saved.\n\n";
}

bool findPair(const char* vehiclePrompt, Driver*& driver, Vehicle*& vehicle) {
  int id = 0;
  int number = 0;
  if (!ask("\nEnter the ID of the driver: ", id) ||
      !ask(vehiclePrompt, number)) {
    return false;
  }
  driver = drivers.find(id);
  vehicle = vehicles.find(number);
  if (driver == nullptr || vehicle == nullptr) {
    std::cout << "It's either the driver or the vehicle does not exist.\n";
    return false;
  }
  return true;
}

void assign() {
  Driver* driver = nullptr;
  Vehicle* vehicle = nullptr;
  if (!findPair("Enter the Vehicle Number which the driver will be assigned: ",
                driver, vehicle)) {
    return;
  }
  setLink(driversNaming, driver, driver->vehicle, vehicle);
  setLink(vehiclesNaming, vehicle, vehicle->driver, driver);
  std::cout << "The driver has been successfully assigned to that vehicle.\n";
}

void unassign() {
  Driver* driver = nullptr;
  Vehicle* vehicle = nullptr;
  if (!findPair(
          "Enter the Vehicle Number which the driver will be unassigned from: ",
          driver, vehicle)) {
    return;
  }
  // Links can be one-sided, so each is tested by itself, and clearing either counts as success.
  bool done = false;
  if (driver->vehicle == vehicle) {
    // Braces give a null pointer of the right type; a plain nullptr would not let the template
    // deduce To.
    setLink(driversNaming, driver, driver->vehicle, {});
    done = true;
  }
  if (vehicle->driver == driver) {
    setLink(vehiclesNaming, vehicle, vehicle->driver, {});
    done = true;
  }
  std::cout << (done ? "The driver has been successfully unassigned from that "
                       "vehicle.\n"
                     : "That driver is not assigned to that vehicle.\n");
}

// Removes the first record with `key`, emptying the links of the other
// kind that designate it and forgetting its own.
template <typename Record, typename Other>
bool remove(Table<Record>& table, int key,
            std::unordered_multimap<const Record*, Other*>& namingIt,
            std::unordered_multimap<const Other*, Record*>& namingOthers,
            Other* Record::*link, Record* Other::*back) {
  const auto found = table.first(key);
  if (found == table.byKey.end()) return false;
  Record* record = &*found->second;
  auto [at, end] = namingIt.equal_range(record);
  // The links are emptied directly, as setLink would erase from the index being walked; the erase
  // below then drops all these entries at once.
  for (; at != end; ++at) at->second->*back = nullptr;
  namingIt.erase(record);
  // Its own entry in the other index holds a pointer to this record and must go before the record
  // does.
  setLink(namingOthers, record, record->*link, {});
  // Copied because erasing `found` invalidates it; the list node goes last, as it holds the
  // record.
  const auto position = found->second;
  table.byKey.erase(found);
  table.records.erase(position);
  return true;
}

void deleteDriver() {
  int id = 0;
  if (!ask("\nEnter the ID of the driver to be deleted: ", id)) return;
  std::cout << (remove(drivers, id, vehiclesNaming, driversNaming,
                       &Driver::vehicle, &Vehicle::driver)
                    ? "The driver with the given ID has been successfully "
                      "deleted.\n"
                    : "There was no driver found with the given ID.\n");
}

void deleteVehicle() {
  int number = 0;
  if (!ask("\nEnter the Vehicle Number of the vehicle to be deleted: ",
           number)) {
    return;
  }
  std::cout << (remove(vehicles, number, driversNaming, vehiclesNaming,
                       &Vehicle::driver, &Driver::vehicle)
                    ? "The vehicle with the given number has been "
                      "successfully deleted.\n"
                    : "There was no vehicle found with the given number.\n");
}

void listDrivers() {
  for (const Driver& driver : drivers.records) printDriver(driver);
}

void listVehicles() {
  for (const Vehicle& vehicle : vehicles.records) printVehicle(vehicle);
}

// A kind's number lists the vehicles of its type; any other, those of none.
void listKind() {
  std::cout << "\nWhat kind of vehicle woud you like to display?\n";
  kindList();
  std::cout << "[any character] Others\nEnter the number of your choice: ";
  int choice = 0;
  // The result is not checked: a letter leaves 0 and so lists the vehicles of no kind, and the
  // failed stream then ends the loop in main.
  readNumber(choice);
  for (const Vehicle& vehicle : vehicles.records) {
    int kind = 0;
    while (kind < 4 && vehicle.type != kKinds[kind]) ++kind;
    // The test before the ? covers both bounds: choice 2 keeps vehicles with kind 1, the cars, and
    // choice 9 those where the search ran to 4.
    if (choice >= 1 && choice <= 4 ? kind == choice - 1 : kind == 4) {
      printVehicle(vehicle);
    }
  }
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  // Untied because the read functions decide for themselves when to flush; a tied cout would be
  // flushed by each read.
  std::cin.tie(nullptr);
  // In menu order, since choice n runs entry n - 1: 3 runs assign.
  void (*const operations[])() = {createDriver, deleteDriver,  assign,
                                  unassign,     createVehicle, deleteVehicle,
                                  listDrivers,  listVehicles,  listKind};
  for (;;) {
    std::cout << "\nWhat would you like to do?\n"
                 "[1] Create a driver\n"
                 "[2] Delete a driver\n"
                 "[3] Assign a driver to a vehicle\n"
                 "[4] Unassign a driver to a vehicle\n"
                 "[5] Create a vehicle\n"
                 "[6] delete a vehicle\n"
                 "[7] List all drivers\n"
                 "[8] List all vehicles\n"
                 "[9] List a type of vehicles\n"
                 "[0] Exit program\n"
                 "\n"
                 "Enter the letter of your choice: ";
    // A failed read leaves 0, or a limit once, so the loop always ends.
    int choice = 0;
    readNumber(choice);
    if (choice == 0) break;
    if (choice >= 1 && choice <= 9) operations[choice - 1]();
  }
}
