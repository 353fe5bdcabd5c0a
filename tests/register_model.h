#ifndef TESTS_REGISTER_MODEL_H_
#define TESTS_REGISTER_MODEL_H_

#include <array>
#include <string>
#include <vector>

namespace vr_test {

// What the dialogues write around the user's answers.
extern const std::string kDriverPrompts;  // up to the name, which is read
extern const std::string kCreatedDriver;  // the prompts and the outcome
extern const std::string kVehicleKinds;   // up to the vehicle number
extern const std::string kOtherKind;      // the type and capacity prompts
extern const std::string kCreatedVehicle;
extern const std::string kPair;  // the first prompt of assign and unassign
extern const std::string kAssignPrompt;
extern const std::string kNotEnoughMemory;
extern const std::string kKindListing;  // the prompts of a listing by kind

inline constexpr std::array<const char*, 4> kKindTypes = {"Bike", "Car", "Bus",
                                                          "Truck"};
inline constexpr std::array<int, 4> kKindCapacities = {1, 5, 20, 50};

// The printed forms, each followed by the blank line of a listing.
std::string driverForm(int id, const std::string& name,
                       const std::string* vehicleType);
std::string vehicleForm(int number, const std::string& type, int capacity,
                        const std::string* driverName);

// A plain model of the registries, with links held as serial numbers, that
// tells what the program must write for each operation.
class Model {
 public:
  std::string createDriver(int id, const std::string& name);
  std::string createVehicle(int choice, int number, const std::string& type,
                            int capacity);
  std::string assign(int id, int number);
  std::string unassign(int id, int number);
  std::string deleteDriver(int id);
  std::string deleteVehicle(int number);
  std::string listDrivers() const;
  std::string listVehicles() const;
  // Choice 9 with `choice` as its answer.
  std::string listKind(int choice) const;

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

  std::string vehicleEntry(const Vehicle& vehicle) const;
  Driver* findDriver(int id);
  Vehicle* findVehicle(int number);

  int nextSerial_ = 0;
  std::vector<Driver> drivers_;
  std::vector<Vehicle> vehicles_;
};

}  // namespace vr_test

#endif  // TESTS_REGISTER_MODEL_H_
