// The boards the whole-program tests run on, and what a run shows of them:
// user records and user files, configurations, the old bulletins a run
// must replace or keep, and the console rows of its lines. Expected bytes
// here are written out by hand, never taken from the program.
#ifndef KELDARAN_TESTING_BOARDS_H_
#define KELDARAN_TESTING_BOARDS_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/program_run.h"

namespace run_harness {

// The source tree, for the example board, the manual and the fixtures.
inline const std::string SOURCE_DIR = KELDARAN_SOURCE_DIR;
// The bytes of |path| under SOURCE_DIR; empty when it cannot be read.
std::string read_source(const std::string& path);

// -- Users ---------------------------------------------------------------

// One 315-byte user record: the name's length in byte 0, the name from
// byte 1, exclude_key (int16) at 114 and donor_value (int32) at 152, both
// little-endian; every other byte zero.
std::string user_record(const std::string& name, int16_t exclude_key, int32_t donor_value);
// ANN and CAROLINE, who are listed, and BOB, keyed 1 and so excluded by a
// TestConfig: 3 records, 2 donators.
std::string three_users();
// |count| donators, every one listed, named USER000001 and so on from
// |first|.
std::string many_donators(int count, int first = 1);
// Writes the user file |output| (relative to work()) with the generator,
// from |list| (name|key|value lines), |repeat| times over. False, with a
// failure added to the test, when the generator fails.
bool make_user_file(const RunDirectory& directory, const std::string& output,
                    const std::string& list, int repeat = 1);

// -- Configurations --------------------------------------------------------

// The 48 values of a configuration file. The defaults ask for all three
// bulletins beside the user file; exclusion keys 1 and 255, so users keyed
// 0 are listed.
struct TestConfig {
  std::string title = "Friends Of The Board";
  std::string footer_label = "Callers Have Donated";
  std::string user_file = "USERS.DAT";
  std::string ansi_path = "DONORS.ANS";
  std::string ascii_path = "DONORS.ASC";
  std::string rip_path = "DONORS.RIP";
  std::array<int, 10> exclusion_keys = {1, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  // The margin and frame backgrounds, then fourteen attribute and
  // foreground pairs.
  std::array<int, 30> colours = {40, 44, 1,  36, 0,  36, 1,  33, 0,  33, 1,  32, 0,  32, 1,
                                 32, 0,  32, 1,  35, 0,  35, 1,  37, 1,  33, 1,  33, 1,  37};
  std::string header_text = "Our thanks to:";
  std::string trailer_text = "none";

  // The file: a comment on line 1, the title on line 2, the user file on
  // line 4 and the bulletins on lines 5 to 7, one value to a line after.
  std::string text() const;
};

// The example board's configuration, examples/KELDARAN.CFG: it reads
// out/CALLERS.DAT and writes its bulletins into out/.
std::string example_config();
// The example board before its first night: |config| as KELDARAN.CFG and
// the user file made from examples/callers.txt in out/.
bool make_example_board(const RunDirectory& directory, const std::string& config);

// -- Bulletins -----------------------------------------------------------

// The bulletins a TestConfig names, in the order a run writes them.
inline const char* const BULLETINS[3] = {"DONORS.ANS", "DONORS.ASC", "DONORS.RIP"};
// Bulletins of an earlier run, in the same order, that a failed run must
// leave as they are.
inline const std::string OLD_BULLETINS[3] = {"old ANSI bulletin\r\n\x1B[0m\r\n",
                                             "old ASCII bulletin\r\n", "!|*old RIP bulletin\r\n"};
// What every new bulletin of a TestConfig starts with: its header and the
// header's line end, stored as CR LF.
inline const std::string NEW_START = "Our thanks to:\r\n";

void write_old_bulletins(const RunDirectory& directory);
// Takes the lock file of work() as a run under way holds it, with the
// process id 31337 written in it: the open descriptor, which lets go when
// it is closed, or -1 with a failure added to the test.
int hold_run_lock(const RunDirectory& directory);
// The donator count that the ASCII bulletin's footer shows, found as the
// number before " <footer_label>"; -1 when there is none.
long footer_count(const std::string& ascii_bulletin,
                  const std::string& footer_label = "Callers Have Donated");

// A board in a fresh directory: the user file, the configuration and the
// three old bulletins, in the places |config| names, and the options of
// its run (the configuration named on the command line).
struct Board {
  RunDirectory dir;
  TestConfig config;
  RunOptions options;

  Board() { options.arguments = {"KELDARAN.CFG"}; }

  // Bulletin |i| as the configuration names it, relative to work().
  std::string bulletin(int i) const;
  // The user file and KELDARAN.CFG.
  void write_inputs(const std::string& users = three_users()) const;
  // The inputs, and an old bulletin at each bulletin path whose directory
  // exists.
  void write(const std::string& users = three_users()) const;
  bool is_old(int i) const;
  // The new bulletin, and for the ASCII one with |count| donators.
  bool is_new(int i, long count = 2) const;
  void expect_all_old() const;
  void expect_all_new(long count = 2) const;
  void expect_no_temporaries() const;
  RunResult run() const { return run_program(dir, options); }
};

// -- What the console shows ------------------------------------------------

// The console row of a failure line: it starts at column 40 - L / 2, or
// column 1 when that falls below 1, where L is its visible length.
std::string failure_row(const std::string& visible_message);
std::string open_failure(const std::string& path, const std::string& kind);
std::string write_failure(const std::string& path);
// Row 13 at the end of a run that read |records| records.
std::string progress_row(long records);

// -- Text ------------------------------------------------------------------

// |text| with each "{work}" replaced by |work|.
std::string with_work(std::string text, const std::string& work);
// Splits |text| at |line_end|; a last piece without one is kept too.
std::vector<std::string> split_lines(const std::string& text, const std::string& line_end = "\n");
// Each line followed by |line_end|.
std::string join(const std::vector<std::string>& lines, const std::string& line_end);

}  // namespace run_harness

#endif  // KELDARAN_TESTING_BOARDS_H_
