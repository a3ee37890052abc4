/*
 * Builds the input of a whole-program run in its directory and judges what the run left there.
 * Users and a configuration are turned into bytes and written beside old bulletins with known
 * contents; after the run, each bulletin is compared with those contents or checked for the new
 * header. Call the write functions before the run and the checks after it. The remaining helpers
 * spell out expected console rows and take text apart or put it together.
 */
#include "testing/boards.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/user_record_bytes.h"

namespace run_harness {

std::string read_source(const std::string& path) {
  std::ifstream in(SOURCE_DIR + "/" + path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string user_record(const std::string& name, int16_t exclude_key, int32_t donor_value) {
  return user_record_bytes(name, exclude_key, donor_value);
}

std::string three_users() {
  return user_record("ANN", 0, 5) + user_record("BOB", 1, 5) + user_record("CAROLINE", 0, 10);
}

std::string many_donators(int count, int first) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(count) * 315);
  char name[32];
  for (int i = 0; i < count; i++) {
    // Six digits at least: |first| 1 gives USER000001. Key 0 is not among a default TestConfig's
    // exclusion keys, and the value 1 is just above 0.
    snprintf(name, sizeof name, "USER%06d", first + i);
    bytes += user_record(name, 0, 1);
  }
  return bytes;
}

// The list must be written before the generator runs, since its name is passed as an argument. A
// failure is added without ending the test, so callers should look at the result.
bool make_user_file(const RunDirectory& directory, const std::string& output,
                    const std::string& list, int repeat) {
  // The list stays beside the run's directory, out of its entries.
  const std::string list_name = "../" + output.substr(output.find_last_of('/') + 1) + ".list";
  directory.write(list_name, list);
  RunOptions options;
  options.program = MAKE_USER_FILE_BINARY;
  options.arguments = {"--force", "--repeat", std::to_string(repeat), list_name, output};
  RunResult made = run_program(directory, options);
  if (made.exited && made.status == 0) return true;
  ADD_FAILURE() << "the generator could not make " << output << ": " << made.describe() << "\n"
                << made.errors;
  return false;
}

std::string TestConfig::text() const {
  std::string text = "; written by the whole-program tests\n";
  for (const std::string* value :
       {&title, &footer_label, &user_file, &ansi_path, &ascii_path, &rip_path}) {
    text += *value + "\n";
  }
  for (int key : exclusion_keys) text += std::to_string(key) + "\n";
  text += "; colours\n";
  for (int colour : colours) text += std::to_string(colour) + "\n";
  text += header_text + "\n";
  text += trailer_text + "\n";
  return text;
}

std::string example_config() { return read_source("examples/KELDARAN.CFG"); }

bool make_example_board(const RunDirectory& directory, const std::string& config) {
  directory.make_directory("out");
  directory.write("KELDARAN.CFG", config);
  return make_user_file(directory, "out/CALLERS.DAT", read_source("examples/callers.txt"));
}

// The caller owns the descriptor and must keep it open for as long as the lock is to be held.
// flock waits here if another open descriptor already holds the lock.
int hold_run_lock(const RunDirectory& directory) {
  int held = open(directory.at(".keldaran.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (held < 0 || flock(held, LOCK_EX) != 0 || write(held, "31337\n", 6) != 6) {
    ADD_FAILURE() << "cannot hold the lock file in " << directory.work();
    if (held >= 0) close(held);
    return -1;
  }
  return held;
}

void write_old_bulletins(const RunDirectory& directory) {
  for (int i = 0; i < 3; i++) directory.write(BULLETINS[i], OLD_BULLETINS[i]);
}

// Searches from the end, so an earlier mention of the label does not count. In "12 Callers Have
// Donated", |at| is the space after 12 and |start| moves back two digits, giving 12.
long footer_count(const std::string& ascii_bulletin, const std::string& footer_label) {
  size_t at = ascii_bulletin.rfind(" " + footer_label);
  if (at == std::string::npos) return -1;
  size_t start = at;
  while (start > 0 && isdigit(static_cast<unsigned char>(ascii_bulletin[start - 1]))) start--;
  if (start == at) return -1;
  return strtol(ascii_bulletin.substr(start, at - start).c_str(), nullptr, 10);
}

std::string Board::bulletin(int i) const {
  return i == 0 ? config.ansi_path : i == 1 ? config.ascii_path : config.rip_path;
}

void Board::write_inputs(const std::string& users) const {
  dir.write("USERS.DAT", users);
  dir.write("KELDARAN.CFG", config.text());
}

void Board::write(const std::string& users) const {
  write_inputs(users);
  for (int i = 0; i < 3; i++) {
    const std::string path = bulletin(i);
    size_t slash = path.find_last_of('/');
    // A path without a slash lies in the run's directory itself. For one such as "out/DONORS.ANS",
    // "out" must exist already; otherwise no old bulletin is written there.
    if (slash == std::string::npos || dir.exists(path.substr(0, slash))) {
      dir.write(path, OLD_BULLETINS[i]);
    }
  }
}

bool Board::is_old(int i) const { return dir.read(bulletin(i)) == OLD_BULLETINS[i]; }

bool Board::is_new(int i, long count) const {
  std::string bytes = dir.read(bulletin(i));
  // rfind with position 0 matches only at the very start, so this is a prefix test.
  if (bytes.rfind(NEW_START, 0) != 0) return false;
  // Only bulletin 1, the ASCII one, has its count checked; for the other two |count| is ignored.
  return i != 1 || footer_count(bytes, config.footer_label) == count;
}

void Board::expect_all_old() const {
  for (int i = 0; i < 3; i++) EXPECT_TRUE(is_old(i)) << bulletin(i);
}

void Board::expect_all_new(long count) const {
  for (int i = 0; i < 3; i++) EXPECT_TRUE(is_new(i, count)) << bulletin(i);
}

void Board::expect_no_temporaries() const {
  EXPECT_EQ(dir.temporaries(), std::vector<std::string>{});
}

std::string failure_row(const std::string& visible_message) {
  // A 46-character message gives 40 - 23 = 17, so 16 spaces come before it. At 78 characters or
  // more the column would be 1 or less, and no spaces are added.
  int column = 40 - static_cast<int>(visible_message.size()) / 2;
  if (column < 1) column = 1;
  return std::string(column - 1, ' ') + visible_message;
}

std::string open_failure(const std::string& path, const std::string& kind) {
  return failure_row("Error Opening " + path + " file for " + kind + " ...... Aborting!");
}

std::string write_failure(const std::string& path) {
  return failure_row("Error Writing " + path + " file ...... Aborting!");
}

std::string progress_row(long records) {
  if (records == 0) return "    Checking User";
  return "    Checking User " + std::to_string(records) + " to find the best type of users!!!!";
}

std::string with_work(std::string text, const std::string& work) {
  for (size_t at = text.find("{work}"); at != std::string::npos; at = text.find("{work}", at)) {
    text.replace(at, 6, work);
  }
  return text;
}

std::vector<std::string> split_lines(const std::string& text, const std::string& line_end) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(line_end, start);
    // A last piece without a line end runs to the end of the text. Text that ends in |line_end|
    // yields no empty line after it, but an empty line in the middle is kept.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + line_end.size();
  }
  return lines;
}

std::string join(const std::vector<std::string>& lines, const std::string& line_end) {
  std::string text;
  for (const std::string& line : lines) text += line + line_end;
  return text;
}

}  // namespace run_harness
