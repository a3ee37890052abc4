// The commit of three bulletins, cut short at every step by a crash of the
// machine (the memory file system loses what was not synced) or by a kill
// of the run (everything done stays), then recovered by the next run from
// the commit record: the set is all old or all new, byte for byte, and the
// run after that leaves no temporary behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen_model.h"
#include "run/run.h"
#include "testing/memory_file_system.h"

namespace {

// How one bulletin is put in place, chosen by what stands at its path and
// what its directory's file system can do.
enum Placement {
  // No file there yet: the new one is renamed to the name.
  NEW,
  // The new file and the old one swap names in one step.
  EXCHANGE,
  // No exchange and no unnamed files: a named temporary is renamed over the
  // old file, which keeps a second name until the run settles.
  RENAME,
  // The old file has a second name: its bytes are written over.
  IN_PLACE,
  // A device, written as the run goes.
  DIRECT,
};

const char* const NAMES[] = {"new", "exchange", "rename", "in place", "direct"};

// Each bulletin in a directory of its own, so that each can be placed its
// own way.
const char* const PATHS[] = {"ansi/D.ANS", "ascii/D.ASC", "rip/D.RIP"};
const char* const DIRECTORIES[] = {"ansi", "ascii", "rip"};
// Longer than the new ones, and longer than one block of a copy: a new
// bulletin written over one of them in part would leave its tail.
std::string old_bytes(int i) {
  return std::string(PATHS[i]) + " of the day before\r\n" + std::string(20000, 'o') + "\r\n";
}

std::string config_text() {
  std::string text = "; crash board\nFriends\nCallers Have Donated\nUSERS.DAT\n";
  for (const char* path : PATHS) text += std::string(path) + "\n";
  for (int i = 0; i < 10; i++) text += "9\n";
  text += "40\n44\n";
  for (int i = 0; i < 14; i++) text += "1\n37\n";
  return text + "Thanks!\nNONE\n";
}

std::string user_record(const std::string& name, int donor_value) {
  std::string bytes(315, '\0');
  bytes[0] = static_cast<char>(name.size());
  bytes.replace(1, name.size(), name);
  bytes[152] = static_cast<char>(donor_value);
  return bytes;
}

void set_up(MemoryFileSystem* files, const Placement (&mix)[3]) {
  files->put("BOARD.CFG", config_text());
  files->put("USERS.DAT", user_record("ANN", 5) + user_record("BOB", 0) + user_record("CY", 2));
  for (int i = 0; i < 3; i++) {
    const std::string path = PATHS[i];
    switch (mix[i]) {
      case NEW:
        break;
      case EXCHANGE:
        files->put(path, old_bytes(i));
        break;
      case RENAME:
        files->put(path, old_bytes(i));
        files->cannot_exchange.insert(DIRECTORIES[i]);
        files->no_unnamed_files.insert(DIRECTORIES[i]);
        break;
      case IN_PLACE:
        files->put(path, old_bytes(i));
        files->link(path, std::string(DIRECTORIES[i]) + "/LINK");
        break;
      case DIRECT:
        files->put_device(path);
        break;
    }
  }
}

int run(MemoryFileSystem* files) {
  ScreenModel screen;
  const char* const argv[] = {"keldaran", "BOARD.CFG"};
  return run_keldaran(2, argv, files, &screen);
}

// "old", "new" or "torn" for the bulletin |i|, which the run wrote |fresh|.
std::string state_of(const MemoryFileSystem& files, Placement placement, int i,
                     const std::string& fresh) {
  std::string bytes = files.bytes(PATHS[i]);
  bool there = files.exists(PATHS[i]);
  if (placement == IN_PLACE && files.bytes(std::string(DIRECTORIES[i]) + "/LINK") != bytes) {
    return "torn from its other name";
  }
  if (there && bytes == fresh) return "new";
  if (placement == NEW ? !there : bytes == old_bytes(i)) return "old";
  return "torn";
}

TEST(CrashTest, EveryStepOfACommitRecoversToAWholeSet) {
  const Placement mixes[][3] = {
      {EXCHANGE, EXCHANGE, EXCHANGE}, {RENAME, RENAME, RENAME},
      {IN_PLACE, IN_PLACE, IN_PLACE}, {NEW, NEW, NEW},
      {EXCHANGE, RENAME, IN_PLACE},   {IN_PLACE, NEW, EXCHANGE},
      {RENAME, IN_PLACE, DIRECT},     {DIRECT, EXCHANGE, NEW},
  };
  for (const auto& mix : mixes) {
    std::string what = std::string(NAMES[mix[0]]) + ", " + NAMES[mix[1]] + ", " + NAMES[mix[2]];
    SCOPED_TRACE(what);
    // The run uncut: how many calls it makes, and the bulletins it writes.
    MemoryFileSystem whole;
    set_up(&whole, mix);
    ASSERT_EQ(run(&whole), 0);
    std::string fresh[3];
    for (int i = 0; i < 3; i++) fresh[i] = whole.bytes(PATHS[i]);
    const long calls = whole.calls;
    ASSERT_GT(calls, 10);

    for (long stop = 1; stop <= calls * 2; stop++) {
      // Each step twice: the power cut at it, then the run killed at it.
      const bool power_cut = stop <= calls;
      const long before = power_cut ? stop : stop - calls;
      SCOPED_TRACE(std::string(power_cut ? "the power goes" : "the run is killed") +
                   " before call " + std::to_string(before) + " of " + std::to_string(calls));
      MemoryFileSystem files;
      set_up(&files, mix);
      files.stop_before_call = before;
      run(&files);
      if (power_cut) {
        files.crash();
      } else {
        files.kill();
      }

      // The next run recovers first; its user file is kept from it, so
      // that it stops there and the set is seen as recovery leaves it.
      files.refused.insert("USERS.DAT");
      EXPECT_EQ(run(&files), 1);
      files.refused.clear();
      EXPECT_FALSE(files.exists(".BOARD.CFG.keldaran-journal")) << "the record is dealt with";
      std::vector<std::string> states;
      for (int i = 0; i < 3; i++) {
        if (mix[i] != DIRECT) states.push_back(state_of(files, mix[i], i, fresh[i]));
      }
      for (const std::string& state : states) {
        EXPECT_EQ(state, states[0]) << "a mixed set";
        EXPECT_NE(state, "torn");
      }

      // The run after it puts the new set in place and leaves nothing else.
      EXPECT_EQ(run(&files), 0);
      for (int i = 0; i < 3; i++) {
        if (mix[i] != DIRECT) {
          EXPECT_EQ(state_of(files, mix[i], i, fresh[i]), "new") << PATHS[i];
        }
      }
      for (const char* directory : {".", "ansi", "ascii", "rip"}) {
        for (const std::string& name : files.names(directory)) {
          EXPECT_EQ(name.find("keldaran"), std::string::npos) << directory << "/" << name;
        }
      }
      if (HasFailure()) return;  // one step's failures are enough to read
    }
  }
}

}  // namespace
