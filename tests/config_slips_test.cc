// Every single slip of the pen in a configuration, at every one of its 48
// values, on four boards: the line deleted, doubled, a blank line put
// before it, or a new number line put before it. A slip is never
// published as it reads: the run refuses it and touches nothing, or its
// bulletins are byte for byte the board's own, or, for a slip that moves
// only the header and the trailer, it warns of them. Then the edits a
// careful sysop makes to a sound file, each published as --force
// publishes it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/boards.h"

namespace run_harness {
namespace {

const char* const BULLETIN_PATHS[3] = {"out/DONORS.ANS", "out/DONORS.ASC", "out/DONORS.RIP"};

// A configuration as its lines, with the line of each of its 48 values
// (index 0 is value 1) and the line end it is written with.
struct SlipBase {
  std::string name;
  std::vector<std::string> lines;
  std::string line_end = "\n";
  // A number line a sysop might add: a key, a colour, an attribute.
  std::string new_number;

  int line_of(int value) const {
    int seen = 0;
    for (size_t i = 0; i < lines.size(); i++) {
      if (!lines[i].empty() && lines[i][0] == ';') continue;
      if (++seen == value) return static_cast<int>(i);
    }
    return -1;
  }
  std::string text() const { return join(lines, line_end); }
};

std::vector<std::string> example_lines() { return split_lines(example_config()); }

// The example's values alone, with a comment only between the sections.
std::vector<std::string> commented_between_sections() {
  std::vector<std::string> values;
  for (const std::string& line : example_lines()) {
    if (line.empty() || line[0] != ';') values.push_back(line);
  }
  values.insert(values.begin() + 46, "; header and trailer");
  values.insert(values.begin() + 16, "; colours");
  values.insert(values.begin(), "; texts, files and keys");
  return values;
}

// Other keys (one of them the example's 10, which excludes most callers)
// and another colour scheme, where attribute 0 and background 40 are rare.
std::vector<std::string> other_keys_and_colours() {
  std::vector<std::string> lines = {"; another board", "Patrons of the Night", "Kind Callers",
                                    "out/CALLERS.DAT", "out/DONORS.ANS",       "out/DONORS.ASC",
                                    "out/DONORS.RIP"};
  for (const char* key : {"20", "-3", "4000", "255", "7", "99", "32767", "12", "0", "1"}) {
    lines.push_back(key);
  }
  for (const char* colour :
       {"41", "46", "1",  "31", "1",  "34", "0",  "37", "1",  "30", "0",  "35", "1",  "36", "1",
        "32", "0",  "33", "1",  "31", "1",  "34", "0",  "36", "1",  "35", "1",  "32", "0",  "37"}) {
    lines.push_back(colour);
  }
  lines.push_back("Listed with thanks, in the order they first called");
  lines.push_back("See you on the board!");
  return lines;
}

std::vector<SlipBase> slip_bases() {
  return {
      {"the example board", example_lines(), "\n", "255"},
      {"comments only between the sections", commented_between_sections(), "\n", "1"},
      {"CR LF line ends", example_lines(), "\r\n", "36"},
      {"other keys and colours", other_keys_and_colours(), "\n", "44"},
  };
}

// The board's files before a run: its user file, its configuration and
// old bulletins that no run writes.
struct BoardFiles {
  std::string users;
  std::string config;
};

void lay_out(const RunDirectory& directory, const BoardFiles& files) {
  directory.make_directory("out");
  directory.write("out/CALLERS.DAT", files.users);
  directory.write("KELDARAN.CFG", files.config);
  for (int i = 0; i < 3; i++) directory.write(BULLETIN_PATHS[i], OLD_BULLETINS[i]);
}

// Every regular file under the run directory with its bytes.
std::map<std::string, std::string> files_of(const RunDirectory& directory) {
  std::map<std::string, std::string> files;
  for (const std::string& entry : directory.entries()) {
    struct stat info;
    if (lstat(directory.at(entry).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      files[entry] = directory.read(entry);
    }
  }
  return files;
}

struct Outcome {
  int status = -1;
  std::string error;
  std::string bulletins[3];
  bool untouched = false;  // every file as it was before the run
};

Outcome run_board(const BoardFiles& files, bool force) {
  RunDirectory directory;
  lay_out(directory, files);
  std::map<std::string, std::string> before = files_of(directory);
  RunOptions options;
  options.arguments = {"--quiet", "KELDARAN.CFG"};
  if (force) options.arguments.insert(options.arguments.begin(), "--force");
  RunResult result = run_program(directory, options);
  Outcome outcome;
  outcome.status = result.exited ? result.status : -1;
  outcome.error = result.errors;
  for (int i = 0; i < 3; i++) outcome.bulletins[i] = directory.read(BULLETIN_PATHS[i]);
  outcome.untouched = files_of(directory) == before;
  return outcome;
}

// Standard error less the summary line of a run that published.
std::string warnings_of(const std::string& error) {
  std::string kept;
  for (const std::string& line : split_lines(error)) {
    if (line.empty() || line.find(" users read, ") != std::string::npos) continue;
    kept += line + "\n";
  }
  return kept;
}

bool same_bulletins(const Outcome& a, const Outcome& b) {
  for (int i = 0; i < 3; i++) {
    if (a.bulletins[i] != b.bulletins[i]) return false;
  }
  return true;
}

// Runs |count| jobs on a few threads: each run takes some milliseconds,
// and the table has hundreds.
template <typename Job>
void run_in_threads(size_t count, Job job) {
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&]() {
      for (size_t i = next++; i < count; i = next++) job(i);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

std::string users_of_example_board() {
  RunDirectory directory;
  if (!make_example_board(directory, example_config())) return "";
  return directory.read("out/CALLERS.DAT");
}

enum class Slip { DELETED, DOUBLED, BLANK_BEFORE, NUMBER_BEFORE };
const char* const SLIP_NAMES[] = {"deleted", "doubled", "a blank line before it",
                                  "a new number line before it"};

TEST(ConfigSlipsTest, EverySlipIsRefusedOrChangesNothing) {
  const std::string users = users_of_example_board();
  ASSERT_FALSE(users.empty());
  const std::vector<SlipBase> bases = slip_bases();

  struct Row {
    std::string shows;
    BoardFiles files;
    int base;
    int value;
  };
  std::vector<Row> rows;
  for (size_t b = 0; b < bases.size(); b++) {
    const SlipBase& base = bases[b];
    for (int value = 1; value <= 48; value++) {
      for (Slip slip : {Slip::DELETED, Slip::DOUBLED, Slip::BLANK_BEFORE, Slip::NUMBER_BEFORE}) {
        SlipBase slipped = base;
        int line = base.line_of(value);
        std::vector<std::string>& lines = slipped.lines;
        switch (slip) {
          case Slip::DELETED:
            lines.erase(lines.begin() + line);
            break;
          case Slip::DOUBLED:
            lines.insert(lines.begin() + line, lines[line]);
            break;
          case Slip::BLANK_BEFORE:
            lines.insert(lines.begin() + line, "");
            break;
          case Slip::NUMBER_BEFORE:
            lines.insert(lines.begin() + line, base.new_number);
            break;
        }
        rows.push_back({base.name + ", value " + std::to_string(value) + " " +
                            SLIP_NAMES[static_cast<int>(slip)],
                        {users, slipped.text()},
                        static_cast<int>(b),
                        value});
      }
    }
  }

  std::vector<Outcome> base_outcomes;
  for (const SlipBase& base : bases) {
    base_outcomes.push_back(run_board({users, base.text()}, false));
    const Outcome& outcome = base_outcomes.back();
    ASSERT_EQ(outcome.status, 0) << base.name << ": " << outcome.error;
    ASSERT_EQ(warnings_of(outcome.error), "") << base.name;
  }

  std::mutex lock;
  std::vector<std::string> failures;
  int refused = 0, identical = 0, warned = 0;
  run_in_threads(rows.size(), [&](size_t i) {
    const Row& row = rows[i];
    Outcome outcome = run_board(row.files, false);
    const Outcome& base = base_outcomes[row.base];
    std::string failure;
    const char* kind = nullptr;
    bool header_or_trailer = row.value >= 47;
    bool warns_of_them = outcome.error.find("value 47 (header)") != std::string::npos ||
                         outcome.error.find("value 48 (trailer)") != std::string::npos;
    if (outcome.status == 1 && outcome.untouched &&
        outcome.error.find("refused to publish: ") != std::string::npos &&
        outcome.error.find("--force publishes") != std::string::npos) {
      kind = "refused";
    } else if (outcome.status == 0 && same_bulletins(outcome, base)) {
      kind = "identical";
    } else if (outcome.status == 0 && header_or_trailer && warns_of_them) {
      kind = "warned";
    } else {
      failure = row.shows + ": status " + std::to_string(outcome.status) +
                (outcome.untouched ? ", nothing touched" : ", files changed") +
                ", standard error:\n" + outcome.error;
    }
    std::lock_guard<std::mutex> guard(lock);
    if (kind == nullptr) {
      failures.push_back(failure);
    } else if (kind[0] == 'r') {
      refused++;
    } else if (kind[0] == 'i') {
      identical++;
    } else {
      warned++;
    }
  });
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
  EXPECT_EQ(refused + identical + warned + static_cast<int>(failures.size()),
            static_cast<int>(rows.size()));
  printf("%zu slips: %d refused, %d identical, %d warned, %zu published wrong\n", rows.size(),
         refused, identical, warned, failures.size());
}

// A sound edit's change to the example board's lines.
struct SoundEdit {
  const char* shows;
  std::function<void(SlipBase*)> edit;
  // A line of standard error that the run without --force must hold;
  // empty for none.
  std::string warns;
  // Refused without --force, published with it.
  bool refused = false;
};

TEST(ConfigSlipsTest, SoundEditsArePublishedAsForceDoes) {
  const std::string users = users_of_example_board();
  ASSERT_FALSE(users.empty());
  // Lines of examples/KELDARAN.CFG, counted from 0: 12 and 13 the ANSI and
  // ASCII bulletins, 17 to 26 the exclusion keys, 30 and 31 the
  // backgrounds, 33 and 34 the first pair, 76 the trailer.
  const SoundEdit edits[] = {
      {"two exclusion keys swapped", [](SlipBase* b) { std::swap(b->lines[17], b->lines[18]); },
       ""},
      {"two colours of one kind swapped",
       [](SlipBase* b) { std::swap(b->lines[34], b->lines[37]); }, ""},
      {"a pair's attribute and foreground swapped",
       [](SlipBase* b) { std::swap(b->lines[33], b->lines[34]); },
       "keldaran: KELDARAN.CFG:34: value 19 (colour 2: outer frame, top and left edges, "
       "attribute) 36 is not an attribute (0 or 1)"},
      {"a background and an attribute swapped",
       [](SlipBase* b) { std::swap(b->lines[31], b->lines[33]); },
       "keldaran: KELDARAN.CFG:32: value 18 (colour 1: frame background) 1 is not a background "
       "(40 to 47)"},
      {"a blank exclusion key, read as 0", [](SlipBase* b) { b->lines[22] = ""; },
       "keldaran: KELDARAN.CFG:23: value 12 (exclusion key 6) is empty; read as 0, which "
       "excludes every user whose key is 0 (keldaran --list shows whom)"},
      {"comments after value 48",
       [](SlipBase* b) {
         b->lines.insert(b->lines.end(), {"; end of the file", ";"});
       },
       ""},
      {"blank lines after value 48",
       [](SlipBase* b) {
         b->lines.insert(b->lines.end(), {"", "   ", ""});
       },
       ""},
      {"a Ctrl-Z after value 48, and more after it",
       [](SlipBase* b) {
         b->lines.push_back(
             "\x1A"
             "255\nout/DONORS.ANS");
       },
       ""},
      {"CR LF line ends", [](SlipBase* b) { b->line_end = "\r\n"; }, ""},
      {"the ANSI and ASCII paths swapped",
       [](SlipBase* b) { std::swap(b->lines[12], b->lines[13]); },
       "keldaran: KELDARAN.CFG:13: refused to publish: value 4 (ANSI bulletin) "
       "\"out/DONORS.ASC\" and value 5 (ASCII bulletin) \"out/DONORS.ANS\" look swapped",
       true},
  };
  for (const SoundEdit& edit : edits) {
    SCOPED_TRACE(edit.shows);
    SlipBase base{"example", example_lines(), "\n", ""};
    edit.edit(&base);
    BoardFiles files{users, base.text()};
    Outcome forced = run_board(files, true);
    Outcome run = run_board(files, false);
    EXPECT_EQ(forced.status, 0) << forced.error;
    EXPECT_FALSE(forced.untouched);
    if (edit.refused) {
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(run.untouched);
    } else {
      EXPECT_EQ(run.status, 0) << run.error;
      EXPECT_TRUE(same_bulletins(run, forced));
    }
    if (edit.warns.empty()) {
      EXPECT_EQ(warnings_of(run.error), "");
    } else {
      EXPECT_NE(run.error.find(edit.warns), std::string::npos) << run.error;
    }
  }
}

}  // namespace
}  // namespace run_harness
