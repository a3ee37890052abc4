// The mistakes a sysop makes in a configuration file, each made once in the
// example board after a night that went well, and run as the nightly script
// runs it. A file whose values have plainly moved is refused and changes
// nothing; forced, or where nothing has moved, the bulletins' bytes and the
// exit status stay exactly what they were before the program learnt to warn
// or refuse, and standard error carries the lines that point at the
// mistake.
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
  // The starting value and the multiplier below are the standard ones for 64-bit FNV-1a. Changing
  // either would invalidate every digest in the tables of this file.
  uint64_t hash = 14695981039346656037ull;
  // The bytes are taken as unsigned: where char is signed, a byte such as 0xE9 would otherwise be
  // widened to 0xFFFFFFFFFFFFFFE9 and flip the upper bits of the hash as well.
  for (unsigned char byte : bytes) {
    // The exclusive-or comes before the multiplication; that order is what makes it FNV-1a and not
    // FNV-1, whose hashes differ.
    hash ^= byte;
    // Unsigned arithmetic wraps at 2^64, which the hash relies on.
    hash *= 1099511628211ull;
  }
  // Room enough: a 64-bit size has at most 20 digits, and the colon, 16 hexadecimal digits and the
  // closing NUL bring that to 38 characters.
  char text[48];
  // The hash is padded with zeros to 16 digits, so a small one keeps its width, as in
  // "3226:06b0ca1aaa10bdc4" below. For no bytes at all the loop does nothing and the text is
  // "0:cbf29ce484222325".
  snprintf(text, sizeof text, "%zu:%016" PRIx64, bytes.size(), hash);
  return text;
}

// The example board in a run directory: its configuration as lines, which
// a case changes before they are written, and its files.
struct ExampleBoard {
  // A reference, so the directory must outlive the board. Cases use it to delete, rename, rewrite
  // or protect files at once, whereas their changes to the configuration wait until the test
  // writes it.
  const RunDirectory& directory;
  std::vector<std::string> config;
  // Set by the cases that depend on file permissions. The first test acts on it; no case of the
  // second test sets it.
  bool unprivileged = false;

  void delete_line(int line) { config.erase(config.begin() + (line - 1)); }
  void insert_line(int line, const std::string& text) {
    config.insert(config.begin() + (line - 1), text);
  }
  // Nothing moves here: later lines keep their numbers, so a message can be matched to the
  // example's own line. The line must exist.
  void set_line(int line, const std::string& text) { config[line - 1] = text; }
};

// One mistake and what an ordinary run makes of it. Of standard error one line is looked for and
// further ones are allowed; the second test, with ForcedMistake, compares the whole of it.
struct MistakeCase {
  const char* what;
  // Called once, after the good run and before the mistaken one. It gets a pointer because it
  // changes the board in place.
  std::function<void(ExampleBoard*)> make;
  // 0 where the program publishes in spite of the mistake, 1 where it refuses or fails; with 1,
  // the cases below expect no file to change.
  int status;
  // A line of standard error that starts with |message| ("{work}" is the
  // run directory) and holds |detail|.
  std::string message;
  // Sought after |message|, not directly behind it, so that a system error text may stand between
  // the two. An empty one is found in any line that starts with |message|, which leaves the
  // beginning as the whole test.
  std::string detail;
  // The files the run writes, with their digests as the program wrote them
  // before it warned of anything; every other file must stay as it was.
  std::map<std::string, std::string> written;
};

// Everything under the run directory, by path, as digests.
std::map<std::string, std::string> snapshot(const RunDirectory& directory) {
  // Keyed by path, so two snapshots can be compared name by name; a name in one and missing from
  // the other is a file made or removed in between.
  std::map<std::string, std::string> files;
  for (const std::string& entry : directory.entries()) {
    struct stat info;
    // lstat does not follow a symbolic link, so a link is not taken for the regular file it points
    // to.
    if (lstat(directory.at(entry).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      files[entry] = digest(directory.read(entry));
    } else {
      // The mark for whatever is not a regular file. It cannot be mistaken for a digest, since a
      // digest has a colon in it.
      files[entry] = "directory";
    }
  }
  return files;
}

// Every case starts with a good run, so that bulletins exist which a mistaken run could spoil.
// Then the mistake is made, a snapshot is taken and the program runs again. Three things are
// compared: the status, one line of standard error, and the digest of each file, where a file that
// |written| does not name must be as it was.
TEST(ConfigMistakesTest, EachMistakeKeepsTheBytesAndIsToldWithItsLine) {
  // Lines of examples/KELDARAN.CFG: 8 title, 11 user file, 13 to 15 the
  // bulletins, 18 to 27 the exclusion keys, 31 and 32 the backgrounds, 34
  // and 35 the first pair, 76 and 77 the header and the trailer.
  const MistakeCase cases[] = {
      {"a line added (an eleventh exclusion key): refused, where it once listed the last key's "
       "caller",
       [](ExampleBoard* board) { board->insert_line(28, "255"); },
       1,
       "keldaran: KELDARAN.CFG:18: refused to publish: the values look moved down one place from "
       "somewhere between value 7 (line 18) and value 17 (line 28) on, as if a line had been added "
       "there",
       "",
       {}},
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
         // Mode 0 takes reading away even from the file's owner, so the refusal does not depend on
         // whose file it is once the directory has been handed over.
         chmod(board->directory.at("out/CALLERS.DAT").c_str(), 0);
         // Root passes over permission bits and would read the file all the same, so this case
         // means something for an ordinary user alone.
         board->unprivileged = true;
       },
       1,
       "keldaran: KELDARAN.CFG:11: cannot open the user file \"out/CALLERS.DAT\" (relative to "
       "{work}): ",
       "Permission denied; this user may not read the file",
       {}},
      {"a read-only old bulletin, for another user",
       [](ExampleBoard* board) {
         // The bulletin of the good run becomes read-only while its directory stays as it was, so
         // it is the file's own mode that stands in the way.
         chmod(board->directory.at("out/DONORS.ASC").c_str(), 0444);
         // Needed for the same reason as above: to root the file would be as writable as before.
         board->unprivileged = true;
       },
       1,
       "keldaran: KELDARAN.CFG:14: cannot open the ASCII bulletin \"out/DONORS.ASC\" (relative "
       "to {work}): ",
       "the file is read-only",
       {}},
      {"a new bulletin in a directory another user may not write",
       [](ExampleBoard* board) {
         // This must come before the chmod below: removing a file takes write permission on its
         // directory, which an ordinary user running the tests would no longer have.
         remove(board->directory.at("out/DONORS.ANS").c_str());
         // The directory can still be listed and entered, but no file can be made in it. With the
         // old bulletin gone, the run has to make one and fails there.
         chmod(board->directory.at("out").c_str(), 0555);
         board->unprivileged = true;
       },
       1,
       "keldaran: KELDARAN.CFG:13: cannot open the ANSI bulletin \"out/DONORS.ANS\" (relative "
       "to {work}): ",
       "this user may not make files in the directory {work}/out",
       {}},
  };
  // Read once; each case works on its own copy, split into lines, so a mistake does not carry over
  // into the next case.
  const std::string config = example_config();
  for (const MistakeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, because the cases remove files, take permissions away and
    // publish other bulletins.
    RunDirectory directory;
    // The example as it stands goes in first; the mistaken configuration replaces it after the
    // good run.
    ASSERT_TRUE(make_example_board(directory, config));
    RunOptions options;
    options.arguments = {"KELDARAN.CFG"};
    // The night before, which went well.
    ASSERT_EQ(run_program(directory, options).status, 0);

    // The lines are those of the good configuration. Nothing that is done to them reaches the disk
    // until they are joined and written below.
    ExampleBoard board{directory, split_lines(config)};
    // Whatever a case does to files happens here, on a board that has already published once.
    c.make(&board);
    directory.write("KELDARAN.CFG", join(board.config, "\n"));
    if (board.unprivileged) {
      // Without a way to run as another user the case is left out, because its refusal would not
      // come about for root. This ends the case alone; the loop goes on with the next one.
      if (!can_run_unprivileged()) continue;
      // Under root the files made so far are root's, and the program would fail on those and not
      // on the one mode the case has changed. A test run by an ordinary user already owns them.
      if (running_as_root()) directory.hand_to_unprivileged_user();
      // The good run above was made without this; it affects the mistaken run.
      options.unprivileged = true;
    }
    // Taken last, after the mistake, the new configuration and the change of owner, so that what
    // the test itself did is not counted against the program. A user file the case has deleted,
    // for instance, is already absent from this snapshot.
    std::map<std::string, std::string> before = snapshot(directory);

    RunResult result = run_program(directory, options);

    // A program ended by a signal has no exit status, so there would be nothing to compare below.
    ASSERT_TRUE(result.exited) << result.describe();
    EXPECT_EQ(result.status, c.status);
    // The run directory differs from run to run, so the tables write "{work}" and the real path is
    // put in here before the search.
    std::string message = with_work(c.message, directory.work());
    std::string detail = with_work(c.detail, directory.work());
    bool told = false;
    for (const std::string& line : result.error_lines()) {
      // rfind with position 0 can match at the very start alone, which makes it a "starts with"
      // test. The detail is then sought from the end of the message on: for "out" as a bulletin,
      // the message ends in "{work}): " and "Is a directory" must come after that. Both must hold
      // in one and the same line.
      if (line.rfind(message, 0) == 0 && line.find(detail, message.size()) != std::string::npos) {
        told = true;
      }
    }
    // All of standard error is shown on failure, since the usual cause is a line that was
    // reworded.
    EXPECT_TRUE(told) << "no line starting \"" << message << "\" and holding \"" << detail
                      << "\" in:\n"
                      << result.errors;
    // The bulletins the run wrote, and nothing else changed.
    std::map<std::string, std::string> expected = before;
    // Files the run should write get their new digest, the rest keep the old one. With the RIP
    // path set to out/DONORS.ASC, just that file is named: the ANSI bulletin comes out with the
    // same bytes, and no value points to out/DONORS.RIP any longer.
    for (const auto& [name, file_digest] : c.written) expected[name] = file_digest;
    std::map<std::string, std::string> after = snapshot(directory);
    for (const auto& [name, file_digest] : after) {
      // For a file that nobody expected, operator[] adds an empty string, and no digest is empty,
      // so the comparison fails and names the file.
      EXPECT_EQ(file_digest, expected[name]) << name;
    }
    // This catches files that disappeared, which the loop over |after| does not visit. If one of
    // six were gone, |after| would hold five and |expected| still six. Files that appeared do not
    // upset the count, as the loop has added them to |expected|.
    EXPECT_EQ(after.size(), expected.size());
  }
}

// What one run of a mistaken configuration did.
struct Outcome {
  // The exit status as the program gave it; AS_RUN below puts -1 here, a value no program can exit
  // with.
  int status;
  // Standard output past the banner, its blank rows left out (the log's
  // failure or progress row; for --check its last line), and every line of
  // standard error; "{work}" is the run directory.
  std::vector<std::string> output;
  // In the order they were written. Vectors are compared whole, so a line that is missing, added
  // or moved makes the case fail.
  std::vector<std::string> errors;
  // The files the run changed, with their digests; every other file must
  // stay as it was.
  std::map<std::string, std::string> written;
};

// For --force on a file that is not refused: the same as without it.
const Outcome AS_RUN = {-1, {}, {}, {}};

// One mistake with three expectations: an ordinary run, a forced run and a check, each from the
// same files. Where --force makes no difference, |forced| is AS_RUN and the expectation of |run|
// is used a second time, so the two cannot drift apart.
struct ForcedMistake {
  const char* what;
  // Called once for all three runs. What it does to files is therefore part of the state the test
  // restores between them.
  std::function<void(ExampleBoard*)> make;
  Outcome run;
  Outcome forced;  // with --force
  Outcome check;   // --check, which never writes
};

// Turns a finished run into the form of the tables: |before| must be the snapshot taken just
// before the run, as whatever differs from it counts as written. |check| says which part of
// standard output to keep.
Outcome outcome_of(const RunResult& result, const std::map<std::string, std::string>& before,
                   const RunDirectory& directory, bool check) {
  Outcome outcome{result.status, {}, {}, {}};
  std::vector<std::string> output = split_lines(result.output);
  if (check) {
    // The report of --check is long and is compared in full elsewhere; its last line holds the
    // number of warnings, such as "8 warnings, on standard error", or "no warnings".
    if (!output.empty()) outcome.output.push_back(output.back());
  } else {
    // The banner's eight rows, which every run shows alike.
    for (size_t i = 8; i < output.size(); i++) {
      // Blank rows are dropped, so the tables do not depend on how far down the screen a message
      // stands. More than one row can remain: an empty user file leaves both "Refusing
      // out/CALLERS.DAT file" and "Checking User".
      if (!output[i].empty()) outcome.output.push_back(output[i]);
    }
  }
  // A copy of the line, because the path in it is replaced below.
  for (std::string line : result.error_lines()) {
    // The search starts anew after each replacement, so a path that appears twice in a line is
    // replaced twice. It comes to an end because "{work}" does not contain the directory's path.
    for (size_t at = line.find(directory.work()); at != std::string::npos;
         at = line.find(directory.work())) {
      line.replace(at, directory.work().size(), "{work}");
    }
    outcome.errors.push_back(line);
  }
  // The state after the run. Reading the digests again, and not trusting the summary on standard
  // error, is what shows that a refused run has touched nothing.
  for (const auto& [name, file_digest] : snapshot(directory)) {
    auto old = before.find(name);
    // A file counts as written when it is new or its digest has changed. One that was rewritten
    // with the same bytes does not appear, which agrees with the program's own summary calling
    // such a bulletin "unchanged".
    if (old == before.end() || old->second != file_digest) outcome.written[name] = file_digest;
  }
  return outcome;
}

// The checks do not stop the test, so one failing case shows its status, rows, messages and files
// together, and the caller still goes on to restore the board.
void expect_outcome(const Outcome& seen, const Outcome& expected) {
  EXPECT_EQ(seen.status, expected.status);
  EXPECT_EQ(seen.output, expected.output);
  EXPECT_EQ(seen.errors, expected.errors);
  // An empty map here means that no file may have been made or changed, which is what a refused
  // run and every --check expect.
  EXPECT_EQ(seen.written, expected.written);
}

// Each mistake, run as the nightly job runs it after a good night, then
// forced, then checked. A refused run changes nothing; a forced one writes
// exactly what the program wrote before it refused anything (the digests
// are those of that program's bulletins for the same boards).
TEST(ConfigMistakesTest, EachMistakeRefusedForcedAndChecked) {
  // Lines of examples/KELDARAN.CFG: 8 title, 11 user file, 13 to 15 the
  // bulletins, 18 to 27 the exclusion keys (18 the sysop's), 31 and 32 the
  // backgrounds, 34 and 35 the first pair, 76 and 77 the header and the
  // trailer.
  // A UTF-16 file, with a byte-order mark or without, is refused as such.
  const Outcome UTF16_RUN = {
      1,
      {"                  Refusing KELDARAN.CFG file ...... Aborting!"},
      {"keldaran: KELDARAN.CFG:1: refused to publish: the file is UTF-16 text, not plain text; "
       "no bulletin was replaced (--check shows every value; --force publishes the file as it "
       "stands)"},
      {}};
  const Outcome UTF16_FORCED = {
      1,
      {"                Error Opening  file for Input ...... Aborting!"},
      {"keldaran: KELDARAN.CFG:1: the file is UTF-16 text, not plain text; published as it "
       "stands, as --force asks",
       "keldaran: KELDARAN.CFG:3: cannot open the user file \"\" (relative to {work}): No such "
       "file or directory; the path is empty"},
      {}};
  // One warning stands for the whole file. The wrong values that would follow from the encoding
  // are not listed one by one, so the count stays at 1.
  const Outcome UTF16_CHECK = {
      1,
      {"1 warning, on standard error"},
      {"keldaran: KELDARAN.CFG:1: a run refuses to publish this file: the file is UTF-16 text, "
       "not plain text (--force publishes it as it stands)"},
      {}};
  const ForcedMistake cases[] = {
      {"a line deleted in section 1 (the title)",
       [](ExampleBoard* b) { b->delete_line(8); },
       {1,
        {"                  Refusing KELDARAN.CFG file ...... Aborting!"},
        {"keldaran: KELDARAN.CFG:13: 2 values from value 4 (line 13) to value 5 (line 14) name "
         "files with the extension of another bulletin's form (have the paths been swapped?)",
         "keldaran: KELDARAN.CFG:17: value 6 (RIP bulletin) \"1\" looks like a number, not a file "
         "name (have lines moved?)",
         "keldaran: KELDARAN.CFG:33: value 18 (colour 1: frame background) 1 is not a background "
         "(40 to 47) (have lines moved?)",
         "keldaran: KELDARAN.CFG:34: 28 more colours from value 19 to value 46 are not of the kind "
         "their place takes: the scheme is out of step from value 18 on",
         "keldaran: KELDARAN.CFG:75: value 46 (colour 29: footer text, foreground) \"Our thanks to "
         "every caller who keeps this board running:\" is not a number; read as 0 (have lines "
         "moved?)",
         "keldaran: KELDARAN.CFG:76: the file ends after 47 of the 48 values; value 48 (trailer) "
         "and every later one is empty",
         "keldaran: KELDARAN.CFG:8: refused to publish: the values look moved up one place from "
         "somewhere between value 1 (line 8) and value 2 (line 10) on, as if a line were missing "
         "there; no bulletin was replaced (--check shows every value; --force publishes the file "
         "as it stands)"},
        {}},
       {0,
        {"    Checking User 11 to find the best type of users!!!!"},
        {"keldaran: KELDARAN.CFG:13: 2 values from value 4 (line 13) to value 5 (line 14) name "
         "files with the extension of another bulletin's form (have the paths been swapped?)",
         "keldaran: KELDARAN.CFG:17: value 6 (RIP bulletin) \"1\" looks like a number, not a file "
         "name (have lines moved?)",
         "keldaran: KELDARAN.CFG:33: value 18 (colour 1: frame background) 1 is not a background "
         "(40 to 47) (have lines moved?)",
         "keldaran: KELDARAN.CFG:34: 28 more colours from value 19 to value 46 are not of the kind "
         "their place takes: the scheme is out of step from value 18 on",
         "keldaran: KELDARAN.CFG:75: value 46 (colour 29: footer text, foreground) \"Our thanks to "
         "every caller who keeps this board running:\" is not a number; read as 0 (have lines "
         "moved?)",
         "keldaran: KELDARAN.CFG:76: the file ends after 47 of the 48 values; value 48 (trailer) "
         "and every later one is empty",
         "keldaran: KELDARAN.CFG:8: the values look moved up one place from somewhere between "
         "value 1 (line 8) and value 2 (line 10) on, as if a line were missing there; published as "
         "it stands, as --force asks",
         "keldaran: KELDARAN.CFG:12: value 3 (user file) \"out/DONORS.ANS\" holds 3280 bytes, "
         "which is no whole number of 315-byte records (10 and 130 bytes more); is it the user "
         "file?",
         "keldaran: 11 users read, 9 donators listed, 0 excluded; created \"1\"; replaced "
         "\"out/DONORS.ASC\", \"out/DONORS.RIP\""},
        {{"1", "1646:5c7c8c883a789ec0"},
         {"out/DONORS.ASC", "2584:5941108afc38e56b"},
         {"out/DONORS.RIP", "1170:b89cf804c195d45a"}}},
       {1,
        {"8 warnings, on standard error"},
        {"keldaran: KELDARAN.CFG:12: value 3 (user file) \"out/DONORS.ANS\" holds 3280 bytes, "
         "which is no whole number of 315-byte records (10 and 130 bytes more); is it the user "
         "file?",
         "keldaran: KELDARAN.CFG:13: 2 values from value 4 (line 13) to value 5 (line 14) name "
         "files with the extension of another bulletin's form (have the paths been swapped?)",
         "keldaran: KELDARAN.CFG:17: value 6 (RIP bulletin) \"1\" looks like a number, not a file "
         "name (have lines moved?)",
         "keldaran: KELDARAN.CFG:33: value 18 (colour 1: frame background) 1 is not a background "
         "(40 to 47) (have lines moved?)",
         "keldaran: KELDARAN.CFG:34: 28 more colours from value 19 to value 46 are not of the kind "
         "their place takes: the scheme is out of step from value 18 on",
         "keldaran: KELDARAN.CFG:75: value 46 (colour 29: footer text, foreground) \"Our thanks to "
         "every caller who keeps this board running:\" is not a number; read as 0 (have lines "
         "moved?)",
         "keldaran: KELDARAN.CFG:76: the file ends after 47 of the 48 values; value 48 (trailer) "
         "and every later one is empty",
         "keldaran: KELDARAN.CFG:8: a run refuses to publish this file: the values look moved up "
         "one place from somewhere between value 1 (line 8) and value 2 (line 10) on, as if a line "
         "were missing there (--force publishes it as it stands)"},
        {}}},
      {"a line deleted in section 1 (the sysop's exclusion key)",
       [](ExampleBoard* b) { b->delete_line(18); },
       {1,
        {"                  Refusing KELDARAN.CFG file ...... Aborting!"},
        {"keldaran: KELDARAN.CFG:33: value 18 (colour 1: frame background) 1 is not a background "
         "(40 to 47) (have lines moved?)",
         "keldaran: KELDARAN.CFG:34: 28 more colours from value 19 to value 46 are not of the kind "
         "their place takes: the scheme is out of step from value 18 on",
         "keldaran: KELDARAN.CFG:75: value 46 (colour 29: footer text, foreground) \"Our thanks to "
         "every caller who keeps this board running:\" is not a number; read as 0 (have lines "
         "moved?)",
         "keldaran: KELDARAN.CFG:76: the file ends after 47 of the 48 values; value 48 (trailer) "
         "and every later one is empty",
         "keldaran: KELDARAN.CFG:18: refused to publish: the values look moved up one place from "
         "somewhere between value 7 (line 18) and value 18 (line 33) on, as if a line were missing "
         "there; no bulletin was replaced (--check shows every value; --force publishes the file "
         "as it stands)"},
        {}},
       {0,
        {"    Checking User 40 to find the best type of users!!!!"},
        {"keldaran: KELDARAN.CFG:33: value 18 (colour 1: frame background) 1 is not a background "
         "(40 to 47) (have lines moved?)",
         "keldaran: KELDARAN.CFG:34: 28 more colours from value 19 to value 46 are not of the kind "
         "their place takes: the scheme is out of step from value 18 on",
         "keldaran: KELDARAN.CFG:75: value 46 (colour 29: footer text, foreground) \"Our thanks to "
         "every caller who keeps this board running:\" is not a number; read as 0 (have lines "
         "moved?)",
         "keldaran: KELDARAN.CFG:76: the file ends after 47 of the 48 values; value 48 (trailer) "
         "and every later one is empty",
         "keldaran: KELDARAN.CFG:18: the values look moved up one place from somewhere between "
         "value 7 (line 18) and value 18 (line 33) on, as if a line were missing there; published "
         "as it stands, as --force asks",
         "keldaran: 40 users read, 16 donators listed, 1 excluded; replaced \"out/DONORS.ANS\", "
         "\"out/DONORS.ASC\", \"out/DONORS.RIP\""},
        {{"out/DONORS.ANS", "3130:4927371717d631ac"},
         {"out/DONORS.ASC", "1404:e9b606df8c63c84f"},
         {"out/DONORS.RIP", "2152:5f3485c64991df3e"}}},
       {1,
        {"5 warnings, on standard error"},
        {"keldaran: KELDARAN.CFG:33: value 18 (colour 1: frame background) 1 is not a background "
         "(40 to 47) (have lines moved?)",
         "keldaran: KELDARAN.CFG:34: 28 more colours from value 19 to value 46 are not of the kind "
         "their place takes: the scheme is out of step from value 18 on",
         "keldaran: KELDARAN.CFG:75: value 46 (colour 29: footer text, foreground) \"Our thanks to "
         "every caller who keeps this board running:\" is not a number; read as 0 (have lines "
         "moved?)",
         "keldaran: KELDARAN.CFG:76: the file ends after 47 of the 48 values; value 48 (trailer) "
         "and every later one is empty",
         "keldaran: KELDARAN.CFG:18: a run refuses to publish this file: the values look moved up "
         "one place from somewhere between value 7 (line 18) and value 18 (line 33) on, as if a "
         "line were missing there (--force publishes it as it stands)"},
        {}}},
      {"a line deleted in section 2 (an attribute)",
       [](ExampleBoard* b) { b->delete_line(34); },
       {1,
        {"                  Refusing KELDARAN.CFG file ...... Aborting!"},
        {"keldaran: KELDARAN.CFG:34: value 19 (colour 2: outer frame, top and left edges, "
         "attribute) 36 is not an attribute (0 or 1) (have lines moved?)",
         "keldaran: KELDARAN.CFG:36: 27 more colours from value 20 to value 46 are not of the kind "
         "their place takes: the scheme is out of step from value 19 on",
         "keldaran: KELDARAN.CFG:75: value 46 (colour 29: footer text, foreground) \"Our thanks to "
         "every caller who keeps this board running:\" is not a number; read as 0 (have lines "
         "moved?)",
         "keldaran: KELDARAN.CFG:76: the file ends after 47 of the 48 values; value 48 (trailer) "
         "and every later one is empty",
         "keldaran: KELDARAN.CFG:34: refused to publish: the values look moved up one place from "
         "value 19 (line 34) on, as if a line were missing there; no bulletin was replaced "
         "(--check shows every value; --force publishes the file as it stands)"},
        {}},
       {0,
        {"    Checking User 40 to find the best type of users!!!!"},
        {"keldaran: KELDARAN.CFG:34: value 19 (colour 2: outer frame, top and left edges, "
         "attribute) 36 is not an attribute (0 or 1) (have lines moved?)",
         "keldaran: KELDARAN.CFG:36: 27 more colours from value 20 to value 46 are not of the kind "
         "their place takes: the scheme is out of step from value 19 on",
         "keldaran: KELDARAN.CFG:75: value 46 (colour 29: footer text, foreground) \"Our thanks to "
         "every caller who keeps this board running:\" is not a number; read as 0 (have lines "
         "moved?)",
         "keldaran: KELDARAN.CFG:76: the file ends after 47 of the 48 values; value 48 (trailer) "
         "and every later one is empty",
         "keldaran: KELDARAN.CFG:34: the values look moved up one place from value 19 (line 34) "
         "on, as if a line were missing there; published as it stands, as --force asks",
         "keldaran: 40 users read, 15 donators listed, 2 excluded; replaced \"out/DONORS.ANS\", "
         "\"out/DONORS.ASC\", \"out/DONORS.RIP\""},
        {{"out/DONORS.ANS", "3226:06b0ca1aaa10bdc4"},
         {"out/DONORS.ASC", "1404:39a6d081d1c901c3"},
         {"out/DONORS.RIP", "2072:d03063eeaa40ebd5"}}},
       {1,
        {"5 warnings, on standard error"},
        {"keldaran: KELDARAN.CFG:34: value 19 (colour 2: outer frame, top and left edges, "
         "attribute) 36 is not an attribute (0 or 1) (have lines moved?)",
         "keldaran: KELDARAN.CFG:36: 27 more colours from value 20 to value 46 are not of the kind "
         "their place takes: the scheme is out of step from value 19 on",
         "keldaran: KELDARAN.CFG:75: value 46 (colour 29: footer text, foreground) \"Our thanks to "
         "every caller who keeps this board running:\" is not a number; read as 0 (have lines "
         "moved?)",
         "keldaran: KELDARAN.CFG:76: the file ends after 47 of the 48 values; value 48 (trailer) "
         "and every later one is empty",
         "keldaran: KELDARAN.CFG:34: a run refuses to publish this file: the values look moved up "
         "one place from value 19 (line 34) on, as if a line were missing there (--force publishes "
         "it as it stands)"},
        {}}},
      {"a line deleted in section 3 (the header)",
       [](ExampleBoard* b) { b->delete_line(76); },
       {1,
        {"                  Refusing KELDARAN.CFG file ...... Aborting!"},
        {"keldaran: KELDARAN.CFG:76: the file ends after 47 of the 48 values; value 48 (trailer) "
         "and every later one is empty",
         "keldaran: KELDARAN.CFG:76: refused to publish: the file ends after 47 of the 48 values; "
         "no bulletin was replaced (--check shows every value; --force publishes the file as it "
         "stands)"},
        {}},
       {0,
        {"    Checking User 40 to find the best type of users!!!!"},
        {"keldaran: KELDARAN.CFG:76: the file ends after 47 of the 48 values; value 48 (trailer) "
         "and every later one is empty",
         "keldaran: KELDARAN.CFG:76: the file ends after 47 of the 48 values; published as it "
         "stands, as --force asks",
         "keldaran: 40 users read, 15 donators listed, 2 excluded; replaced \"out/DONORS.ANS\", "
         "\"out/DONORS.ASC\", \"out/DONORS.RIP\""},
        {{"out/DONORS.ANS", "3226:4570c1dd28cfee8b"},
         {"out/DONORS.ASC", "1404:39a6d081d1c901c3"},
         {"out/DONORS.RIP", "2072:e85f41243b418cbe"}}},
       {1,
        {"2 warnings, on standard error"},
        {"keldaran: KELDARAN.CFG:76: the file ends after 47 of the 48 values; value 48 (trailer) "
         "and every later one is empty",
         "keldaran: KELDARAN.CFG:76: a run refuses to publish this file: the file ends after 47 of "
         "the 48 values (--force publishes it as it stands)"},
        {}}},
      {"the final value missing",
       [](ExampleBoard* b) { b->delete_line(77); },
       {1,
        {"                  Refusing KELDARAN.CFG file ...... Aborting!"},
        {"keldaran: KELDARAN.CFG:76: the file ends after 47 of the 48 values; value 48 (trailer) "
         "and every later one is empty",
         "keldaran: KELDARAN.CFG:76: refused to publish: the file ends after 47 of the 48 values; "
         "no bulletin was replaced (--check shows every value; --force publishes the file as it "
         "stands)"},
        {}},
       {0,
        {"    Checking User 40 to find the best type of users!!!!"},
        {"keldaran: KELDARAN.CFG:76: the file ends after 47 of the 48 values; value 48 (trailer) "
         "and every later one is empty",
         "keldaran: KELDARAN.CFG:76: the file ends after 47 of the 48 values; published as it "
         "stands, as --force asks",
         "keldaran: 40 users read, 15 donators listed, 2 excluded; replaced \"out/DONORS.ANS\"; "
         "unchanged \"out/DONORS.ASC\", \"out/DONORS.RIP\""},
        {{"out/DONORS.ANS", "3284:3644275668de83db"}}},
       {1,
        {"2 warnings, on standard error"},
        {"keldaran: KELDARAN.CFG:76: the file ends after 47 of the 48 values; value 48 (trailer) "
         "and every later one is empty",
         "keldaran: KELDARAN.CFG:76: a run refuses to publish this file: the file ends after 47 of "
         "the 48 values (--force publishes it as it stands)"},
        {}}},
      {"a blank line added after the title",
       [](ExampleBoard* b) { b->insert_line(9, ""); },
       {1,
        {"                  Refusing KELDARAN.CFG file ...... Aborting!"},
        {"keldaran: KELDARAN.CFG:10: value 3 (user file) \"Callers Have Donated\" looks like a "
         "sentence, not a file name (have lines moved?)",
         "keldaran: KELDARAN.CFG:14: 2 values from value 5 (line 14) to value 6 (line 15) name "
         "files with the extension of another bulletin's form (have the paths been swapped?)",
         "keldaran: KELDARAN.CFG:16: value 7 (exclusion key 1) \"out/DONORS.RIP\" is not a number; "
         "read as 0 (have lines moved?)",
         "keldaran: KELDARAN.CFG:28: value 17 (colour 0: margin background) 255 is not a "
         "background (40 to 47)",
         "keldaran: KELDARAN.CFG:33: value 19 (colour 2: outer frame, top and left edges, "
         "attribute) 44 is not an attribute (0 or 1) (have lines moved?)",
         "keldaran: KELDARAN.CFG:35: 27 more colours from value 20 to value 46 are not of the kind "
         "their place takes: the scheme is out of step from value 19 on",
         "keldaran: KELDARAN.CFG:78: the line holds a value after value 48, which is never read "
         "(have lines been added?)",
         "keldaran: KELDARAN.CFG:9: refused to publish: the values look moved down one place from "
         "value 2 (line 9) on, as if a line had been added there; no bulletin was replaced "
         "(--check shows every value; --force publishes the file as it stands)"},
        {}},
       {1,
        {"      Error Opening Callers Have Donated file for Input ...... Aborting!"},
        {"keldaran: KELDARAN.CFG:10: value 3 (user file) \"Callers Have Donated\" looks like a "
         "sentence, not a file name (have lines moved?)",
         "keldaran: KELDARAN.CFG:14: 2 values from value 5 (line 14) to value 6 (line 15) name "
         "files with the extension of another bulletin's form (have the paths been swapped?)",
         "keldaran: KELDARAN.CFG:16: value 7 (exclusion key 1) \"out/DONORS.RIP\" is not a number; "
         "read as 0 (have lines moved?)",
         "keldaran: KELDARAN.CFG:28: value 17 (colour 0: margin background) 255 is not a "
         "background (40 to 47)",
         "keldaran: KELDARAN.CFG:33: value 19 (colour 2: outer frame, top and left edges, "
         "attribute) 44 is not an attribute (0 or 1) (have lines moved?)",
         "keldaran: KELDARAN.CFG:35: 27 more colours from value 20 to value 46 are not of the kind "
         "their place takes: the scheme is out of step from value 19 on",
         "keldaran: KELDARAN.CFG:78: the line holds a value after value 48, which is never read "
         "(have lines been added?)",
         "keldaran: KELDARAN.CFG:9: the values look moved down one place from value 2 (line 9) on, "
         "as if a line had been added there; published as it stands, as --force asks",
         "keldaran: KELDARAN.CFG:10: cannot open the user file \"Callers Have Donated\" (relative "
         "to {work}): No such file or directory"},
        {}},
       {1,
        {"9 warnings, on standard error"},
        {"keldaran: KELDARAN.CFG:10: value 3 (user file) \"Callers Have Donated\" looks like a "
         "sentence, not a file name (have lines moved?)",
         "keldaran: KELDARAN.CFG:10: value 3 (user file) \"Callers Have Donated\" cannot be read: "
         "there is no such file",
         "keldaran: KELDARAN.CFG:14: 2 values from value 5 (line 14) to value 6 (line 15) name "
         "files with the extension of another bulletin's form (have the paths been swapped?)",
         "keldaran: KELDARAN.CFG:16: value 7 (exclusion key 1) \"out/DONORS.RIP\" is not a number; "
         "read as 0 (have lines moved?)",
         "keldaran: KELDARAN.CFG:28: value 17 (colour 0: margin background) 255 is not a "
         "background (40 to 47)",
         "keldaran: KELDARAN.CFG:33: value 19 (colour 2: outer frame, top and left edges, "
         "attribute) 44 is not an attribute (0 or 1) (have lines moved?)",
         "keldaran: KELDARAN.CFG:35: 27 more colours from value 20 to value 46 are not of the kind "
         "their place takes: the scheme is out of step from value 19 on",
         "keldaran: KELDARAN.CFG:78: the line holds a value after value 48, which is never read "
         "(have lines been added?)",
         "keldaran: KELDARAN.CFG:9: a run refuses to publish this file: the values look moved down "
         "one place from value 2 (line 9) on, as if a line had been added there (--force publishes "
         "it as it stands)"},
        {}}},
      {"a word in a number's place",
       [](ExampleBoard* b) { b->set_line(35, "cyan"); },
       {1,
        {"                  Refusing KELDARAN.CFG file ...... Aborting!"},
        {"keldaran: KELDARAN.CFG:35: value 20 (colour 3: outer frame, top and left edges, "
         "foreground) \"cyan\" is not a number; read as 0 (have lines moved?)",
         "keldaran: KELDARAN.CFG:35: value 20 (colour 3: outer frame, top and left edges, "
         "foreground) 0 is not a foreground (30 to 37) (have lines moved?)",
         "keldaran: KELDARAN.CFG:35: refused to publish: value 20 (colour 3: outer frame, top and "
         "left edges, foreground) \"cyan\" is not a number; no bulletin was replaced (--check "
         "shows every value; --force publishes the file as it stands)"},
        {}},
       {0,
        {"    Checking User 40 to find the best type of users!!!!"},
        {"keldaran: KELDARAN.CFG:35: value 20 (colour 3: outer frame, top and left edges, "
         "foreground) \"cyan\" is not a number; read as 0 (have lines moved?)",
         "keldaran: KELDARAN.CFG:35: value 20 (colour 3: outer frame, top and left edges, "
         "foreground) 0 is not a foreground (30 to 37) (have lines moved?)",
         "keldaran: KELDARAN.CFG:35: value 20 (colour 3: outer frame, top and left edges, "
         "foreground) \"cyan\" is not a number; published as it stands, as --force asks",
         "keldaran: 40 users read, 15 donators listed, 2 excluded; replaced \"out/DONORS.ANS\", "
         "\"out/DONORS.RIP\"; unchanged \"out/DONORS.ASC\""},
        {{"out/DONORS.ANS", "3262:084eec656abeb0e8"}, {"out/DONORS.RIP", "2130:849a3d92933b6a60"}}},
       {1,
        {"3 warnings, on standard error"},
        {"keldaran: KELDARAN.CFG:35: value 20 (colour 3: outer frame, top and left edges, "
         "foreground) \"cyan\" is not a number; read as 0 (have lines moved?)",
         "keldaran: KELDARAN.CFG:35: value 20 (colour 3: outer frame, top and left edges, "
         "foreground) 0 is not a foreground (30 to 37) (have lines moved?)",
         "keldaran: KELDARAN.CFG:35: a run refuses to publish this file: value 20 (colour 3: outer "
         "frame, top and left edges, foreground) \"cyan\" is not a number (--force publishes it as "
         "it stands)"},
        {}}},
      {"the ANSI and ASCII paths swapped: the plain bulletin would hold escape codes",
       [](ExampleBoard* b) {
         // Forced, the colour bulletin goes to this path: its digest, 3280:626f9d4069e05ade, is
         // the one that out/DONORS.ANS has in an ordinary run of the example.
         b->set_line(13, "out/DONORS.ASC");
         b->set_line(14, "out/DONORS.ANS");
       },
       {1,
        {"                  Refusing KELDARAN.CFG file ...... Aborting!"},
        {"keldaran: KELDARAN.CFG:13: 2 values from value 4 (line 13) to value 5 (line 14) name "
         "files with the extension of another bulletin's form (have the paths been swapped?)",
         "keldaran: KELDARAN.CFG:13: refused to publish: value 4 (ANSI bulletin) "
         "\"out/DONORS.ASC\" and value 5 (ASCII bulletin) \"out/DONORS.ANS\" look swapped: each "
         "names a file of the other's form; no bulletin was replaced (--check shows every value; "
         "--force publishes the file as it stands)"},
        {}},
       {0,
        {"    Checking User 40 to find the best type of users!!!!"},
        {"keldaran: KELDARAN.CFG:13: 2 values from value 4 (line 13) to value 5 (line 14) name "
         "files with the extension of another bulletin's form (have the paths been swapped?)",
         "keldaran: KELDARAN.CFG:13: value 4 (ANSI bulletin) \"out/DONORS.ASC\" and value 5 "
         "(ASCII bulletin) \"out/DONORS.ANS\" look swapped: each names a file of the other's "
         "form; published as it stands, as --force asks",
         "keldaran: 40 users read, 15 donators listed, 2 excluded; replaced \"out/DONORS.ASC\", "
         "\"out/DONORS.ANS\"; unchanged \"out/DONORS.RIP\""},
        {{"out/DONORS.ANS", "1462:7537b4114e2605f3"}, {"out/DONORS.ASC", "3280:626f9d4069e05ade"}}},
       {1,
        {"2 warnings, on standard error"},
        {"keldaran: KELDARAN.CFG:13: 2 values from value 4 (line 13) to value 5 (line 14) name "
         "files with the extension of another bulletin's form (have the paths been swapped?)",
         "keldaran: KELDARAN.CFG:13: a run refuses to publish this file: value 4 (ANSI bulletin) "
         "\"out/DONORS.ASC\" and value 5 (ASCII bulletin) \"out/DONORS.ANS\" look swapped: each "
         "names a file of the other's form (--force publishes it as it stands)"},
        {}}},
      {"a UTF-8 title",
       [](ExampleBoard* b) { b->set_line(8, "Caf\xC3\xA9 Friends"); },
       {0,
        {"    Checking User 40 to find the best type of users!!!!"},
        {"keldaran: KELDARAN.CFG:8: value 1 (title) holds the UTF-8 text \"Caf\u00E9 Friends\", "
         "which the bulletins, in code page 437, show as \"Caf\u251C\u2310 Friends\" (convert the "
         "file: iconv -f UTF-8 -t CP437//TRANSLIT KELDARAN.CFG > NEW.CFG, which writes a near form "
         "or ? for a "
         "character that code page 437 lacks)",
         "keldaran: 40 users read, 15 donators listed, 2 excluded; replaced \"out/DONORS.ANS\", "
         "\"out/DONORS.ASC\", \"out/DONORS.RIP\""},
        {{"out/DONORS.ANS", "3280:de785faadf130d02"},
         {"out/DONORS.ASC", "1462:b8d107e55e50ada3"},
         {"out/DONORS.RIP", "2123:6131f61264ddc9de"}}},
       AS_RUN,
       {1,
        {"1 warning, on standard error"},
        {"keldaran: KELDARAN.CFG:8: value 1 (title) holds the UTF-8 text \"Caf\u00E9 Friends\", "
         "which the bulletins, in code page 437, show as \"Caf\u251C\u2310 Friends\" (convert the "
         "file: iconv -f UTF-8 -t CP437//TRANSLIT KELDARAN.CFG > NEW.CFG, which writes a near form "
         "or ? for a "
         "character that code page 437 lacks)"},
        {}}},
      {"a UTF-16 file",
       [](ExampleBoard* b) {
         // The bytes FF FE are the byte-order mark of little-endian UTF-16.
         std::string wide = "\xFF\xFE";
         // Braces make a string of these two characters, the low byte first, so ";" becomes 3B 00.
         // Parentheses would mean a count and a fill character instead. A zero high byte is right
         // for ASCII text. The lines end in CR LF, as in a file saved on Windows.
         for (char c : join(b->config, "\r\n")) wide += std::string{c, '\0'};
         // The whole file becomes the only element, which tells the test below to write it byte
         // for byte.
         b->config = {wide};
       },
       UTF16_RUN, UTF16_FORCED, UTF16_CHECK},
      {"a UTF-16 file without a byte-order mark, big-endian",
       [](ExampleBoard* b) {
         // No mark at the start, so the program has to recognise the encoding from the NUL bytes
         // between the characters.
         std::string wide;
         // The high byte comes first here: ";" becomes 00 3B, and the file begins with a NUL byte.
         // The next case begins with one too, but goes on as ordinary text and must not be taken
         // for UTF-16.
         for (char c : join(b->config, "\r\n")) wide += std::string{'\0', c};
         // One element again, to be written as it is; the expected outcomes are shared with the
         // little-endian case, so the messages may not depend on the byte order or the mark.
         b->config = {wide};
       },
       UTF16_RUN, UTF16_FORCED, UTF16_CHECK},
      {"a NUL first byte: no UTF-16, but the first line is no comment",
       [](ExampleBoard* b) { b->config[0] = std::string(1, '\0') + b->config[0]; },
       {1,
        {"                  Refusing KELDARAN.CFG file ...... Aborting!"},
        {"keldaran: KELDARAN.CFG:1: value 1 (title) ends at a NUL byte, after \"\"; the rest of "
         "its "
         "line is not read (is the file plain text?)",
         "keldaran: KELDARAN.CFG:9: value 3 (user file) \"Callers Have Donated\" looks like a "
         "sentence, not a file name (have lines moved?)",
         "keldaran: KELDARAN.CFG:13: 2 values from value 5 (line 13) to value 6 (line 14) name "
         "files with the extension of another bulletin's form (have the paths been swapped?)",
         "keldaran: KELDARAN.CFG:15: value 7 (exclusion key 1) \"out/DONORS.RIP\" is not a number; "
         "read as 0 (have lines moved?)",
         "keldaran: KELDARAN.CFG:27: value 17 (colour 0: margin background) 255 is not a "
         "background (40 to 47)",
         "keldaran: KELDARAN.CFG:32: value 19 (colour 2: outer frame, top and left edges, "
         "attribute) 44 is not an attribute (0 or 1) (have lines moved?)",
         "keldaran: KELDARAN.CFG:34: 27 more colours from value 20 to value 46 are not of the kind "
         "their place takes: the scheme is out of step from value 19 on",
         "keldaran: KELDARAN.CFG:77: the line holds a value after value 48, which is never read "
         "(have lines been added?)",
         "keldaran: KELDARAN.CFG:1: refused to publish: the values look moved down one place from "
         "value 1 (line 1) on, as if a line had been added there; no bulletin was replaced "
         "(--check shows every value; --force publishes the file as it stands)"},
        {}},
       {1,
        {"      Error Opening Callers Have Donated file for Input ...... Aborting!"},
        {"keldaran: KELDARAN.CFG:1: value 1 (title) ends at a NUL byte, after \"\"; the rest of "
         "its "
         "line is not read (is the file plain text?)",
         "keldaran: KELDARAN.CFG:9: value 3 (user file) \"Callers Have Donated\" looks like a "
         "sentence, not a file name (have lines moved?)",
         "keldaran: KELDARAN.CFG:13: 2 values from value 5 (line 13) to value 6 (line 14) name "
         "files with the extension of another bulletin's form (have the paths been swapped?)",
         "keldaran: KELDARAN.CFG:15: value 7 (exclusion key 1) \"out/DONORS.RIP\" is not a number; "
         "read as 0 (have lines moved?)",
         "keldaran: KELDARAN.CFG:27: value 17 (colour 0: margin background) 255 is not a "
         "background (40 to 47)",
         "keldaran: KELDARAN.CFG:32: value 19 (colour 2: outer frame, top and left edges, "
         "attribute) 44 is not an attribute (0 or 1) (have lines moved?)",
         "keldaran: KELDARAN.CFG:34: 27 more colours from value 20 to value 46 are not of the kind "
         "their place takes: the scheme is out of step from value 19 on",
         "keldaran: KELDARAN.CFG:77: the line holds a value after value 48, which is never read "
         "(have lines been added?)",
         "keldaran: KELDARAN.CFG:1: the values look moved down one place from value 1 (line 1) on, "
         "as if a line had been added there; published as it stands, as --force asks",
         "keldaran: KELDARAN.CFG:9: cannot open the user file \"Callers Have Donated\" (relative "
         "to {work}): No such file or directory"},
        {}},
       {1,
        {"10 warnings, on standard error"},
        {"keldaran: KELDARAN.CFG:1: value 1 (title) ends at a NUL byte, after \"\"; the rest of "
         "its "
         "line is not read (is the file plain text?)",
         "keldaran: KELDARAN.CFG:9: value 3 (user file) \"Callers Have Donated\" looks like a "
         "sentence, not a file name (have lines moved?)",
         "keldaran: KELDARAN.CFG:9: value 3 (user file) \"Callers Have Donated\" cannot be read: "
         "there is no such file",
         "keldaran: KELDARAN.CFG:13: 2 values from value 5 (line 13) to value 6 (line 14) name "
         "files with the extension of another bulletin's form (have the paths been swapped?)",
         "keldaran: KELDARAN.CFG:15: value 7 (exclusion key 1) \"out/DONORS.RIP\" is not a number; "
         "read as 0 (have lines moved?)",
         "keldaran: KELDARAN.CFG:27: value 17 (colour 0: margin background) 255 is not a "
         "background (40 to 47)",
         "keldaran: KELDARAN.CFG:32: value 19 (colour 2: outer frame, top and left edges, "
         "attribute) 44 is not an attribute (0 or 1) (have lines moved?)",
         "keldaran: KELDARAN.CFG:34: 27 more colours from value 20 to value 46 are not of the kind "
         "their place takes: the scheme is out of step from value 19 on",
         "keldaran: KELDARAN.CFG:77: the line holds a value after value 48, which is never read "
         "(have lines been added?)",
         "keldaran: KELDARAN.CFG:1: a run refuses to publish this file: the values look moved down "
         "one place from value 1 (line 1) on, as if a line had been added there (--force publishes "
         "it as it stands)"},
        {}}},
      {"UTF-8 in the title and the header, as a UTF-8 editor saves them",
       [](ExampleBoard* b) {
         // Code page 437 shows one character for each byte, so a character of UTF-8 turns into two
         // or three. C3 A9, an e with an acute accent, becomes U+251C U+2310 in the warning; the
         // dash, E2 80 94, becomes U+0393 U+00C7 U+00F6.
         b->set_line(8, "Caf\xC3\xA9 Nuit \xE2\x80\x94 Patrons \xE2\x99\xA5");
         // A second text with the same mistake gets a warning of its own, so --check counts 2. The
         // run still publishes with status 0, because no value has moved. Here E2 95 90, a double
         // line, shows as U+0393 U+00F2 U+00C9.
         b->set_line(76, "\xE2\x95\x90\xE2\x95\x90 \xE2\x98\x85 Thanks! \xE2\x9C\x93 \xE2\x95\x91");
       },
       {0,
        {"    Checking User 40 to find the best type of users!!!!"},
        {"keldaran: KELDARAN.CFG:8: value 1 (title) holds the UTF-8 text \"Caf\u00E9 Nuit \u2014 "
         "Patrons \u2665\", which the bulletins, in code page 437, show as \"Caf\u251C\u2310 Nuit "
         "\u0393\u00C7\u00F6 Patrons \u0393\u00D6\u00D1\" (convert the file: iconv -f UTF-8 -t "
         "CP437//TRANSLIT KELDARAN.CFG > NEW.CFG, which writes a near form or ? for a character "
         "that code page "
         "437 lacks)",
         "keldaran: KELDARAN.CFG:76: value 47 (header) holds the UTF-8 text \"\u2550\u2550 \u2605 "
         "Thanks! \u2713 \u2551\", which the bulletins, in code page 437, show as "
         "\"\u0393\u00F2\u00C9\u0393\u00F2\u00C9 \u0393\u00FF\u00E0 Thanks! \u0393\u00A3\u00F4 "
         "\u0393\u00F2\u00E6\" (convert the file: iconv -f UTF-8 -t CP437//TRANSLIT KELDARAN.CFG > "
         "NEW.CFG, which writes a near form or ? for a character that code page 437 lacks)",
         "keldaran: 40 users read, 15 donators listed, 2 excluded; replaced \"out/DONORS.ANS\", "
         "\"out/DONORS.ASC\", \"out/DONORS.RIP\""},
        {{"out/DONORS.ANS", "3250:6c769ae36117344b"},
         {"out/DONORS.ASC", "1432:44f7a1903bca9682"},
         {"out/DONORS.RIP", "2106:3a8e2eaea3b5a419"}}},
       AS_RUN,
       {1,
        {"2 warnings, on standard error"},
        {"keldaran: KELDARAN.CFG:8: value 1 (title) holds the UTF-8 text \"Caf\u00E9 Nuit \u2014 "
         "Patrons \u2665\", which the bulletins, in code page 437, show as \"Caf\u251C\u2310 Nuit "
         "\u0393\u00C7\u00F6 Patrons \u0393\u00D6\u00D1\" (convert the file: iconv -f UTF-8 -t "
         "CP437//TRANSLIT KELDARAN.CFG > NEW.CFG, which writes a near form or ? for a character "
         "that code page "
         "437 lacks)",
         "keldaran: KELDARAN.CFG:76: value 47 (header) holds the UTF-8 text \"\u2550\u2550 \u2605 "
         "Thanks! \u2713 \u2551\", which the bulletins, in code page 437, show as "
         "\"\u0393\u00F2\u00C9\u0393\u00F2\u00C9 \u0393\u00FF\u00E0 Thanks! \u0393\u00A3\u00F4 "
         "\u0393\u00F2\u00E6\" (convert the file: iconv -f UTF-8 -t CP437//TRANSLIT KELDARAN.CFG > "
         "NEW.CFG, which writes a near form or ? for a character that code page 437 lacks)"},
        {}}},
      {"code page 437 box and block characters in the header: no UTF-8",
       [](ExampleBoard* b) { b->set_line(76, "\xC9\xCD\xCD\xBB \xB0\xB1\xB2 Merci \x82 \xBA"); },
       {0,
        {"    Checking User 40 to find the best type of users!!!!"},
        {"keldaran: 40 users read, 15 donators listed, 2 excluded; replaced \"out/DONORS.ANS\", "
         "\"out/DONORS.ASC\", \"out/DONORS.RIP\""},
        {{"out/DONORS.ANS", "3242:d05f957519175ed8"},
         {"out/DONORS.ASC", "1424:363ddacb8759364d"},
         {"out/DONORS.RIP", "2092:0e183c41b0ca5308"}}},
       AS_RUN,
       {0, {"no warnings"}, {}, {}}},
      {"an indented comment",
       [](ExampleBoard* b) { b->insert_line(18, "  ; the sysop"); },
       {1,
        {"                  Refusing KELDARAN.CFG file ...... Aborting!"},
        {"keldaran: KELDARAN.CFG:18: value 7 (exclusion key 1) \"  ; the sysop\" begins with "
         "blanks and then \";\": it is a value, not a comment, and every later value moves (a "
         "comment's \";\" must be the first character of its line)",
         "keldaran: KELDARAN.CFG:18: value 7 (exclusion key 1) \"  ; the sysop\" is not a number; "
         "read as 0 (have lines moved?)",
         "keldaran: KELDARAN.CFG:28: value 17 (colour 0: margin background) 255 is not a "
         "background (40 to 47)",
         "keldaran: KELDARAN.CFG:33: value 19 (colour 2: outer frame, top and left edges, "
         "attribute) 44 is not an attribute (0 or 1) (have lines moved?)",
         "keldaran: KELDARAN.CFG:35: 27 more colours from value 20 to value 46 are not of the kind "
         "their place takes: the scheme is out of step from value 19 on",
         "keldaran: KELDARAN.CFG:78: the line holds a value after value 48, which is never read "
         "(have lines been added?)",
         "keldaran: KELDARAN.CFG:18: refused to publish: the values look moved down one place from "
         "value 7 (line 18) on, as if a line had been added there; no bulletin was replaced "
         "(--check shows every value; --force publishes the file as it stands)"},
        {}},
       {0,
        {"    Checking User 40 to find the best type of users!!!!"},
        {"keldaran: KELDARAN.CFG:18: value 7 (exclusion key 1) \"  ; the sysop\" begins with "
         "blanks and then \";\": it is a value, not a comment, and every later value moves (a "
         "comment's \";\" must be the first character of its line)",
         "keldaran: KELDARAN.CFG:18: value 7 (exclusion key 1) \"  ; the sysop\" is not a number; "
         "read as 0 (have lines moved?)",
         "keldaran: KELDARAN.CFG:28: value 17 (colour 0: margin background) 255 is not a "
         "background (40 to 47)",
         "keldaran: KELDARAN.CFG:33: value 19 (colour 2: outer frame, top and left edges, "
         "attribute) 44 is not an attribute (0 or 1) (have lines moved?)",
         "keldaran: KELDARAN.CFG:35: 27 more colours from value 20 to value 46 are not of the kind "
         "their place takes: the scheme is out of step from value 19 on",
         "keldaran: KELDARAN.CFG:78: the line holds a value after value 48, which is never read "
         "(have lines been added?)",
         "keldaran: KELDARAN.CFG:18: the values look moved down one place from value 7 (line 18) "
         "on, as if a line had been added there; published as it stands, as --force asks",
         "keldaran: 40 users read, 15 donators listed, 2 excluded; replaced \"out/DONORS.ANS\", "
         "\"out/DONORS.ASC\", \"out/DONORS.RIP\""},
        {{"out/DONORS.ANS", "3328:bfb1c7eaa3259bac"},
         {"out/DONORS.ASC", "1466:7c61e671d2abaeba"},
         {"out/DONORS.RIP", "2134:885a4407288f5f91"}}},
       {1,
        {"7 warnings, on standard error"},
        {"keldaran: KELDARAN.CFG:18: value 7 (exclusion key 1) \"  ; the sysop\" begins with "
         "blanks and then \";\": it is a value, not a comment, and every later value moves (a "
         "comment's \";\" must be the first character of its line)",
         "keldaran: KELDARAN.CFG:18: value 7 (exclusion key 1) \"  ; the sysop\" is not a number; "
         "read as 0 (have lines moved?)",
         "keldaran: KELDARAN.CFG:28: value 17 (colour 0: margin background) 255 is not a "
         "background (40 to 47)",
         "keldaran: KELDARAN.CFG:33: value 19 (colour 2: outer frame, top and left edges, "
         "attribute) 44 is not an attribute (0 or 1) (have lines moved?)",
         "keldaran: KELDARAN.CFG:35: 27 more colours from value 20 to value 46 are not of the kind "
         "their place takes: the scheme is out of step from value 19 on",
         "keldaran: KELDARAN.CFG:78: the line holds a value after value 48, which is never read "
         "(have lines been added?)",
         "keldaran: KELDARAN.CFG:18: a run refuses to publish this file: the values look moved "
         "down one place from value 7 (line 18) on, as if a line had been added there (--force "
         "publishes it as it stands)"},
        {}}},
      {"blanks after every line",
       [](ExampleBoard* b) {
         // By reference, so that the lines in the board change. Numbers read the same with blanks
         // behind them, but "out/CALLERS.DAT  " is the name of a file that does not exist. The run
         // therefore fails on opening it, which --force cannot change.
         for (std::string& l : b->config) l += "  ";
       },
       {1,
        {"        Error Opening out/CALLERS.DAT   file for Input ...... Aborting!"},
        {"keldaran: KELDARAN.CFG:8: 46 values from value 1 (line 8) to value 46 (line 74) end in "
         "blanks, which are part of each text and file name (a number reads as it would without "
         "them)",
         "keldaran: KELDARAN.CFG:77: value 48 (trailer) \"none  \" is not NONE because of its "
         "trailing blanks, so it is written",
         "keldaran: KELDARAN.CFG:11: cannot open the user file \"out/CALLERS.DAT  \" (relative to "
         "{work}): No such file or directory"},
        {}},
       AS_RUN,
       {1,
        {"3 warnings, on standard error"},
        {"keldaran: KELDARAN.CFG:8: 46 values from value 1 (line 8) to value 46 (line 74) end in "
         "blanks, which are part of each text and file name (a number reads as it would without "
         "them)",
         "keldaran: KELDARAN.CFG:11: value 3 (user file) \"out/CALLERS.DAT  \" cannot be read: "
         "there is no such file",
         "keldaran: KELDARAN.CFG:77: value 48 (trailer) \"none  \" is not NONE because of its "
         "trailing blanks, so it is written"},
        {}}},
      {"ESC in the header",
       [](ExampleBoard* b) { b->set_line(76, "\x1B[1;33mThanks!\x1B[0m"); },
       {0,
        {"    Checking User 40 to find the best type of users!!!!"},
        {"keldaran: KELDARAN.CFG:76: value 47 (header) holds ESC bytes; they go as they are into "
         "all three bulletins, the ASCII and RIP ones too (shown here as \\x1B)",
         "keldaran: 40 users read, 15 donators listed, 2 excluded; replaced \"out/DONORS.ANS\", "
         "\"out/DONORS.ASC\", \"out/DONORS.RIP\""},
        {{"out/DONORS.ANS", "3242:70ec0c59317c2d45"},
         {"out/DONORS.ASC", "1424:0d3c497b766c6980"},
         {"out/DONORS.RIP", "2092:cf752ab86b755e35"}}},
       AS_RUN,
       {1,
        {"1 warning, on standard error"},
        {"keldaran: KELDARAN.CFG:76: value 47 (header) holds ESC bytes; they go as they are into "
         "all three bulletins, the ASCII and RIP ones too (shown here as \\x1B)"},
        {}}},
      {"a bulletin on disk in another case, as on a board moved from DOS: the configured name "
       "is written, and the other told",
       [](ExampleBoard* b) {
         // The night before wrote the upper-case name. After this the configured name is missing,
         // so the run reports it as created, and donors.ans must stay as it was.
         rename(b->directory.at("out/DONORS.ANS").c_str(),
                b->directory.at("out/donors.ans").c_str());
       },
       {0,
        {"    Checking User 40 to find the best type of users!!!!"},
        {"keldaran: KELDARAN.CFG:13: value 4 (ANSI bulletin) \"out/DONORS.ANS\" is no file, but "
         "\"out/donors.ans\" is, which differs only in case; a run writes \"out/DONORS.ANS\" "
         "beside it, and a board that shows \"out/donors.ans\" goes on showing the old bulletin "
         "(spell the value as the file is spelt)",
         "keldaran: 40 users read, 15 donators listed, 2 excluded; created \"out/DONORS.ANS\"; "
         "unchanged \"out/DONORS.ASC\", \"out/DONORS.RIP\""},
        // The example's ANSI bulletin, as the night before wrote it.
        {{"out/DONORS.ANS", "3280:626f9d4069e05ade"}}},
       AS_RUN,
       {1,
        {"1 warning, on standard error"},
        {"keldaran: KELDARAN.CFG:13: value 4 (ANSI bulletin) \"out/DONORS.ANS\" is no file, but "
         "\"out/donors.ans\" is, which differs only in case; a run writes \"out/DONORS.ANS\" "
         "beside it, and a board that shows \"out/donors.ans\" goes on showing the old bulletin "
         "(spell the value as the file is spelt)"},
        {}}},
      {"an empty user file: the good bulletins stay",
       [](ExampleBoard* b) { b->directory.write("out/CALLERS.DAT", ""); },
       {1,
        {"                Refusing out/CALLERS.DAT file ...... Aborting!", "    Checking User"},
        {"keldaran: KELDARAN.CFG:11: refused to publish: value 3 (user file) \"out/CALLERS.DAT\" "
         "is empty, so the bulletins would list nobody; no bulletin was replaced (is it the "
         "board's user file? --force publishes the empty lists)"},
        {}},
       {0,
        {"    Checking User"},
        {"keldaran: KELDARAN.CFG:11: value 3 (user file) \"out/CALLERS.DAT\" is empty, so the "
         "bulletins list nobody; published as it stands, as --force asks",
         "keldaran: 0 users read, 0 donators listed, 0 excluded; replaced \"out/DONORS.ANS\", "
         "\"out/DONORS.ASC\", \"out/DONORS.RIP\""},
        {{"out/DONORS.ANS", "1794:c1bccdb6818bd48e"},
         {"out/DONORS.ASC", "838:cc3af37504588389"},
         {"out/DONORS.RIP", "830:5be1a10d0f6acd3a"}}},
       {1,
        {"1 warning, on standard error"},
        {"keldaran: KELDARAN.CFG:11: value 3 (user file) \"out/CALLERS.DAT\" is empty; a run "
         "refuses to replace the bulletins with lists of nobody unless --force (is it the board's "
         "user file?)"},
        {}}},
  };
  // The unchanged example, from which each case takes its own lines.
  const std::string config = example_config();
  for (const ForcedMistake& c : cases) {
    SCOPED_TRACE(c.what);
    // One directory serves all three runs of a case, which is why the files are put back after
    // each of them.
    RunDirectory directory;
    ASSERT_TRUE(make_example_board(directory, config));
    RunOptions options;
    options.arguments = {"KELDARAN.CFG"};
    // The night before, which went well.
    ASSERT_EQ(run_program(directory, options).status, 0);
    // Holds a reference to |directory| and lines of its own; |text| below is made from those lines
    // once and then written before each run.
    ExampleBoard board{directory, split_lines(config)};
    // Done once, before the files are saved, so that a renamed bulletin or an emptied user file
    // belongs to the state that is restored.
    c.make(&board);
    std::string text = join(board.config, "\n");
    // A single element is a complete file that the case has put together itself. It is written
    // exactly as made, since a line ending from join would not fit the two-byte characters of
    // UTF-16.
    if (board.config.size() == 1) text = board.config[0];
    // The contents of the files by name. A snapshot keeps digests, from which nothing could be put
    // back.
    std::map<std::string, std::string> saved;
    for (const auto& [name, kind] : snapshot(directory)) {
      // Directories have no bytes to save, and the loop at the end writes back regular files
      // alone.
      if (kind != "directory") saved[name] = directory.read(name);
    }
    // The order does not matter to the result as long as the board is restored in between. --force
    // stands before the configuration and --check after it; both places are accepted.
    const struct {
      std::vector<std::string> arguments;
      // A reference into the table of cases, which outlives this array, so the long outcomes are
      // not copied.
      const Outcome& expected;
      // Passed on to outcome_of(), which keeps the last line of a check and the rows below the
      // banner of a run.
      bool check;
    } runs[] = {{{"KELDARAN.CFG"}, c.run, false},
                {{"--force", "KELDARAN.CFG"}, c.forced, false},
                {{"KELDARAN.CFG", "--check"}, c.check, true}};
    for (const auto& run : runs) {
      SCOPED_TRACE(run.arguments[0]);
      // Each run starts from the night before.
      directory.write("KELDARAN.CFG", text);
      // Taken after the configuration was written, so that this file does not show up as changed
      // by the program.
      std::map<std::string, std::string> before = snapshot(directory);
      options.arguments = run.arguments;
      RunResult result = run_program(directory, options);
      // Stops the test at a crash or a signal, before a status that means nothing is compared.
      ASSERT_TRUE(result.exited) << result.describe();
      Outcome seen = outcome_of(result, before, directory, run.check);
      // The status alone tells AS_RUN from a real outcome: -1 is no exit status. In that case the
      // forced run is held to everything the ordinary run was, messages and digests included.
      expect_outcome(seen, run.expected.status == AS_RUN.status ? c.run : run.expected);
      // The night before again, for the next run.
      for (const auto& [name, file_digest] : seen.written) {
        (void)file_digest;
        // A saved file existed before the runs and gets its bytes back; another one was made by
        // this run and has to go. After forcing the configuration without its title, for example,
        // out/DONORS.ASC and out/DONORS.RIP are rewritten and the new file "1" is removed.
        if (saved.count(name) != 0) {
          // Without this the next run would find the bulletins of the last one, and its summary
          // could say "unchanged" where the table expects "replaced".
          directory.write(name, saved.at(name));
        } else {
          // A created file left behind would be reported as replaced the next time, and a check
          // could find files that the night before did not have.
          remove(directory.at(name).c_str());
        }
      }
    }
  }
}

}  // namespace
}  // namespace run_harness
