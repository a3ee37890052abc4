// The mistakes a sysop makes in a configuration file, each made once in the
// example board after a night that went well, and run as the nightly script
// runs it: the bulletins' bytes and the exit status stay exactly what they
// were before the program learnt to warn, and standard error carries the
// line that points at the mistake.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/boards.h"

namespace run_harness {
namespace {

// A file's size and FNV-1a hash: enough to tell its bytes from any others.
std::string digest(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  char text[48];
  snprintf(text, sizeof text, "%zu:%016" PRIx64, bytes.size(), hash);
  return text;
}

// The example board in a run directory: its configuration as lines, which
// a case changes before they are written, and its files.
struct ExampleBoard {
  const RunDirectory& directory;
  std::vector<std::string> config;
  bool unprivileged = false;

  void delete_line(int line) { config.erase(config.begin() + (line - 1)); }
  void insert_line(int line, const std::string& text) {
    config.insert(config.begin() + (line - 1), text);
  }
  void set_line(int line, const std::string& text) { config[line - 1] = text; }
};

struct MistakeCase {
  const char* what;
  std::function<void(ExampleBoard*)> make;
  int status;
  // A line of standard error that starts with |message| ("{work}" is the
  // run directory) and holds |detail|.
  std::string message;
  std::string detail;
  // The files the run writes, with their digests as the program wrote them
  // before it warned of anything; every other file must stay as it was.
  std::map<std::string, std::string> written;
};

// Everything under the run directory, by path, as digests.
std::map<std::string, std::string> snapshot(const RunDirectory& directory) {
  std::map<std::string, std::string> files;
  for (const std::string& entry : directory.entries()) {
    struct stat info;
    if (lstat(directory.at(entry).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      files[entry] = digest(directory.read(entry));
    } else {
      files[entry] = "directory";
    }
  }
  return files;
}

TEST(ConfigMistakesTest, EachMistakeKeepsTheBytesAndIsToldWithItsLine) {
  // Lines of examples/KELDARAN.CFG: 8 title, 11 user file, 13 to 15 the
  // bulletins, 18 to 27 the exclusion keys, 31 and 32 the backgrounds, 34
  // and 35 the first pair, 76 and 77 the header and the trailer.
  const MistakeCase cases[] = {
      {"a line deleted in section 1 (the title): refused",
       [](ExampleBoard* board) { board->delete_line(8); },
       1,
       "keldaran: KELDARAN.CFG:8: refused to publish: the values look moved up one place from "
       "somewhere between value 1 (line 8) and value 2 (line 10) on",
       "",
       {}},
      {"a line deleted in section 2 (an attribute): refused",
       [](ExampleBoard* board) { board->delete_line(34); },
       1,
       "keldaran: KELDARAN.CFG:34: refused to publish: the values look moved up one place from "
       "value 19 (line 34) on",
       "",
       {}},
      {"a line deleted in section 3 (the trailer): refused",
       [](ExampleBoard* board) { board->delete_line(77); },
       1,
       "keldaran: KELDARAN.CFG:76: refused to publish: the file ends after 47 of the 48 values",
       "",
       {}},
      {"a line added (an eleventh exclusion key)",
       [](ExampleBoard* board) { board->insert_line(28, "255"); },
       0,
       "keldaran: KELDARAN.CFG:78: the line holds a value after value 48, which is never read "
       "(have lines been added?)",
       "",
       {{"out/DONORS.ANS", "3328:bfb1c7eaa3259bac"},
        {"out/DONORS.ASC", "1466:7c61e671d2abaeba"},
        {"out/DONORS.RIP", "2134:885a4407288f5f91"}}},
      {"4l for an exclusion key: read as 4, and the sysop is listed",
       [](ExampleBoard* board) { board->set_line(18, "4l"); },
       0,
       "keldaran: KELDARAN.CFG:18: value 7 (exclusion key 1) \"4l\" has other characters after "
       "its digits; read as 4",
       "",
       {{"out/DONORS.ANS", "3290:3f441b4d888d7ca0"},
        {"out/DONORS.ASC", "1462:c099d4819469619f"},
        {"out/DONORS.RIP", "2210:ec41d9a8d4afa507"}}},
      {"3y for a foreground: read as 3",
       [](ExampleBoard* board) { board->set_line(35, "3y"); },
       0,
       "keldaran: KELDARAN.CFG:35: value 20 (colour 3: outer frame, top and left edges, "
       "foreground) \"3y\" has other characters after its digits; read as 3",
       "",
       {{"out/DONORS.ANS", "3262:ad3ccc703b67a33c"}, {"out/DONORS.RIP", "2130:849a3d92933b6a60"}}},
      {"a byte-order mark: the first comment becomes the title, and the values move down",
       [](ExampleBoard* board) { board->config[0] = "\xEF\xBB\xBF" + board->config[0]; },
       1,
       "keldaran: KELDARAN.CFG:1: the file starts with a UTF-8 byte-order mark, so its first "
       "line is no comment but value 1 (title)",
       "",
       {}},
      {"a colour of 99",
       [](ExampleBoard* board) { board->set_line(31, "99"); },
       0,
       "keldaran: KELDARAN.CFG:31: value 17 (colour 0: margin background) 99 is not a "
       "background (40 to 47)",
       "",
       {{"out/DONORS.ANS", "3280:9c98c4eeb7e96cda"}}},
      {"two bulletins on one path",
       [](ExampleBoard* board) { board->set_line(15, "out/DONORS.ASC"); },
       0,
       "keldaran: KELDARAN.CFG:15: value 6 (RIP bulletin) \"out/DONORS.ASC\" is the same file as "
       "value 5 (ASCII bulletin) on line 14",
       "",
       {{"out/DONORS.ASC", "2130:ca522895ba5742ee"}}},
      {"a bulletin on the user file: refused",
       [](ExampleBoard* board) { board->set_line(15, "./out/CALLERS.DAT"); },
       1,
       "keldaran: KELDARAN.CFG:15: refused to write the RIP bulletin \"./out/CALLERS.DAT\" "
       "(relative to {work}): ",
       "it is the user file",
       {}},
      {"a missing user file",
       [](ExampleBoard* board) { remove(board->directory.at("out/CALLERS.DAT").c_str()); },
       1,
       "keldaran: KELDARAN.CFG:11: cannot open the user file \"out/CALLERS.DAT\" (relative to "
       "{work}): ",
       "No such file or directory",
       {}},
      {"a bulletin's directory missing",
       [](ExampleBoard* board) { board->set_line(13, "gone/DONORS.ANS"); },
       1,
       "keldaran: KELDARAN.CFG:13: cannot open the ANSI bulletin \"gone/DONORS.ANS\" (relative "
       "to {work}): ",
       "the directory {work}/gone does not exist",
       {}},
      {"a directory as a bulletin",
       [](ExampleBoard* board) { board->set_line(15, "out"); },
       1,
       "keldaran: KELDARAN.CFG:15: cannot open the RIP bulletin \"out\" (relative to {work}): ",
       "Is a directory",
       {}},
      {"a user file another user may not read",
       [](ExampleBoard* board) {
         chmod(board->directory.at("out/CALLERS.DAT").c_str(), 0);
         board->unprivileged = true;
       },
       1,
       "keldaran: KELDARAN.CFG:11: cannot open the user file \"out/CALLERS.DAT\" (relative to "
       "{work}): ",
       "Permission denied; this user may not read the file",
       {}},
      {"a read-only old bulletin, for another user",
       [](ExampleBoard* board) {
         chmod(board->directory.at("out/DONORS.ASC").c_str(), 0444);
         board->unprivileged = true;
       },
       1,
       "keldaran: KELDARAN.CFG:14: cannot open the ASCII bulletin \"out/DONORS.ASC\" (relative "
       "to {work}): ",
       "the file is read-only",
       {}},
      {"a new bulletin in a directory another user may not write",
       [](ExampleBoard* board) {
         remove(board->directory.at("out/DONORS.ANS").c_str());
         chmod(board->directory.at("out").c_str(), 0555);
         board->unprivileged = true;
       },
       1,
       "keldaran: KELDARAN.CFG:13: cannot open the ANSI bulletin \"out/DONORS.ANS\" (relative "
       "to {work}): ",
       "this user may not make files in the directory {work}/out",
       {}},
  };
  const std::string config = example_config();
  for (const MistakeCase& c : cases) {
    SCOPED_TRACE(c.what);
    RunDirectory directory;
    ASSERT_TRUE(make_example_board(directory, config));
    RunOptions options;
    options.arguments = {"KELDARAN.CFG"};
    // The night before, which went well.
    ASSERT_EQ(run_program(directory, options).status, 0);

    ExampleBoard board{directory, split_lines(config)};
    c.make(&board);
    directory.write("KELDARAN.CFG", join(board.config, "\n"));
    if (board.unprivileged) {
      if (!can_run_unprivileged()) continue;
      if (running_as_root()) directory.hand_to_unprivileged_user();
      options.unprivileged = true;
    }
    std::map<std::string, std::string> before = snapshot(directory);

    RunResult result = run_program(directory, options);

    ASSERT_TRUE(result.exited) << result.describe();
    EXPECT_EQ(result.status, c.status);
    std::string message = with_work(c.message, directory.work());
    std::string detail = with_work(c.detail, directory.work());
    bool told = false;
    for (const std::string& line : result.error_lines()) {
      if (line.rfind(message, 0) == 0 && line.find(detail, message.size()) != std::string::npos) {
        told = true;
      }
    }
    EXPECT_TRUE(told) << "no line starting \"" << message << "\" and holding \"" << detail
                      << "\" in:\n"
                      << result.errors;
    // The bulletins the run wrote, and nothing else changed.
    std::map<std::string, std::string> expected = before;
    for (const auto& [name, file_digest] : c.written) expected[name] = file_digest;
    std::map<std::string, std::string> after = snapshot(directory);
    for (const auto& [name, file_digest] : after) {
      EXPECT_EQ(file_digest, expected[name]) << name;
    }
    EXPECT_EQ(after.size(), expected.size());
  }
}

}  // namespace
}  // namespace run_harness
