/*
 * Checks the registry of temporary names, the form of those names and the sweep of leftovers
 * without touching a disk. The registry tests pass in a remover that appends to removed_names; it
 * is a global because a Remover is a plain function pointer with no room for state. The sweep test
 * runs over a directory held in memory, whose entries say which step refuses them. The order of
 * removals that the tests expect rests on add() taking the first free slot and remove_all()
 * walking the slots by index.
 */
#include "platform/temporary_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// What the fake remover was asked to remove, in order.
std::vector<std::string> removed_names;

// Joins both arguments into one string, so 3 and "x" give "3/x" and a wrong directory shows as
// plainly as a wrong name.
void record_removal(intptr_t where, const char* name) {
  removed_names.push_back(std::to_string(where) + "/" + name);
}

class TemporaryRegistryTest : public ::testing::Test {
 protected:
  // The list outlives each fixture, so names from an earlier test would otherwise be counted here.
  void SetUp() override { removed_names.clear(); }
  TemporaryRegistry registry{record_removal};
};

TEST_F(TemporaryRegistryTest, TheHandlerRemovesOnlyActiveNamesOnce) {
  int kept = registry.add(3, ".A.keldaran-aaaaaa");
  int dropped = registry.add(4, ".B.keldaran-bbbbbb");
  ASSERT_GE(kept, 0);
  ASSERT_GE(dropped, 0);
  EXPECT_NE(kept, dropped);
  // Turns the slot from ACTIVE to FREE, so remove_all() passes over it and the remover never sees
  // the second name.
  registry.drop(dropped);
  registry.remove_all();
  EXPECT_EQ(removed_names, std::vector<std::string>{"3/.A.keldaran-aaaaaa"});
  // A removed slot is free: neither removed again nor changed by its
  // owner's later drop.
  registry.drop(kept);
  registry.remove_all();
  EXPECT_EQ(removed_names.size(), 1u);
}

TEST_F(TemporaryRegistryTest, AFreedSlotTakesANewNameWhole) {
  std::vector<int> slots;
  for (int i = 0; i < TemporaryRegistry::SLOTS; i++) {
    slots.push_back(registry.add(i, ("name" + std::to_string(i)).c_str()));
    ASSERT_GE(slots.back(), 0);
  }
  EXPECT_EQ(registry.add(99, "one too many"), -1) << "a full registry refuses";
  // Slot 2 is now the only free one, so the next add() has to land there.
  registry.drop(slots[2]);
  int again = registry.add(7, "x");
  EXPECT_EQ(again, slots[2]);
  // -1 is what a refused add() returns, so an owner may hand it to drop() without a check.
  registry.drop(-1);
  registry.remove_all();
  ASSERT_EQ(removed_names.size(), static_cast<size_t>(TemporaryRegistry::SLOTS));
  // The slot held "name2" before. add() copies the terminator too, so "x" ends after one character
  // instead of running on into the old name.
  EXPECT_EQ(removed_names[2], "7/x") << "the new name, not the longer old one";
}

TEST_F(TemporaryRegistryTest, ANameThatDoesNotFitIsRefused) {
  // 1023 characters and the terminator fill the 1024 bytes exactly; one more is refused for its
  // length, as seven slots are still free.
  std::string longest(TemporaryRegistry::NAME_MAX_BYTES - 1, 'n');
  EXPECT_GE(registry.add(0, longest.c_str()), 0);
  EXPECT_EQ(registry.add(0, (longest + "n").c_str()), -1);
  registry.remove_all();
  EXPECT_EQ(removed_names, std::vector<std::string>{"0/" + longest});
}

// A removal that another thread's add() meets half-way (the Windows
// handler runs on a thread of its own): the slot being removed is not
// free yet, so its name is not overwritten under the remover.
TemporaryRegistry* reentered = nullptr;
// add() never returns -2, so a remover that was never called fails the test's check for a slot of
// at least 0.
int late_slot = -2;

// Runs inside remove_all() while the slot is REMOVING, and calls add() from there to stand in for
// the other thread.
void add_while_removing(intptr_t where, const char* name) {
  if (reentered != nullptr) {
    TemporaryRegistry* registry = reentered;
    // Cleared before the add: remove_all() goes on to the slot that "late" took and calls this
    // remover again, which must not add another name.
    reentered = nullptr;
    late_slot = registry->add(9, "late");
  }
  record_removal(where, name);
}

TEST(TemporaryRegistryRace, AnAddDuringARemovalTakesAnotherSlot) {
  removed_names.clear();
  TemporaryRegistry registry(add_while_removing);
  int first = registry.add(1, ".A.keldaran-aaaaaa");
  ASSERT_EQ(first, 0);
  reentered = &registry;
  registry.remove_all();
  EXPECT_NE(late_slot, first);
  ASSERT_GE(late_slot, 0);
  ASSERT_FALSE(removed_names.empty());
  // The name is recorded after the nested add() and points into the slot, so an overwritten slot
  // would show here as "1/late".
  EXPECT_EQ(removed_names[0], "1/.A.keldaran-aaaaaa");
}

// With "AB\x81\x40" and room for 3, the lead byte asks for two bytes after "AB", 4 in all, so the
// character is left out whole. Without a lead byte test each byte counts alone and \x81 stays.
TEST(TemporaryNames, PrefixIsCutToTheRoomAndNeverSplitsACharacter) {
  auto lead = [](unsigned char byte) { return byte >= 0x81 && byte <= 0x9F; };
  struct Case {
    std::string base;
    size_t room;
    bool double_byte;
    std::string prefix;
  } cases[] = {
      {"DONORS.ANS", 200, false, ".DONORS.ANS.keldaran-"},
      {"DONORS.ANS", 4, false, ".DONO.keldaran-"},
      {"DONORS.ANS", 0, false, "..keldaran-"},
      {"AB\x81\x40", 3, true, ".AB.keldaran-"},
      {"AB\x81\x40", 4, true, ".AB\x81\x40.keldaran-"},
      {"AB\x81\x40", 3, false, ".AB\x81.keldaran-"},
  };
  for (const Case& c : cases) {
    // The plus turns the lambda into a function pointer, which gives it a common type with
    // nullptr.
    EXPECT_EQ(temporary_prefix(c.base, c.room, c.double_byte ? +lead : nullptr), c.prefix)
        << c.base << " in " << c.room;
  }
  EXPECT_EQ(temporary_name_overhead(), std::string("..keldaran-").size() + TEMPORARY_LETTERS);
}

TEST(TemporaryNames, FreshNamesHaveTheSweptForm) {
  const std::string prefix = ".DONORS.ANS.keldaran-";
  std::string first = fresh_temporary_name(prefix, 1);
  // fresh_letters() keeps its state between calls and mixes the seed into it, so an equal seed
  // still moves it on.
  std::string second = fresh_temporary_name(prefix, 1);
  EXPECT_TRUE(is_temporary_of(first.c_str(), prefix)) << first;
  EXPECT_NE(first, second) << "the same seed twice still gives new letters";
  // In turn: a letter too few, a letter too many, a prefix of equal length that differs, and the
  // bare file name.
  for (const char* other : {".DONORS.ANS.keldaran-abcde", ".DONORS.ANS.keldaran-abcdefg",
                            ".DONORS.ASC.keldaran-abcdef", "DONORS.ANS"}) {
    EXPECT_FALSE(is_temporary_of(other, prefix)) << other;
  }
}

// A directory of leftovers, each with what the sweep's tests find.
struct FakeEntry {
  // The defaults describe a leftover that is swept. The fields stand in the order in which the
  // sweep asks about them, and a case changes one to stop it at that step.
  bool opens = true;
  bool own_regular = true;
  bool locked = false;
  bool removable = true;
};

class FakeSweptDirectory : public SweptDirectory {
 public:
  std::map<std::string, FakeEntry> entries;
  std::vector<std::string> removed;
  bool listable = true;

  // Ignores the prefix and returns every entry, so the sweep's own is_temporary_of() test has to
  // turn away foreign names.
  bool list(const std::string&, std::vector<std::string>* names) override {
    if (!listable) return false;
    for (const auto& entry : entries) names->push_back(entry.first);
    return true;
  }
  std::unique_ptr<SweptFile> open(const char* name) override {
    auto found = entries.find(name);
    if (found == entries.end() || !found->second.opens) return nullptr;
    return std::make_unique<File>(this, name, found->second);
  }

 private:
  class File : public SweptFile {
   public:
    File(FakeSweptDirectory* directory, std::string name, FakeEntry entry)
        : directory_(directory), name_(std::move(name)), entry_(entry) {}
    bool is_own_regular_file() override { return entry_.own_regular; }
    bool take_lock() override { return !entry_.locked; }
    // Notes the name in the directory, since the sweep destroys each file before the test can look
    // at it.
    bool remove() override {
      if (!entry_.removable) return false;
      directory_->removed.push_back(name_);
      return true;
    }

   private:
    FakeSweptDirectory* directory_;
    std::string name_;
    FakeEntry entry_;
  };
};

TEST(StaleTemporaries, OnlyUnlockedFilesOfThisUserAndThisBulletinGo) {
  const std::string prefix = ".DONORS.ANS.keldaran-";
  struct Case {
    const char* what;
    std::string name;
    FakeEntry entry;
    bool removed;
  } cases[] = {
      {"a killed run's temporary", prefix + "aaaaaa", {}, true},
      {"a live run's temporary", prefix + "bbbbbb", {.locked = true}, false},
      {"another user's file, or a directory", prefix + "cccccc", {.own_regular = false}, false},
      {"a link, or gone by now", prefix + "dddddd", {.opens = false}, false},
      {"another bulletin's temporary", ".DONORS.ASC.keldaran-eeeeee", {}, false},
      {"a name one letter short", prefix + "fffff", {}, false},
      {"the bulletin itself", "DONORS.ANS", {}, false},
      {"replaced by another file since", prefix + "gggggg", {.removable = false}, false},
  };
  FakeSweptDirectory directory;
  for (const Case& c : cases) directory.entries[c.name] = c.entry;
  int count = remove_stale_temporaries(&directory, prefix);
  int expected = 0;
  for (const Case& c : cases) {
    bool gone = std::find(directory.removed.begin(), directory.removed.end(), c.name) !=
                directory.removed.end();
    EXPECT_EQ(gone, c.removed) << c.what;
    // Adds 1 for each case marked as removed, so the returned count is checked against the same
    // table.
    expected += c.removed;
  }
  EXPECT_EQ(count, expected);

  // When the listing fails the sweep returns 0 at once and opens nothing.
  FakeSweptDirectory unreadable;
  unreadable.listable = false;
  EXPECT_EQ(remove_stale_temporaries(&unreadable, prefix), 0);
}

}  // namespace
