// The commit of three bulletins, cut short at every step by a crash of the
// machine (the memory file system loses what was not synced, or only the
// names or only the bytes of it) or by a kill of the run (everything done
// stays), then recovered by the next run from the commit record: the set
// is all old or all new, byte for byte, and the run after that leaves no
// temporary behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen_model.h"
#include "replace/commit_record.h"
#include "run/run.h"
#include "testing/commit_steps.h"
#include "testing/config_lines.h"
#include "testing/memory_file_system.h"
#include "testing/user_record_bytes.h"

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
  // An exchange on a file system that cannot sync a directory: its names
  // are durable as soon as they change.
  EXCHANGE_UNSYNCED,
  // Rewritten in place, and may be written but not read: no copy of its
  // old bytes can be kept, so it is written last, and after a stop it is
  // left as it is (old, new or part-written) while the others go back.
  WRITE_ONLY,
  // The old file holds the new bulletin's bytes already: it takes no part
  // in the commit, and stands as it is whatever happens to the others.
  UNCHANGED,
  // The same, with a second name, as a bulletin rewritten in place.
  UNCHANGED_IN_PLACE,
};

const char* const NAMES[] = {"new",        "exchange",  "rename",
                             "in place",   "direct",    "exchange, no directory sync",
                             "write only", "unchanged", "unchanged, in place"};

// Each bulletin in a directory of its own, so that each can be placed its
// own way.
const char* const PATHS[] = {"ansi/D.ANS", "ascii/D.ASC", "rip/D.RIP"};
const char* const DIRECTORIES[] = {"ansi", "ascii", "rip"};
// Longer than the new ones, and longer than one block of a copy: a new
// bulletin written over one of them in part would leave its tail.
std::string old_bytes(int i) {
  return std::string(PATHS[i]) + " of the day before\r\n" + std::string(20000, 'o') + "\r\n";
}

// The example board's configuration, with the user file and the bulletins
// above.
std::string config_text() {
  std::vector<std::string> lines = clean_config_lines();
  lines[2] = "USERS.DAT";
  for (int i = 0; i < 3; i++) lines[3 + i] = PATHS[i];
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

constexpr const char* RECORD = ".BOARD.CFG.keldaran-journal";
constexpr const char* SPARE = ".BOARD.CFG.keldaran-journal-spare";

// What an earlier night left in the spare: its record, whole and not done,
// of files long gone. Read as the record, it would put back nothing of
// this night's and leave this night's set for what the names hold.
const std::string& stale_record() {
  static const std::string text =
      encode_commit_record({replaced_step(0, "ansi", "D.ANS", {1, 999999}, {1, 999998})});
  return text;
}

int run(MemoryFileSystem* files);
void set_up(MemoryFileSystem* files, const Placement (&mix)[3], bool spare = false);

// The bulletin |i| as a run writes it, made once on a board of new files.
const std::string& made_bytes(int i) {
  static const std::vector<std::string> made = [] {
    MemoryFileSystem files;
    const Placement all_new[3] = {NEW, NEW, NEW};
    set_up(&files, all_new);
    EXPECT_EQ(run(&files), 0);
    std::vector<std::string> bytes;
    for (const char* path : PATHS) bytes.push_back(files.bytes(path));
    return bytes;
  }();
  return made[static_cast<size_t>(i)];
}

bool is_unchanged(Placement placement) {
  return placement == UNCHANGED || placement == UNCHANGED_IN_PLACE;
}

// With |spare|, the board has had a night already: its spare commit
// record waits, holding that night's record.
void set_up(MemoryFileSystem* files, const Placement (&mix)[3], bool spare) {
  files->put("BOARD.CFG", config_text());
  if (spare) {
    files->put(SPARE, stale_record());
    files->set_owner(SPARE, 0, 0600);
  }
  files->put("USERS.DAT", user_record_bytes("ANN", 0, 5) + user_record_bytes("BOB", 0, 0) +
                              user_record_bytes("CY", 0, 2));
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
      case WRITE_ONLY:
        files->put(path, old_bytes(i));
        files->link(path, std::string(DIRECTORIES[i]) + "/LINK");
        files->make_write_only(path);
        break;
      case EXCHANGE_UNSYNCED:
        files->put(path, old_bytes(i));
        files->cannot_sync_directory.insert(DIRECTORIES[i]);
        break;
      case UNCHANGED:
        files->put(path, made_bytes(i));
        break;
      case UNCHANGED_IN_PLACE:
        files->put(path, made_bytes(i));
        files->link(path, std::string(DIRECTORIES[i]) + "/LINK");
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
  if ((placement == IN_PLACE || placement == WRITE_ONLY || placement == UNCHANGED_IN_PLACE) &&
      files.bytes(std::string(DIRECTORIES[i]) + "/LINK") != bytes) {
    return "torn from its other name";
  }
  if (there && bytes == fresh) return "new";
  if (placement == NEW ? !there : bytes == old_bytes(i)) return "old";
  return "torn";
}

const Placement MIXES[][3] = {
    {EXCHANGE, EXCHANGE, EXCHANGE},
    {RENAME, RENAME, RENAME},
    {IN_PLACE, IN_PLACE, IN_PLACE},
    {NEW, NEW, NEW},
    {EXCHANGE, RENAME, IN_PLACE},
    {IN_PLACE, NEW, EXCHANGE},
    {RENAME, IN_PLACE, DIRECT},
    {DIRECT, EXCHANGE, NEW},
    {EXCHANGE_UNSYNCED, IN_PLACE, EXCHANGE_UNSYNCED},
    {WRITE_ONLY, EXCHANGE, IN_PLACE},
    {UNCHANGED, EXCHANGE, IN_PLACE},
    {RENAME, UNCHANGED_IN_PLACE, NEW},
    {UNCHANGED, UNCHANGED_IN_PLACE, WRITE_ONLY},
    {UNCHANGED, UNCHANGED, UNCHANGED_IN_PLACE},
};

std::string mix_name(const Placement (&mix)[3]) {
  return std::string(NAMES[mix[0]]) + ", " + NAMES[mix[1]] + ", " + NAMES[mix[2]];
}

// A board set up for |mix|, run uncut: how many calls the run makes, and
// the bulletins it writes.
struct UncutRun {
  long calls = 0;
  std::string fresh[3];
};

UncutRun run_uncut(const Placement (&mix)[3], bool spare) {
  UncutRun uncut;
  MemoryFileSystem files;
  set_up(&files, mix, spare);
  EXPECT_EQ(run(&files), 0);
  uncut.calls = files.calls;
  for (int i = 0; i < 3; i++) {
    uncut.fresh[i] = files.bytes(PATHS[i]);
    EXPECT_NE(uncut.fresh[i].find("CY"), std::string::npos) << PATHS[i] << ": a whole bulletin";
    if (is_unchanged(mix[i])) {
      EXPECT_EQ(uncut.fresh[i], made_bytes(i)) << PATHS[i];
    }
  }
  return uncut;
}

// How a run is cut short: the power goes (and the disk kept none, only the
// names, or only the bytes of what was not synced), or the run is killed.
enum class Ending { POWER_CUT, POWER_CUT_NAMES_KEPT, POWER_CUT_BYTES_KEPT, KILL };
constexpr int ENDINGS = 4;
const char* const ENDING_NAMES[] = {"the power goes", "the power goes, the names written out",
                                    "the power goes, the bytes written out", "the run is killed"};

// Stops the machine before call |before| of the run on |files|.
void run_cut_short(MemoryFileSystem* files, long before, Ending ending) {
  files->stop_before_call = before;
  run(files);
  // The spare takes the record's name only once it holds this run's record.
  EXPECT_NE(files->bytes(RECORD), stale_record()) << "the record's name shows the spare's old text";
  switch (ending) {
    case Ending::POWER_CUT:
      files->crash();
      break;
    case Ending::POWER_CUT_NAMES_KEPT:
      files->crash(MemoryFileSystem::Lost::UNSYNCED_BYTES);
      break;
    case Ending::POWER_CUT_BYTES_KEPT:
      files->crash(MemoryFileSystem::Lost::UNSYNCED_NAMES);
      break;
    case Ending::KILL:
      files->kill();
      break;
  }
}

// A run that only recovers: its user file is kept from it, so that it
// stops there and the set is seen as recovery leaves it.
void run_recovery(MemoryFileSystem* files) {
  files->refused.insert("USERS.DAT");
  EXPECT_EQ(run(files), 1);
  files->refused.clear();
}

// After a recovery: the record is dealt with, and the set is all old or
// all new, byte for byte (a device is written as the run goes, and a
// bulletin that could keep no copy of its old bytes is as it was left:
// both are left out).
void expect_whole_set(const MemoryFileSystem& files, const Placement (&mix)[3],
                      const UncutRun& uncut) {
  EXPECT_FALSE(files.exists(RECORD)) << "the record is dealt with";
  std::vector<std::string> states;
  for (int i = 0; i < 3; i++) {
    if (is_unchanged(mix[i])) {
      // Never part of the commit: as it was, under every name.
      EXPECT_EQ(state_of(files, mix[i], i, uncut.fresh[i]), "new") << PATHS[i];
    } else if (mix[i] != DIRECT && mix[i] != WRITE_ONLY) {
      states.push_back(state_of(files, mix[i], i, uncut.fresh[i]));
    }
  }
  for (const std::string& state : states) {
    EXPECT_EQ(state, states[0]) << "a mixed set";
    EXPECT_NE(state, "torn");
  }
}

// The run after a recovery puts the new set in place and leaves nothing
// else.
void expect_next_run_clean(MemoryFileSystem* files, const Placement (&mix)[3],
                           const UncutRun& uncut) {
  EXPECT_EQ(run(files), 0);
  for (int i = 0; i < 3; i++) {
    if (mix[i] != DIRECT) {
      EXPECT_EQ(state_of(*files, mix[i], i, uncut.fresh[i]), "new") << PATHS[i];
    }
  }
  for (const char* directory : {".", "ansi", "ascii", "rip"}) {
    for (const std::string& name : files->names(directory)) {
      if (name == SPARE) continue;  // kept for the next run
      EXPECT_EQ(name.find("keldaran"), std::string::npos) << directory << "/" << name;
    }
  }
}

// Each mix with no spare record, and with one an earlier night left.
TEST(CrashTest, EveryStepOfACommitRecoversToAWholeSet) {
  for (const auto& mix : MIXES)
    for (bool spare : {false, true}) {
      SCOPED_TRACE(mix_name(mix) + (spare ? ", a spare record waiting" : ""));
      const UncutRun uncut = run_uncut(mix, spare);
      ASSERT_GT(uncut.calls, 10);
      for (long stop = 0; stop < uncut.calls * ENDINGS; stop++) {
        // Each step in every way a run can end there.
        const Ending ending = static_cast<Ending>(stop / uncut.calls);
        const long before = stop % uncut.calls + 1;
        SCOPED_TRACE(std::string(ENDING_NAMES[static_cast<int>(ending)]) + " before call " +
                     std::to_string(before) + " of " + std::to_string(uncut.calls));
        MemoryFileSystem files;
        set_up(&files, mix, spare);
        run_cut_short(&files, before, ending);
        run_recovery(&files);
        expect_whole_set(files, mix, uncut);
        expect_next_run_clean(&files, mix, uncut);
        if (HasFailure()) return;  // one step's failures are enough to read
      }
    }
}

// The power may go again while the next run puts the old set back: the run
// after that recovers from the record as it was left.
TEST(CrashTest, RecoveryCutShortRecoversAgain) {
  for (const auto& mix : MIXES)
    for (bool spare : {false, true}) {
      SCOPED_TRACE(mix_name(mix) + (spare ? ", a spare record waiting" : ""));
      const UncutRun uncut = run_uncut(mix, spare);
      for (long stop = 1; stop <= uncut.calls; stop++) {
        // How many calls the recovery makes after this crash; none to cut
        // short where the crash left no record.
        MemoryFileSystem once;
        set_up(&once, mix, spare);
        run_cut_short(&once, stop, Ending::POWER_CUT);
        if (!once.exists(RECORD)) continue;
        run_recovery(&once);
        const long recovery_calls = once.calls;
        for (long again = 1; again <= recovery_calls; again++) {
          SCOPED_TRACE("the power goes before call " + std::to_string(stop) +
                       " of the commit, then before call " + std::to_string(again) + " of " +
                       std::to_string(recovery_calls) + " of its recovery");
          MemoryFileSystem files;
          set_up(&files, mix, spare);
          run_cut_short(&files, stop, Ending::POWER_CUT);
          files.refused.insert("USERS.DAT");
          run_cut_short(&files, again, Ending::POWER_CUT);
          files.refused.clear();
          run_recovery(&files);
          expect_whole_set(files, mix, uncut);
          expect_next_run_clean(&files, mix, uncut);
          if (HasFailure()) return;
        }
      }
    }
}

}  // namespace
