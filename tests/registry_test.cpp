// The registry on its own: first matches among duplicate keys, the lists of
// each kind, links emptied on removal however many designate the record, and
// appends that fail for want of memory leaving everything as it was.

#include "Registry.h"

#include <cstddef>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Driver.h"
#include "KeyIndex.h"
#include "Position.h"
#include "RecordRegistries.h"
#include "Slab.h"
#include "TabulationHash.h"
#include "Vehicle.h"
#include "countdown_new.h"
#include "gtest/gtest.h"

namespace {

// A fixed hash, so that every run of these tests probes alike.
const TabulationHash kHash = TabulationHash::fromSeed(20261222);

// Everything a caller can see of a pair of registries: each record in order
// with its key, its text and its partner's key, and what each key finds.
std::string describe(const Registry<Driver>& drivers,
                     const Registry<Vehicle>& vehicles,
                     const std::vector<int>& keys) {
  std::string out = std::to_string(drivers.count()) + " drivers:";
  for (const Driver& driver : drivers) {
    out += ' ' + std::to_string(driver.id) + '/' + driver.name + "->" +
           (driver.vehicle ? std::to_string(driver.vehicle->number) : "-");
  }
  out += "; " + std::to_string(vehicles.count()) + " vehicles:";
  for (const Vehicle& vehicle : vehicles) {
    out += ' ' + std::to_string(vehicle.number) + '/' + vehicle.type + "->" +
           (vehicle.driver ? std::to_string(vehicle.driver->id) : "-");
  }
  out += "; finds:";
  for (const int key : keys) {
    const Driver* driver = drivers.findFirst(key);
    const Vehicle* vehicle = vehicles.findFirst(key);
    out += ' ' + (driver ? driver->name : "-") + '|' +
           (vehicle ? vehicle->type : "-");
  }
  return out;
}

std::vector<std::string> names(const Registry<Driver>& drivers) {
  std::vector<std::string> all;
  for (const Driver& driver : drivers) all.push_back(driver.name);
  return all;
}

TEST(Registry, FindsTheFirstMatchWhileEarlierOnesAreRemoved) {
  Registry<Driver> drivers(kHash);
  Registry<Vehicle> vehicles(kHash);
  for (const auto& [id, name] : std::vector<std::pair<int, std::string>>{
           {3, "a"}, {5, "b"}, {3, "c"}, {-3, "d"}, {3, "e"}, {5, "f"}}) {
    ASSERT_TRUE(drivers.append(id, name));
  }
  EXPECT_EQ(drivers.findFirst(3)->name, "a");
  EXPECT_EQ(drivers.findFirst(5)->name, "b");
  EXPECT_EQ(drivers.findFirst(4), nullptr);

  EXPECT_TRUE(drivers.removeFirst(3, vehicles));
  EXPECT_EQ(drivers.findFirst(3)->name, "c");
  EXPECT_TRUE(drivers.removeFirst(3, vehicles));
  EXPECT_EQ(drivers.findFirst(3)->name, "e");
  EXPECT_TRUE(drivers.removeFirst(3, vehicles));
  EXPECT_EQ(drivers.findFirst(3), nullptr);
  EXPECT_FALSE(drivers.removeFirst(3, vehicles));
  EXPECT_EQ(drivers.findFirst(-3)->name, "d");
  EXPECT_EQ(names(drivers), (std::vector<std::string>{"b", "d", "f"}));
  EXPECT_EQ(drivers.count(), 3U);

  // A key used again after all its records left starts a new chain.
  ASSERT_TRUE(drivers.append(3, "g"));
  EXPECT_EQ(drivers.findFirst(3)->name, "g");
  EXPECT_EQ(names(drivers), (std::vector<std::string>{"b", "d", "f", "g"}));
}

// A record appended as a copy of one that is linked starts with its link
// empty: it is on no chain, so removing the partner could not empty it.
TEST(Registry, AppendedCopyOfALinkedRecordHasAnEmptyLink) {
  Registry<Driver> drivers(kHash);
  Registry<Vehicle> vehicles(kHash);
  ASSERT_TRUE(drivers.append(1, "Al"));
  ASSERT_TRUE(vehicles.append(2, "Car", 5));
  Driver& driver = *drivers.findFirst(1);
  drivers.link(driver, *vehicles.findFirst(2));
  const Driver copy = driver;
  ASSERT_NE(copy.vehicle, nullptr);
  ASSERT_TRUE(drivers.append(copy));
  ASSERT_TRUE(drivers.removeFirst(1, vehicles));
  EXPECT_EQ(drivers.findFirst(1)->vehicle, nullptr);
  ASSERT_TRUE(vehicles.removeFirst(2, drivers));
  EXPECT_EQ(drivers.findFirst(1)->vehicle, nullptr);
}

TEST(Registry, WalkAdvancesByPrefixAndPostfixIncrement) {
  Registry<Driver> drivers(kHash);
  for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(drivers.append(0, name));
  auto walk = drivers.begin();
  EXPECT_EQ((walk++)->name, "a");
  EXPECT_EQ(walk->name, "b");
  EXPECT_EQ((++walk)->name, "c");
  EXPECT_EQ(++walk, drivers.end());
}

// What a listing of each kind walks: the vehicle numbers of each kind in
// turn, kinds apart by " | ".
std::string byKind(const Registry<Vehicle>& vehicles) {
  std::string out;
  for (std::size_t kind = 0; kind < RecordTraits<Vehicle>::kKinds; ++kind) {
    if (kind > 0) out += " |";
    for (const Vehicle& vehicle : vehicles.ofKind(kind)) {
      out += ' ' + std::to_string(vehicle.number);
    }
  }
  return out;
}

// Which vehicle goes, and what each kind lists after it and after a new
// vehicle of its type comes.
struct KindRemoval {
  const char* label;
  int number;
  std::string afterRemoval;
  std::string afterAppend;
};

// The kinds are Bike, Car, Bus and Truck, by exact type text however the
// vehicle was made, then every other type.
TEST(Registry, KindListsKeepCreationOrderAsMembersGo) {
  const std::vector<KindRemoval> removals = {
      {"first of its kind", 1, " 2 | 3 5 | | 6 | 4 7",
       " 2 | 3 5 9 | | 6 | 4 7"},
      {"a middle one", 3, " 2 | 1 5 | | 6 | 4 7", " 2 | 1 5 9 | | 6 | 4 7"},
      {"last of its kind", 5, " 2 | 1 3 | | 6 | 4 7", " 2 | 1 3 9 | | 6 | 4 7"},
      {"the only one", 6, " 2 | 1 3 5 | | | 4 7", " 2 | 1 3 5 | | 9 | 4 7"},
      {"last of the others", 7, " 2 | 1 3 5 | | 6 | 4",
       " 2 | 1 3 5 | | 6 | 4 9"},
  };
  for (const KindRemoval& removal : removals) {
    SCOPED_TRACE(removal.label);
    Registry<Driver> drivers(kHash);
    Registry<Vehicle> vehicles(kHash);
    const std::vector<std::pair<int, std::string>> made = {
        {1, "Car"}, {2, "Bike"},  {3, "Car"}, {4, "car"},
        {5, "Car"}, {6, "Truck"}, {7, "Van"}};
    for (const auto& [number, type] : made) {
      ASSERT_TRUE(vehicles.append(number, type, 1));
    }
    ASSERT_EQ(byKind(vehicles), " 2 | 1 3 5 | | 6 | 4 7");
    const std::string type = vehicles.findFirst(removal.number)->type;
    ASSERT_TRUE(vehicles.removeFirst(removal.number, drivers));
    EXPECT_EQ(byKind(vehicles), removal.afterRemoval);
    ASSERT_TRUE(vehicles.append(9, type, 1));
    EXPECT_EQ(byKind(vehicles), removal.afterAppend);
  }
}

// A registry of drivers and its partner of vehicles.
struct Registries {
  Registry<Driver> drivers{kHash};
  Registry<Vehicle> vehicles{kHash};

  // Links the first driver with `id` and the first vehicle with `number` to
  // each other, as an assignment does.
  void assign(int id, int number) {
    Driver* driver = drivers.findFirst(id);
    Vehicle* vehicle = vehicles.findFirst(number);
    drivers.link(*driver, *vehicle);
    vehicles.link(*vehicle, *driver);
  }
};

// Which centre of the star goes first, and what is left after it and after
// the other side's record 4 and centre go too.
struct StarRemoval {
  const char* label;
  bool driverFirst;
  std::string afterCentre;
  std::string afterAll;
};

// Driver 0 is assigned to every vehicle in turn and every driver to vehicle
// 0, so both centres are designated by many records that they no longer
// designate themselves.
TEST(Registry, RemovalEmptiesEveryLinkToTheRecordInAStar) {
  const std::vector<StarRemoval> removals = {
      {"driver 0 first", true,
       "4 drivers: 1/D1->0 2/D2->0 3/D3->0 4/D4->0; "
       "5 vehicles: 0/V0->4 1/V1->- 2/V2->- 3/V3->- 4/V4->-; "
       "finds: -|V0 D1|V1 D2|V2 D3|V3 D4|V4",
       "4 drivers: 1/D1->- 2/D2->- 3/D3->- 4/D4->-; "
       "3 vehicles: 1/V1->- 2/V2->- 3/V3->-; "
       "finds: -|- D1|V1 D2|V2 D3|V3 D4|-"},
      {"vehicle 0 first", false,
       "5 drivers: 0/D0->4 1/D1->- 2/D2->- 3/D3->- 4/D4->-; "
       "4 vehicles: 1/V1->0 2/V2->0 3/V3->0 4/V4->0; "
       "finds: D0|- D1|V1 D2|V2 D3|V3 D4|V4",
       "3 drivers: 1/D1->- 2/D2->- 3/D3->-; "
       "4 vehicles: 1/V1->- 2/V2->- 3/V3->- 4/V4->-; "
       "finds: -|- D1|V1 D2|V2 D3|V3 -|V4"},
  };
  for (const StarRemoval& removal : removals) {
    SCOPED_TRACE(removal.label);
    Registries star;
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(star.drivers.append(i, "D" + std::to_string(i)));
      ASSERT_TRUE(star.vehicles.append(i, "V" + std::to_string(i), 1));
    }
    for (int i = 1; i < 5; ++i) star.assign(0, i);
    for (int i = 1; i < 5; ++i) star.assign(i, 0);
    const std::vector<int> keys = {0, 1, 2, 3, 4};
    EXPECT_EQ(describe(star.drivers, star.vehicles, keys),
              "5 drivers: 0/D0->4 1/D1->0 2/D2->0 3/D3->0 4/D4->0; "
              "5 vehicles: 0/V0->4 1/V1->0 2/V2->0 3/V3->0 4/V4->0; "
              "finds: D0|V0 D1|V1 D2|V2 D3|V3 D4|V4");
    const auto remove = [&star](bool driver, int key) {
      return driver ? star.drivers.removeFirst(key, star.vehicles)
                    : star.vehicles.removeFirst(key, star.drivers);
    };
    ASSERT_TRUE(remove(removal.driverFirst, 0));
    EXPECT_EQ(describe(star.drivers, star.vehicles, keys), removal.afterCentre);
    // Record 4 of the other side and the gone centre designated each other;
    // both links went with the centre, so removing 4 must not touch it.
    ASSERT_TRUE(remove(!removal.driverFirst, 4));
    ASSERT_TRUE(remove(!removal.driverFirst, 0));
    EXPECT_EQ(describe(star.drivers, star.vehicles, keys), removal.afterAll);
  }
}

// A record moved to another partner, or unlinked, leaves its old partner's
// chain: removing the old partner must not empty the new link.
TEST(Registry, RelinkedAndUnlinkedRecordsLeaveTheirOldChains) {
  Registries pair;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pair.drivers.append(i, "D" + std::to_string(i)));
    ASSERT_TRUE(pair.vehicles.append(i, "V" + std::to_string(i), 1));
  }
  Driver& moved = *pair.drivers.findFirst(1);
  Driver& unlinked = *pair.drivers.findFirst(2);
  pair.assign(0, 0);
  pair.drivers.link(moved, *pair.vehicles.findFirst(0));
  pair.drivers.link(unlinked, *pair.vehicles.findFirst(0));
  pair.drivers.link(moved, *pair.vehicles.findFirst(1));
  pair.vehicles.link(*pair.vehicles.findFirst(1), moved);
  pair.drivers.unlink(unlinked);
  ASSERT_TRUE(pair.vehicles.removeFirst(0, pair.drivers));
  const std::vector<int> keys = {0, 1, 2};
  EXPECT_EQ(describe(pair.drivers, pair.vehicles, keys),
            "3 drivers: 0/D0->- 1/D1->1 2/D2->-; "
            "2 vehicles: 1/V1->1 2/V2->-; finds: D0|- D1|V1 D2|V2");
  ASSERT_TRUE(pair.drivers.removeFirst(1, pair.vehicles));
  EXPECT_EQ(describe(pair.drivers, pair.vehicles, keys),
            "2 drivers: 0/D0->- 2/D2->-; "
            "2 vehicles: 1/V1->- 2/V2->-; finds: D0|- -|V1 D2|V2");
}

// An append that needs memory, and what for.
struct FailingAppend {
  const char* label;
  int records;  // keys 1 to this many, each a driver and a vehicle
  int key;
};

// Fails each allocation of an append in turn: of the record's text, and
// where the append needs them, a new block of nodes, the larger list of
// blocks, and the index's two tables growing (the thirteenth key outgrows
// sixteen slots). Each failure leaves the registries as they were, and the
// same append succeeds once memory is back.
TEST(Registry, AppendThatRunsOutOfMemoryChangesNothing) {
  const std::string longName(100, 'n');
  constexpr int kBlock = static_cast<int>(Slab<int>::kBlockSlots);
  for (const FailingAppend& row : {
           FailingAppend{"a key in use: the text", 8, 2},
           FailingAppend{"a new key: the text", 8, 9},
           FailingAppend{"the index grows: the text, its tags, its positions",
                         12, 13},
           FailingAppend{"a new block: the block, the blocks, the text", kBlock,
                         2},
       }) {
    SCOPED_TRACE(row.label);
    for (long failing = 0;; ++failing) {
      Registries pair;
      for (int i = 1; i <= row.records; ++i) {
        ASSERT_TRUE(pair.drivers.append(i, "D" + std::to_string(i)));
        ASSERT_TRUE(pair.vehicles.append(i, "V" + std::to_string(i), 1));
      }
      pair.assign(2, 3);
      pair.assign(4, 2);
      const std::vector<int> keys = {1, 2, 3, 4, row.records, row.key};
      const std::string before = describe(pair.drivers, pair.vehicles, keys);
      allocationsBeforeFailure = failing;
      const bool appended = pair.drivers.append(row.key, longName);
      const bool failed = allocationsBeforeFailure < 0;
      allocationsBeforeFailure = -1;
      if (!failed) {
        ASSERT_TRUE(appended);
        break;
      }
      EXPECT_FALSE(appended) << "allocation " << failing;
      EXPECT_EQ(describe(pair.drivers, pair.vehicles, keys), before)
          << "allocation " << failing;
      // Once memory is back the same append succeeds and comes last.
      ASSERT_TRUE(pair.drivers.append(row.key, longName));
      EXPECT_EQ(names(pair.drivers).back(), longName);
      EXPECT_EQ(pair.drivers.findFirst(row.key)->name,
                row.key > row.records ? longName : "D2");
    }
  }
}

// Records that come and go reuse the slots of those gone, however many go
// before others come: once the blocks for the most alive at a time are
// there, appends allocate nothing, and the records left are whole and in
// order.
struct Churn {
  const char* label;
  int batch;  // how many go, and then come, at a time
};

TEST(Registry, RecordsThatComeAndGoReuseTheirSlots) {
  constexpr int kAlive = 300;
  for (const Churn& churn :
       {Churn{"one at a time", 1}, Churn{"all go before any comes", kAlive}}) {
    SCOPED_TRACE(churn.label);
    Registries pair;
    for (int i = 0; i < kAlive; ++i) {
      ASSERT_TRUE(pair.drivers.append(i, "D" + std::to_string(i)));
    }
    ASSERT_TRUE(pair.vehicles.append(7, "Car", 5));
    constexpr long kPlenty = 1L << 30;
    allocationsBeforeFailure = kPlenty;
    for (int made = kAlive; made < 20 * kAlive; made += churn.batch) {
      for (int i = made; i < made + churn.batch; ++i) {
        ASSERT_TRUE(pair.drivers.removeFirst(i - kAlive, pair.vehicles));
      }
      for (int i = made; i < made + churn.batch; ++i) {
        // Short names, held in the record itself.
        ASSERT_TRUE(pair.drivers.append(i, "D"));
        if (i % 3 == 0) pair.assign(i, 7);
      }
    }
    const long allocations = kPlenty - allocationsBeforeFailure;
    allocationsBeforeFailure = -1;
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(pair.drivers.count(), static_cast<std::size_t>(kAlive));
    int expected = 19 * kAlive;
    for (const Driver& driver : pair.drivers) {
      ASSERT_EQ(driver.id, expected);
      EXPECT_EQ(pair.drivers.findFirst(expected++), &driver);
    }
    // The vehicle's driver was the last one assigned, still there.
    EXPECT_EQ(pair.vehicles.findFirst(7)->driver->id, 20 * kAlive - 3);
  }
}

// The heap bytes that `count` records with keys 1 to `count` take in a
// registry, and those that the same keys take in an index of their own.
struct HeapBytes {
  std::size_t registry;
  std::size_t index;
};

template <typename Record, typename... Rest>
HeapBytes heapBytesOf(int count, const Rest&... rest) {
  HeapBytes bytes{};
  const std::size_t before = bytesInUse();
  {
    Registry<Record> registry(kHash);
    for (int key = 1; key <= count; ++key) {
      EXPECT_TRUE(registry.append(key, "R" + std::to_string(key), rest...));
    }
    bytes.registry = bytesInUse() - before;
  }
  std::vector<int> keys;
  for (int key = 1; key <= count; ++key) keys.push_back(key);
  const std::size_t beforeIndex = bytesInUse();
  KeyIndex index(kHash);
  const auto keyAt = [&keys](Position at) -> const int& { return keys[at]; };
  for (int key = 1; key <= count; ++key) {
    (void)index.insert(key, static_cast<Position>(key - 1), keyAt);
  }
  bytes.index = bytesInUse() - beforeIndex;
  return bytes;
}

constexpr std::size_t roundUp(std::size_t size, std::size_t to) {
  return (size + to - 1) / to * to;
}

// Beside the key index, a record takes its node: the record and the
// positions of its lists and chains, six, and two more for a kind list,
// rounded up to the record's alignment. Records fill whole blocks here, so
// the nodes take exactly that; the list of blocks, a pointer a block, is
// allowed a byte a record, an eighth of the least that a larger node or a
// block of its own for each record would add.
TEST(Registry, ARecordTakesItsNodeAndNoMore) {
  constexpr int kCount = 8 * static_cast<int>(Slab<int>::kBlockSlots);
  constexpr auto kRecords = static_cast<std::size_t>(kCount);
  // Names short enough to be held in the record itself.
  const HeapBytes drivers = heapBytesOf<Driver>(kCount);
  const HeapBytes vehicles = heapBytesOf<Vehicle>(kCount, 4);
  for (const auto& [label, bytes, node] : {
           std::tuple{
               "drivers", drivers,
               roundUp(sizeof(Driver) + 6 * sizeof(Position), alignof(Driver))},
           std::tuple{"vehicles", vehicles,
                      roundUp(sizeof(Vehicle) + 8 * sizeof(Position),
                              alignof(Vehicle))},
       }) {
    SCOPED_TRACE(label);
    ASSERT_GE(bytes.registry, bytes.index);
    const std::size_t nodes = bytes.registry - bytes.index;
    EXPECT_GE(nodes, kRecords * node);
    EXPECT_LE(nodes, kRecords * node + kRecords);
  }
}

}  // namespace
