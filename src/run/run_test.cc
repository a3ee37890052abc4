/*
 * Runs the whole program against an in-memory file system and a screen model, then checks what a
 * run leaves behind: its status, the bytes of the bulletins, the logged opens and calls, the text
 * on the screen and the lines for the sysop. A test first puts a configuration and a user file in
 * place with add_board(), then the old bulletins, then the faults, and runs last, because links
 * and faults refer to files that must already exist. The failure tests share one demand: unless an
 * undo is itself impossible, the old bulletins stand as they were after a failed run. The
 * environment variable KELDARAN_LOCK_WAIT is the one state shared between tests, so a test that
 * sets it also removes it.
 */
#include "run/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/path_probe.h"
#include "platform/screen_model.h"
#include "platform/temporary_files.h"
#include "replace/commit_record.h"
#include "run/console_screens.h"
#include "testing/commit_steps.h"
#include "testing/memory_file_system.h"

namespace {

// A configuration file: title, label, the four paths, ten keys of 9,
// the standard colour scheme, a header and no trailer.
std::string config_text(const std::string& user_file, const std::string& ansi,
                        const std::string& ascii, const std::string& rip) {
  std::string text = "; test board\nFriends\nCallers Have Donated\n" + user_file + "\n" + ansi +
                     "\n" + ascii + "\n" + rip + "\n";
  // Ten keys of 9 and then fourteen pairs of 1 and 37: the values are read by position, so a
  // changed count would make the header and trailer lines be taken for something else.
  for (int i = 0; i < 10; i++) text += "9\n";
  text += "40\n44\n";
  for (int i = 0; i < 14; i++) text += "1\n37\n";
  // The header text is what the first test looks for at the very start of each bulletin. NONE in
  // the trailer's place stands for no trailer.
  text += "Thanks!\nNONE\n";
  return text;
}

// Builds one user record of 315 bytes: the length of the name in byte 0, the name from byte 1 on,
// and the donor value in byte 152, with zeros elsewhere. For "ANN" and 5, byte 0 is 3, bytes 1 to
// 3 are the letters and byte 152 is 5.
std::string record(const std::string& name, int donor_value) {
  std::string bytes(315, '\0');
  bytes[0] = static_cast<char>(name.size());
  // Replaces as many bytes as it puts in, so the record keeps its 315 bytes. A record of another
  // size would shift every record after it in the user file.
  bytes.replace(1, name.size(), name);
  bytes[152] = static_cast<char>(donor_value);
  return bytes;
}

// What one run works on and leaves behind. The file system and the screen are set up before the
// run and looked at after it; status has a value only once a run has been made.
struct Outcome {
  int status;
  MemoryFileSystem files;
  ScreenModel screen;
};

// Takes the arguments without the program name and by value, so that the name can be put in front
// without touching the caller's list. It goes through the overload that drops the sysop's lines;
// tests that check those lines call run_keldaran() with a Messages of their own.
void run(std::vector<const char*> argv, Outcome* outcome) {
  argv.insert(argv.begin(), "keldaran");
  outcome->status =
      run_keldaran(static_cast<int>(argv.size()), argv.data(), &outcome->files, &outcome->screen);
}

// Puts the configuration and a user file of three records in place, but no bulletin: a test that
// needs an old one adds it afterwards. ANN (5) and CAROLINE (2) are donators and BOB (0) is not,
// hence "3 users read, 2 donators listed" in the expected messages.
void add_board(Outcome* outcome, const std::string& config_path, const std::string& ansi,
               const std::string& ascii, const std::string& rip) {
  outcome->files.put(config_path, config_text("USERS.DAT", ansi, ascii, rip));
  outcome->files.put("USERS.DAT", record("ANN", 5) + record("BOB", 0) + record("CAROLINE", 2));
}

// Sets or (with null) removes KELDARAN_LOCK_WAIT for the runs that follow.
void set_lock_wait(const char* seconds) {
#ifdef _WIN32
  // On Windows an empty value removes the variable, so this one call serves both cases.
  _putenv_s("KELDARAN_LOCK_WAIT", seconds ? seconds : "");
#else
  if (seconds) {
    // The last argument lets the new value replace one that is already set.
    setenv("KELDARAN_LOCK_WAIT", seconds, 1);
  } else {
    unsetenv("KELDARAN_LOCK_WAIT");
  }
#endif
}

// The steps of a run's commit in the file system's call log: where the
// signals are held back and let go, and each call that moves, removes or
// writes over a bulletin of |paths| (or its temporaries, their letters
// left out: "a/.D.ANS.keldaran-*") or syncs one of their directories.
// "failed" marks the calls a test made fail, not those that fail by
// themselves (an exchange with nothing at the bulletin's name).
std::vector<std::string> commit_steps(const MemoryFileSystem& files,
                                      const std::vector<std::string>& paths) {
  // The blank that ends each name is part of the match: without it "replace " would also match the
  // start of "replace_keeping_old ".
  static const char* const CALLS[] = {"exchange ",       "rename_new ",
                                      "replace ",        "replace_keeping_old ",
                                      "remove_if_same ", "write_at "};
  std::vector<std::string> steps;
  // Each line is a copy, since it is cut and rewritten below while the log stays as it was.
  for (std::string line : files.call_log) {
    if (line == "hold" || line == "release") {
      steps.push_back(line);
      continue;
    }
    // Drops the first word of the log line, so that the line starts with the name of the call.
    // With no blank in the line, find() gives npos, npos + 1 is 0, and nothing is erased.
    line.erase(0, line.find(' ') + 1);
    // The letters of a temporary's name differ from file to file, so they become "*" and the
    // expected steps can be written down as constants. The search goes on from at + 1, so a line
    // with two such names has both rewritten and the loop moves forward.
    for (size_t at = line.find("keldaran-"); at != std::string::npos;
         at = line.find("keldaran-", at + 1)) {
      // "keldaran-" is 9 characters long, so at + 9 is where the letters begin. The names of the
      // commit record begin with "journal" there and are left whole.
      if (line.compare(at + 9, 7, "journal") != 0) line.replace(at + 9, TEMPORARY_LETTERS, "*");
    }
    bool wanted = false;
    for (const std::string& path : paths) {
      // Each path needs a slash. For "a/D.ANS" this gives "a" and "D.ANS"; for a bare "D.ANS" both
      // would be the whole string, and neither the directory's sync nor the temporaries would be
      // matched.
      std::string directory = path.substr(0, path.find_last_of('/'));
      std::string name = path.substr(path.find_last_of('/') + 1);
      wanted = wanted || line == "sync_directory " + directory ||
               line == "sync_directory " + directory + " failed";
      for (const char* call : CALLS) {
        if (line.rfind(call, 0) != 0) continue;
        // Writes over the bulletin itself, any other step on it or on its
        // temporaries.
        const std::string named[] = {path, directory + "/." + name + ".keldaran-*"};
        // For write_at only the bulletin itself is looked for, which keeps out the writes that
        // fill a temporary. The other calls count for either name.
        for (int i = 0; i < (std::string(call) == "write_at " ? 1 : 2); i++) {
          size_t at = line.find(named[i]);
          size_t end = at + named[i].size();
          // The name must end where the line ends or at a blank, so "a/D.ANS" does not match
          // "a/D.ANSI". The test for npos comes first because end means nothing when the name was
          // not found.
          wanted = wanted || (at != std::string::npos && (end == line.size() || line[end] == ' '));
        }
      }
    }
    if (wanted) steps.push_back(line);
  }
  return steps;
}

// The opens of a run's log, without the steps of its commit.
std::vector<std::string> opens(const std::vector<std::string>& log) {
  // Keeps the tries to open a file, failed ones included, and drops entries such as "hold",
  // "release" and "pause", so a test can check how far a run got without caring about its commit.
  std::vector<std::string> found;
  for (const std::string& step : log) {
    if (step.rfind("read ", 0) == 0 || step.rfind("write ", 0) == 0) found.push_back(step);
  }
  return found;
}

// A run with three old bulletins that goes through. The second argument must leave no trace, so
// "ignored.cfg" is missing from the expected opens.
TEST(Run, OpensInOrderAndWritesEveryWantedBulletin) {
  Outcome outcome;
  add_board(&outcome, "BOARD.CFG", "a/D.ANS", "a/D.ASC", "a/D.RIP");
  for (const char* path : {"a/D.ANS", "a/D.ASC", "a/D.RIP"}) outcome.files.put(path, "old");
  run({"BOARD.CFG", "ignored.cfg"}, &outcome);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.files.log,
            std::vector<std::string>({"read BOARD.CFG", "read USERS.DAT", "write a/D.ANS",
                                      "write a/D.ASC", "write a/D.RIP", "hold", "release"}));
  // Every bulletin is committed with the signals held back, its directory
  // synced once, and only then is any old bulletin let go.
  EXPECT_EQ(
      commit_steps(outcome.files, {"a/D.ANS", "a/D.ASC", "a/D.RIP"}),
      std::vector<std::string>(
          {"hold", "exchange a/.D.ANS.keldaran-* a/D.ANS", "exchange a/.D.ASC.keldaran-* a/D.ASC",
           "exchange a/.D.RIP.keldaran-* a/D.RIP", "sync_directory a",
           "remove_if_same a/.D.ANS.keldaran-*", "remove_if_same a/.D.ASC.keldaran-*",
           "remove_if_same a/.D.RIP.keldaran-*", "release"}));
  // The exact list also shows that no temporary is left beside the bulletins.
  EXPECT_EQ(outcome.files.names("a"), std::vector<std::string>({"D.ANS", "D.ASC", "D.RIP"}));
  for (const char* path : {"a/D.ANS", "a/D.ASC", "a/D.RIP"}) {
    const std::string bytes = outcome.files.bytes(path);
    size_t ann = bytes.find("ANN"), caroline = bytes.find("CAROLINE");
    EXPECT_NE(ann, std::string::npos) << path;
    EXPECT_NE(caroline, std::string::npos) << path;
    EXPECT_LT(ann, caroline) << path << ": names in user-file order";
    EXPECT_EQ(bytes.find("BOB"), std::string::npos) << path;
    EXPECT_EQ(bytes.rfind("Thanks!\r\n", 0), 0u) << path << ": header first";
    EXPECT_NE(bytes.find("2 Callers Have Donated"), std::string::npos) << path;
  }
  EXPECT_EQ(outcome.screen.row_text(13), "    Checking User 3 to find the best type of users!!!!");
}

// Tries the marker beside two near misses, one in lower case and one with a blank at its end. The
// log must show "write NONE " with that blank, so the path is used as the configuration gives it.
TEST(Run, BulletinPathsOfNoneAreSkipped) {
  Outcome outcome;
  add_board(&outcome, "BOARD.CFG", "NONE", "none", "NONE ");
  run({"BOARD.CFG"}, &outcome);
  EXPECT_EQ(outcome.status, 0);
  // Only the exact upper-case word is the marker; the others are file names.
  EXPECT_EQ(opens(outcome.files.log), std::vector<std::string>({"read BOARD.CFG", "read USERS.DAT",
                                                                "write none", "write NONE "}));
  EXPECT_FALSE(outcome.files.exists("NONE"));
}

// With no bulletin wanted there is nothing to write, yet the user file is still read to its end:
// the progress line reaches the third and last record.
TEST(Run, ScanRunsWithNoBulletinOpen) {
  Outcome outcome;
  add_board(&outcome, "BOARD.CFG", "NONE", "NONE", "NONE");
  run({"BOARD.CFG"}, &outcome);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.screen.row_text(13), "    Checking User 3 to find the best type of users!!!!");
}

TEST(Run, DefaultConfigurationAndUsageScreen) {
  {
    // Nothing is put in the file system, so the default configuration cannot be found. This is the
    // case that brings up the usage screen.
    Outcome outcome;
    run({}, &outcome);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.files.log, std::vector<std::string>({"read KELDARAN.CFG"}));
    EXPECT_EQ(outcome.screen.row_text(11), "Cannot Open Config File Keldaran.cfg!");
    EXPECT_EQ(outcome.screen.row_text(13), "Usage:   Keldaran <config.name>");
    // The 25 blanks put the caret in column 26, under the dot of "config.name" in the usage line
    // above: "<" stands in column 19 and "config" fills columns 20 to 25. The colour check of
    // cell(26, 14) below relies on the same column.
    EXPECT_EQ(outcome.screen.row_text(14), std::string(25, ' ') + "^");
    EXPECT_EQ(outcome.screen.row_text(15), std::string(25, ' ') + "Name Of Configuration File");
    EXPECT_EQ(outcome.screen.row_text(17), "   PLEASE SEE KELDARAN.DOC FOR MORE DETAILS!");
    EXPECT_EQ(outcome.screen.cell(1, 11).colour, 142);
    EXPECT_EQ(outcome.screen.cell(1, 13).colour, 12);
    EXPECT_EQ(outcome.screen.cell(26, 14).colour, 14);
    EXPECT_EQ(outcome.screen.cell(4, 17).colour, 15);
    EXPECT_EQ(outcome.screen.bells(), 4);
  }
  {
    // A name that differs only in case is the default file too.
    Outcome outcome;
    add_board(&outcome, "Keldaran.cfg", "NONE", "NONE", "NONE");
    run({}, &outcome);
    EXPECT_EQ(outcome.status, 0);
    // Entry 1 is the second open. The one before it is the try with the upper-case name, which the
    // first block shows as the first file a run without arguments asks for.
    EXPECT_EQ(outcome.files.log[1], "read Keldaran.cfg");
  }
  {
    // A named file that is missing is reported, never the usage screen.
    Outcome outcome;
    // The default file is there on purpose: a run given a name must not fall back to it when that
    // name is missing.
    add_board(&outcome, "KELDARAN.CFG", "NONE", "NONE", "NONE");
    run({"MISSING.CFG"}, &outcome);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.screen.row_text(11),
              std::string(11, ' ') + "Error Opening MISSING.CFG file for Input ...... Aborting!");
    EXPECT_EQ(outcome.screen.bells(), 2);
  }
}

TEST(Run, FailedOpensStopTheRunAndReplaceNothing) {
  struct Case {
    const char* what;
    const char* refused;
    std::vector<std::string> opens;
    std::string row_11;
  };
  const Case cases[] = {
      {"user file",
       "USERS.DAT",
       {"read BOARD.CFG", "read USERS.DAT"},
       std::string(12, ' ') + "Error Opening USERS.DAT file for Input ...... Aborting!"},
      {"the second bulletin",
       "D.ASC",
       {"read BOARD.CFG", "read USERS.DAT", "write D.ANS", "write D.ASC"},
       std::string(13, ' ') + "Error Opening D.ASC file for Output ...... Aborting!"},
  };
  for (const Case& c : cases) {
    Outcome outcome;
    add_board(&outcome, "BOARD.CFG", "D.ANS", "D.ASC", "D.RIP");
    outcome.files.put("D.ANS", "old ansi");
    outcome.files.refused.insert(c.refused);
    run({"BOARD.CFG"}, &outcome);
    EXPECT_EQ(outcome.status, 1) << c.what;
    EXPECT_EQ(outcome.files.log, c.opens) << c.what;
    EXPECT_EQ(outcome.screen.row_text(11), c.row_11) << c.what;
    EXPECT_EQ(outcome.files.bytes("D.ANS"), "old ansi") << c.what;
    EXPECT_FALSE(outcome.files.exists("D.ASC")) << c.what;
    EXPECT_FALSE(outcome.files.exists("D.RIP")) << c.what;
  }
}

TEST(Run, FailedWriteReplacesNoBulletin) {
  Outcome outcome;
  add_board(&outcome, "BOARD.CFG", "D.ANS", "D.ASC", "NONE");
  outcome.files.put("D.ANS", "old ansi");
  // Leaves too little room for a bulletin, so the failure comes from a write and not from an open.
  // D.ANS must keep its old bytes and D.ASC must not appear, as nothing is put in place before
  // every bulletin has been written.
  outcome.files.write_capacity = 100;
  run({"BOARD.CFG"}, &outcome);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.files.bytes("D.ANS"), "old ansi");
  EXPECT_FALSE(outcome.files.exists("D.ASC"));
  EXPECT_EQ(outcome.screen.row_text(11),
            std::string(19, ' ') + "Error Writing D.ANS file ...... Aborting!");
}

// Any step of the commit that fails undoes the steps already taken, in
// reverse order, so that every old bulletin stands as it was, and the new
// ones are thrown away; the failure line names the bulletin whose step
// failed.
TEST(Run, FailedCommitStepPutsEveryOldBulletinBack) {
  // One fault and the commit it must lead to. fault runs once the old bulletins are in place;
  // steps is what commit_steps() must give, and named is the bulletin in the failure line on the
  // screen.
  struct Case {
    const char* what;
    void (*fault)(MemoryFileSystem*);
    std::vector<std::string> steps;  // the log from "hold" on
    const char* named;
  };
  // Of the three bulletins, a/D.ANS and a/D.RIP have an old file and b/D.ASC has none. An old file
  // is exchanged with its temporary, and the same exchange once more undoes that. For b/D.ASC the
  // exchange finds nothing to swap, so rename_new follows, and the undo is remove_if_same on the
  // bulletin. After an undo the temporaries hold the new bytes, so removing them throws the new
  // bulletins away.
  const Case cases[] = {
      {"the second commit",
       [](MemoryFileSystem* files) { files->fail_commit("b/D.ASC"); },
       {"hold", "exchange a/.D.ANS.keldaran-* a/D.ANS",
        "exchange b/.D.ASC.keldaran-* b/D.ASC failed", "exchange a/.D.ANS.keldaran-* a/D.ANS",
        "release", "remove_if_same a/.D.ANS.keldaran-*", "remove_if_same b/.D.ASC.keldaran-*",
        "remove_if_same a/.D.RIP.keldaran-*"},
       "b/D.ASC"},
      {"the third commit",
       [](MemoryFileSystem* files) { files->fail_commit("a/D.RIP"); },
       {"hold", "exchange a/.D.ANS.keldaran-* a/D.ANS", "exchange b/.D.ASC.keldaran-* b/D.ASC",
        "rename_new b/.D.ASC.keldaran-* b/D.ASC", "exchange a/.D.RIP.keldaran-* a/D.RIP failed",
        "remove_if_same b/D.ASC", "exchange a/.D.ANS.keldaran-* a/D.ANS", "release",
        "remove_if_same a/.D.ANS.keldaran-*", "remove_if_same b/.D.ASC.keldaran-*",
        "remove_if_same a/.D.RIP.keldaran-*"},
       "a/D.RIP"},
      {"the sync of the second directory",
       [](MemoryFileSystem* files) { files->fail("sync_directory", "b"); },
       {"hold", "exchange a/.D.ANS.keldaran-* a/D.ANS", "exchange b/.D.ASC.keldaran-* b/D.ASC",
        "rename_new b/.D.ASC.keldaran-* b/D.ASC", "exchange a/.D.RIP.keldaran-* a/D.RIP",
        "sync_directory a", "sync_directory b failed", "exchange a/.D.RIP.keldaran-* a/D.RIP",
        "remove_if_same b/D.ASC", "exchange a/.D.ANS.keldaran-* a/D.ANS", "release",
        "remove_if_same a/.D.ANS.keldaran-*", "remove_if_same b/.D.ASC.keldaran-*",
        "remove_if_same a/.D.RIP.keldaran-*"},
       "b/D.ASC"},
      {"an undo as well: the others are still put back",
       [](MemoryFileSystem* files) {
         // Two faults at once: the third commit fails, and then the undo of b/D.ASC fails too. The
         // undo must go on to a/D.ANS all the same, and the failure line still names a/D.RIP,
         // where the trouble began.
         files->fail_commit("a/D.RIP");
         files->fail_undo("b/D.ASC");
       },
       {"hold", "exchange a/.D.ANS.keldaran-* a/D.ANS", "exchange b/.D.ASC.keldaran-* b/D.ASC",
        "rename_new b/.D.ASC.keldaran-* b/D.ASC", "exchange a/.D.RIP.keldaran-* a/D.RIP failed",
        "remove_if_same b/D.ASC failed", "exchange a/.D.ANS.keldaran-* a/D.ANS", "release",
        // The new b/D.ASC stays where it could not be taken back.
        "remove_if_same a/.D.ANS.keldaran-*", "remove_if_same a/.D.RIP.keldaran-*"},
       "a/D.RIP"},
      {"a bulletin that cannot be undone is committed last, after the others",
       [](MemoryFileSystem* files) {
         // Rewritten in place (it has a second name), and may not be read.
         files->link("a/D.ANS", "a/SAME.ANS");
         // With no way to read the old bytes there is no copy to put back, so this bulletin has to
         // wait until the others are in place. As a/D.RIP fails before its turn, the expected
         // steps hold no write_at on a/D.ANS and its old bytes survive.
         files->make_write_only("a/D.ANS");
         files->fail_commit("a/D.RIP");
       },
       {"hold", "exchange b/.D.ASC.keldaran-* b/D.ASC", "rename_new b/.D.ASC.keldaran-* b/D.ASC",
        "exchange a/.D.RIP.keldaran-* a/D.RIP failed", "remove_if_same b/D.ASC", "release",
        "remove_if_same b/.D.ASC.keldaran-*", "remove_if_same a/.D.RIP.keldaran-*"},
       "a/D.RIP"},
      {"the close (flush and sync) of the last: nothing is committed",
       // The temporaries are synced in order: a/D.ANS's, b/D.ASC's, then
       // a/D.RIP's, the second in a.
       [](MemoryFileSystem* files) { files->fail("sync", "a/(unnamed)", EIO, 1); },
       {},
       "a/D.RIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome outcome;
    add_board(&outcome, "BOARD.CFG", "a/D.ANS", "b/D.ASC", "a/D.RIP");
    outcome.files.put("a/D.ANS", "old ansi");
    outcome.files.put("a/D.RIP", "old rip");
    // Has to come after the old bulletins are put in place, as one of the faults links a/D.ANS and
    // takes away the right to read it.
    c.fault(&outcome.files);
    run({"BOARD.CFG"}, &outcome);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(commit_steps(outcome.files, {"a/D.ANS", "b/D.ASC", "a/D.RIP"}), c.steps);
    // Signals must be let go on the failing paths too, or the process would stay deaf to them
    // after the run.
    EXPECT_FALSE(outcome.files.signals_held);
    EXPECT_EQ(outcome.files.bytes("a/D.ANS"), "old ansi");
    EXPECT_EQ(outcome.files.bytes("a/D.RIP"), "old rip");
    // Any count other than 0 becomes true. Where the undo of b/D.ASC was made to fail, the new
    // file stays there, so its absence can be asked for only in the other cases.
    bool undo_failed = std::count(c.steps.begin(), c.steps.end(), "remove_if_same b/D.ASC failed");
    if (!undo_failed) {
      EXPECT_FALSE(outcome.files.exists("b/D.ASC"));
    }
    // No temporary is left.
    for (const char* directory : {"a", "b"}) {
      for (const std::string& name : outcome.files.names(directory)) {
        EXPECT_EQ(name.find("keldaran-"), std::string::npos) << name;
      }
    }
    std::string line = std::string("Error Writing ") + c.named + " file ...... Aborting!";
    // "Error Writing " and " file ...... Aborting!" are 14 + 22 = 36 characters, and each path
    // here has 7. For 43 the line starts in column 19, so 18 blanks come before it; a path of
    // another length in the table would need this sum changed.
    EXPECT_EQ(outcome.screen.row_text(11), std::string(message_column(36 + 7) - 1, ' ') + line);
    EXPECT_EQ(outcome.screen.cell(message_column(36 + 7), 11).colour, 12);
  }
}

// A bulletin rewritten in place changes no directory entry, so nothing is
// synced for it; each other directory is synced once.
TEST(Run, EachDirectoryIsSyncedOnce) {
  // Directory a gets two new names but one sync. b/D.ASC has a second name, so it is rewritten in
  // place and b needs no sync at all.
  Outcome outcome;
  add_board(&outcome, "BOARD.CFG", "a/D.ANS", "b/D.ASC", "a/D.RIP");
  outcome.files.put("b/D.ASC", "old ascii");
  outcome.files.link("b/D.ASC", "b/SAME.ASC");
  run({"BOARD.CFG"}, &outcome);
  EXPECT_EQ(outcome.status, 0);
  std::vector<std::string> syncs;
  for (const std::string& step : commit_steps(outcome.files, {"a/D.ANS", "b/D.ASC", "a/D.RIP"})) {
    if (step.rfind("sync_directory ", 0) == 0) syncs.push_back(step);
  }
  EXPECT_EQ(syncs, std::vector<std::string>({"sync_directory a"}));
  // Both names must still lead to one file. Had the bulletin been exchanged for a new file,
  // SAME.ASC would have kept "old ascii".
  EXPECT_EQ(outcome.files.bytes("b/SAME.ASC"), outcome.files.bytes("b/D.ASC"));
  EXPECT_NE(outcome.files.bytes("b/D.ASC"), "old ascii");
}

// A bulletin that cannot be written stops the scan at once, instead of
// going on to the end of a user file that may not end.
TEST(Run, FailedWriteDuringTheScanStopsIt) {
  Outcome outcome;
  add_board(&outcome, "BOARD.CFG", "D.ANS", "NONE", "NONE");
  std::string users;
  for (int i = 0; i < 3000; i++) users += record("DONATOR" + std::to_string(i), 1);
  // Takes the place of the three records from add_board(). All 3000 are donators, so each adds to
  // the bulletin and the room for 40000 bytes runs out while the scan is still under way.
  outcome.files.put("USERS.DAT", users);
  outcome.files.put("D.ANS", "old ansi");
  outcome.files.write_capacity = 40000;
  run({"BOARD.CFG"}, &outcome);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.files.bytes("D.ANS"), "old ansi");
  EXPECT_EQ(outcome.screen.row_text(11),
            std::string(19, ' ') + "Error Writing D.ANS file ...... Aborting!");
  // The progress line stopped well before the last of the 3000 records.
  const std::string progress = outcome.screen.row_text(13);
  // An ASSERT, since the next line reads a number out of this text and cannot go on without it.
  // The prefix is 18 characters long, so substr(18) starts at the record number, and stoi() stops
  // at the blank after it.
  ASSERT_EQ(progress.rfind("    Checking User ", 0), 0u) << progress;
  EXPECT_LT(std::stoi(progress.substr(18)), 3000) << progress;
}

// A configuration that cannot be read to its end is no configuration: the
// bulletins would lose their colours, header and trailer.
TEST(Run, ReadErrorInTheConfigurationFailsTheRun) {
  Outcome outcome;
  add_board(&outcome, "BOARD.CFG", "D.ANS", "D.ASC", "NONE");
  // Byte 60 of this configuration lies inside the ASCII path: the lines up to and including the
  // ANSI path take 58 bytes. The run thus has some usable settings when the read fails, and must
  // still open nothing else.
  outcome.files.failing_reads["BOARD.CFG"] = 60;
  run({"BOARD.CFG"}, &outcome);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(opens(outcome.files.log), std::vector<std::string>({"read BOARD.CFG"}));
  EXPECT_EQ(outcome.screen.row_text(11),
            std::string(17, ' ') + "Error Reading BOARD.CFG file ...... Aborting!");
}

// A second run of one configuration waits for the first, and gives up after
// KELDARAN_LOCK_WAIT seconds with nothing opened beyond the configuration.
TEST(Run, SecondRunOfAConfigurationWaitsForTheFirst) {
  {
    Outcome outcome;
    add_board(&outcome, "BOARD.CFG", "D.ANS", "NONE", "NONE");
    // The lock belongs to the directory that holds the configuration. It is busy for three looks,
    // so the run pauses three times and then goes on within its usual wait.
    outcome.files.busy_locks["."] = 3;
    run({"BOARD.CFG"}, &outcome);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(std::count(outcome.files.log.begin(), outcome.files.log.end(), "pause"), 3);
    EXPECT_EQ(outcome.screen.row_text(11), "");  // the waiting line is gone again
    EXPECT_TRUE(outcome.files.exists("D.ANS"));
  }
  {
    set_lock_wait("1");
    Outcome outcome;
    add_board(&outcome, "BOARD.CFG", "D.ANS", "NONE", "NONE");
    // A count of -1 keeps the lock busy for good, so only the time limit ends the wait. One second
    // takes 10 pauses, which makes each pause a tenth of a second.
    outcome.files.busy_locks["."] = -1;
    run({"BOARD.CFG"}, &outcome);
    // Removed right after the run, so that the short wait does not reach the tests that follow in
    // the same process.
    set_lock_wait(nullptr);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(std::count(outcome.files.log.begin(), outcome.files.log.end(), "pause"), 10);
    EXPECT_EQ(opens(outcome.files.log), std::vector<std::string>({"read BOARD.CFG"}));
    EXPECT_EQ(outcome.screen.row_text(11),
              std::string(17, ' ') + "Error Locking BOARD.CFG file ...... Aborting!");
  }
}

// A bulletin that another program holds open is waited for as a lock is:
// let go in time, the run goes through; held past KELDARAN_LOCK_WAIT, the
// run fails with a line that says it is in use, and no bulletin changes.
TEST(Run, BulletinInUseIsWaitedForThenTold) {
  // Messages about a relative path add the directory it is relative to. It is asked for at run
  // time, as the tests may be started from anywhere.
  const std::string here = " (relative to " + current_directory() + ")";
  struct Case {
    const char* what;
    int held_looks;
    const char* wait;
    int status;
    long pauses;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"let go after three looks", 3, nullptr, 0, 3, {}},
      {"held past a wait of one second",
       -1,
       "1",
       1,
       10,
       {"keldaran: BOARD.CFG:6: cannot replace the ASCII bulletin \"D.ASC\"" + here +
        ": the file is in use by another program, still after 1 second (KELDARAN_LOCK_WAIT sets "
        "how long a run waits); no bulletin was replaced"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_lock_wait(c.wait);
    Outcome outcome;
    add_board(&outcome, "BOARD.CFG", "D.ANS", "D.ASC", "NONE");
    outcome.files.put("D.ANS", "old ANSI");
    outcome.files.put("D.ASC", "old ASCII");
    // D.ASC, the second bulletin, is the one in use. When it stays so, D.ANS must keep its old
    // bytes as well, since the bulletins are replaced as a set.
    outcome.files.files_in_use["D.ASC"] = c.held_looks;
    const char* argv[] = {"keldaran", "-q", "BOARD.CFG"};
    Messages messages;
    // Calls the overload that takes a Messages, as the lines are compared below. The arguments
    // include -q, and the failure must still be told with it.
    outcome.status =
        run_keldaran(parse_command_line(3, argv), &outcome.files, &outcome.screen, &messages);
    set_lock_wait(nullptr);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(std::count(outcome.files.log.begin(), outcome.files.log.end(), "pause"), c.pauses);
    if (c.status == 0) {
      EXPECT_NE(outcome.files.bytes("D.ASC"), "old ASCII");
      EXPECT_NE(outcome.files.bytes("D.ANS"), "old ANSI");
    } else {
      EXPECT_EQ(messages.lines(), c.messages);
      EXPECT_EQ(outcome.files.bytes("D.ASC"), "old ASCII");
      EXPECT_EQ(outcome.files.bytes("D.ANS"), "old ANSI");
    }
  }
}

TEST(Run, BulletinThatNamesAnInputIsRefused) {
  for (const char* path : {"USERS.DAT", "BOARD.CFG"}) {
    Outcome outcome;
    add_board(&outcome, "BOARD.CFG", "NONE", path, "NONE");
    // Kept before the run, as the file under test is one that the run itself reads. With BOARD.CFG
    // as its own bulletin, a write would destroy the configuration.
    std::string before = outcome.files.bytes(path);
    run({"BOARD.CFG"}, &outcome);
    EXPECT_EQ(outcome.status, 1) << path;
    EXPECT_EQ(outcome.files.bytes(path), before) << path;
  }
}

TEST(Run, EmptyBulletinPathIsReported) {
  Outcome outcome;
  // An empty path is not the same as NONE: it counts as a wanted bulletin that cannot be opened,
  // so the run fails instead of skipping it.
  add_board(&outcome, "BOARD.CFG", "", "NONE", "NONE");
  run({"BOARD.CFG"}, &outcome);
  EXPECT_EQ(outcome.status, 1);
  // Two blanks between the words; L is 47, so the line starts at column 17.
  EXPECT_EQ(outcome.screen.row_text(11),
            std::string(16, ' ') + "Error Opening  file for Output ...... Aborting!");
}

// The lines for the sysop that go below the screen.
TEST(Run, TellsTheSysopWhatHappened) {
  // One run and the exact lines it must leave for the sysop. prepare fills an empty file system
  // and sets the faults; the lines are compared as a whole, so a line too many fails the case as
  // surely as a wrong one.
  struct Case {
    const char* what;
    std::vector<const char*> argv;
    std::function<void(Outcome*)> prepare;
    int status;
    std::vector<std::string> messages;
  };
  const std::string here = " (relative to " + current_directory() + ")";
  const Case cases[] = {
      {"a run that goes through, with arguments for someone else",
       {"BOARD.CFG", "/N", "3"},
       [](Outcome* outcome) { add_board(outcome, "BOARD.CFG", "D.ANS", "NONE", "D.RIP"); },
       0,
       {"keldaran: ignored 2 arguments after the configuration file: \"/N\" \"3\"",
        "keldaran: 3 users read, 2 donators listed, 0 excluded; created \"D.ANS\", \"D.RIP\""}},
      {"a user file that may not be read",
       {"BOARD.CFG"},
       [](Outcome* outcome) {
         add_board(outcome, "BOARD.CFG", "D.ANS", "D.ASC", "D.RIP");
         // A refused open is reported as a missing file, hence "No such file or directory"
         // although the file was put there.
         outcome->files.refused.insert("USERS.DAT");
       },
       1,
       {"keldaran: BOARD.CFG:4: cannot open the user file \"USERS.DAT\"" + here +
        ": No such file or directory"}},
      {"a bulletin that names the user file",
       {"BOARD.CFG"},
       [](Outcome* outcome) { add_board(outcome, "BOARD.CFG", "NONE", "USERS.DAT", "NONE"); },
       1,
       {"keldaran: BOARD.CFG:6: refused to write the ASCII bulletin \"USERS.DAT\"" + here +
        ": it is the user file or the configuration file, which a bulletin must never "
        "overwrite"}},
      {"a full disk",
       {"BOARD.CFG"},
       [](Outcome* outcome) {
         add_board(outcome, "BOARD.CFG", "NONE", "NONE", "D.RIP");
         outcome->files.write_capacity = 100;
       },
       1,
       {"keldaran: BOARD.CFG:7: cannot write the RIP bulletin \"D.RIP\"" + here +
        ": No space left on device"}},
      {"a record left by a run stopped while it wrote over a bulletin it may not read",
       {"BOARD.CFG"},
       [](Outcome* outcome) {
         add_board(outcome, "BOARD.CFG", "D.ANS", "NONE", "NONE");
         outcome->files.put("D.ANS", "old or part-written");
         outcome->files.link("D.ANS", "SAME.ANS");
         outcome->files.make_write_only("D.ANS");
         // Builds by hand the record that a stopped run would have left. The bulletin has two
         // names and cannot be read, so no old bytes exist to put back: the new run says so,
         // leaves the file as it is and then goes on to rewrite it.
         CommitStep step =
             CommitStep::rewritten_in_place(".", MemoryFileSystem::identity_of("."), "D.ANS",
                                            outcome->files.identity_at("D.ANS"), nullptr, nullptr);
         step.bulletin = 0;
         // The record's name is made from the configuration's name, which is how the next run of
         // the same configuration comes upon it.
         outcome->files.put(".BOARD.CFG.keldaran-journal", encode_commit_record({step}));
       },
       0,
       {"keldaran: \".BOARD.CFG.keldaran-journal\": a run was stopped while it put its bulletins "
        "in place; its old bulletins were put back first (no other had been replaced yet); left "
        "as they are, perhaps part-written, as no copy of their old bytes could be kept (this "
        "user may write them but not read them): \"D.ANS\"",
        "keldaran: 3 users read, 2 donators listed, 0 excluded; rewritten in place \"D.ANS\""}},
      {"a record whose old bulletin was removed since from its hidden name (stopped after the "
       "first of two exchanges)",
       {"BOARD.CFG"},
       [](Outcome* outcome) {
         // D.ANS holds the file the record calls new, so its old one is wanted back, but the
         // identity 987654321 belongs to no file here and D.ANS is left alone. D.ASC still holds
         // the file the record calls old, so it counts as not yet replaced. The run then goes on
         // and replaces both.
         add_board(outcome, "BOARD.CFG", "D.ANS", "D.ASC", "NONE");
         outcome->files.put("D.ANS", "the new one of the stopped run");
         outcome->files.put("D.ASC", "the old one, not yet replaced");
         outcome->files.put(".BOARD.CFG.keldaran-journal",
                            encode_commit_record(
                                {replaced_step(0, ".", "D.ANS", {1, 987654321},
                                               outcome->files.identity_at("D.ANS")),
                                 replaced_step(1, ".", "D.ASC", outcome->files.identity_at("D.ASC"),
                                               {1, 987654322})}));
       },
       0,
       {"keldaran: \".BOARD.CFG.keldaran-journal\": a run was stopped while it put its bulletins "
        "in place; its old bulletins were put back first (no other had been replaced yet); left "
        "as they are, as their old files were gone from where the record kept them: \"D.ANS\"",
        "keldaran: 3 users read, 2 donators listed, 0 excluded; replaced \"D.ANS\", \"D.ASC\""}},
      {"a TMPDIR that takes no file: the new bytes of a bulletin rewritten in place wait "
       "beside it",
       {"BOARD.CFG"},
       [](Outcome* outcome) {
         add_board(outcome, "BOARD.CFG", "D.ANS", "NONE", "NONE");
         outcome->files.put("D.ANS", "old");
         outcome->files.link("D.ANS", "SAME.ANS");
         // The first place for scratch files fails. The run falls back to the bulletin's own
         // directory without a word to the sysop, as nothing was lost by it.
         outcome->files.fail("open_scratch", "TMPDIR", ENOENT);
       },
       0,
       {"keldaran: 3 users read, 2 donators listed, 0 excluded; rewritten in place \"D.ANS\""}},
      {"no scratch file anywhere: each directory tried is named",
       {"BOARD.CFG"},
       [](Outcome* outcome) {
         add_board(outcome, "BOARD.CFG", "D.ANS", "NONE", "NONE");
         outcome->files.put("D.ANS", "old");
         outcome->files.link("D.ANS", "SAME.ANS");
         // The link makes a scratch file necessary, and then each of the three places fails for a
         // different reason, so the message can be checked for naming each with its own error. The
         // text for EOPNOTSUPP is asked from strerror(), as its wording differs between systems.
         outcome->files.fail("open_scratch", "TMPDIR", ENOENT);
         outcome->files.no_unnamed_files.insert(".");
         outcome->files.fail("open_scratch", "tmp", EACCES);
       },
       1,
       {"keldaran: BOARD.CFG:5: cannot open the ANSI bulletin \"D.ANS\"" + here +
        ": it is rewritten in place, and no scratch file for its new bytes could be made "
        "(\"TMPDIR\": No such file or directory; its own directory \".\": " +
        std::string(strerror(EOPNOTSUPP)) + "; \"tmp\": Permission denied)"}},
      {"a directory whose new names cannot be synced: told, and the run goes through",
       {"BOARD.CFG"},
       [](Outcome* outcome) {
         add_board(outcome, "BOARD.CFG", "a/D.ANS", "NONE", "a/D.RIP");
         // Being denied the sync does not fail the run, unlike the sync failure in the commit test
         // above, which undoes everything. Both bulletins lie in a, yet there is one warning, and
         // it names the first of them.
         outcome->files.fail("sync_directory", "a", EACCES);
       },
       0,
       {"keldaran: BOARD.CFG:5: cannot sync the directory " + absolute_path("a") +
            " of the ANSI bulletin \"a/D.ANS\": Permission denied; its new name is in place, "
            "but a power cut soon after this run may lose it",
        "keldaran: 3 users read, 2 donators listed, 0 excluded; created \"a/D.ANS\", "
        "\"a/D.RIP\""}},
      {"a file system without directory sync: nothing to tell",
       {"BOARD.CFG"},
       [](Outcome* outcome) {
         add_board(outcome, "BOARD.CFG", "a/D.ANS", "NONE", "NONE");
         // EBADF is taken to mean that the file system has no sync for directories, so the run
         // goes through without even a warning.
         outcome->files.fail("sync_directory", "a", EBADF);
       },
       0,
       {"keldaran: 3 users read, 2 donators listed, 0 excluded; created \"a/D.ANS\""}},
      {"a failed rewrite of a bulletin that may not be read",
       {"BOARD.CFG"},
       [](Outcome* outcome) {
         add_board(outcome, "BOARD.CFG", "D.ANS", "NONE", "NONE");
         outcome->files.put("D.ANS", "old");
         outcome->files.link("D.ANS", "SAME.ANS");
         outcome->files.make_write_only("D.ANS");
         // The write fails and the old bytes could not be read beforehand, so nothing can be put
         // back. The message has to admit that the bulletin may be part-written.
         outcome->files.fail("write_at", "D.ANS", ENOSPC);
       },
       1,
       {"keldaran: BOARD.CFG:5: cannot write the ANSI bulletin \"D.ANS\"" + here +
        ": No space left on device; it is left perhaps part-written, as no copy of its old "
        "bytes could be kept (this user may write it but not read it)"}},
      {"a failed rewrite in place whose old bytes cannot be written back either",
       {"BOARD.CFG"},
       [](Outcome* outcome) {
         add_board(outcome, "BOARD.CFG", "D.ANS", "NONE", "NONE");
         outcome->files.put("D.ANS", "old");
         outcome->files.link("D.ANS", "SAME.ANS");
         // Here the old bytes can be read and a copy is kept, but the fault also hits the write
         // that should put them back. The copy and the record therefore stay for the next run, and
         // the second message names both; the 0 at the end of the copy's name is the number of the
         // bulletin.
         outcome->files.fail("write_at", "D.ANS", ENOSPC);
       },
       1,
       {"keldaran: BOARD.CFG:5: cannot write the ANSI bulletin \"D.ANS\"" + here +
            ": No space left on device; it is left perhaps part-written, as its old bytes could "
            "not be written back (the next run puts them back)",
        "keldaran: the old bulletins could not all be put back: new: \"D.ANS\" (the old one is "
        "kept as \".BOARD.CFG.keldaran-journal-0\"); old: none; the next run puts the old ones "
        "back first, from the record \".BOARD.CFG.keldaran-journal\""}},
      {"a commit record that cannot be written",
       {"BOARD.CFG"},
       [](Outcome* outcome) {
         add_board(outcome, "BOARD.CFG", "D.ANS", "NONE", "NONE");
         // The last two arguments pick the write that fails: 0 and 1 let none through and fail
         // one. The record is therefore never written, and the run fails.
         outcome->files.fail("write_at", ".BOARD.CFG.keldaran-journal", EIO, 0, 1);
       },
       1,
       {"keldaran: cannot write the commit record \".BOARD.CFG.keldaran-journal\"" + here +
        ": Input/output error"}},
      {"a commit record that cannot be marked done (a set with a bulletin rewritten in place)",
       {"BOARD.CFG"},
       [](Outcome* outcome) {
         add_board(outcome, "BOARD.CFG", "D.ANS", "NONE", "D.RIP");
         outcome->files.put("D.ANS", "old");
         outcome->files.link("D.ANS", "SAME.ANS");
         // With 1 and 1 the first write of the record succeeds and the next one, which marks it
         // done, fails. A set with a bulletin rewritten in place counts as finished only with that
         // mark, so the run fails although the bulletins had been written.
         outcome->files.fail("write_at", ".BOARD.CFG.keldaran-journal", EIO, 1, 1);
       },
       1,
       {"keldaran: cannot write the commit record \".BOARD.CFG.keldaran-journal\"" + here +
        ": Input/output error"}},
      {"no configuration at all",
       {},
       [](Outcome*) {},
       1,
       {"keldaran: cannot open the configuration file \"KELDARAN.CFG\"" + here +
            ": No such file or directory",
        "Usage: keldaran [OPTION]... [--] [CONFIG]; keldaran --help shows the options"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome outcome;
    c.prepare(&outcome);
    std::vector<const char*> argv = c.argv;
    argv.insert(argv.begin(), "keldaran");
    Messages messages;
    // The arguments are parsed as on a real command line, so the lines about ignored arguments and
    // the usage hint are tested along with the rest.
    outcome.status = run_keldaran(parse_command_line(static_cast<int>(argv.size()), argv.data()),
                                  &outcome.files, &outcome.screen, &messages);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(messages.lines(), c.messages);
  }
}

TEST(MessageColumn, CentresOnRowElevenOrStartsAtColumnOne) {
  struct Case {
    int visible_length;
    int column;
  };
  // The expected columns follow 40 - L / 2 in whole numbers, but never less than 1. For 47 that is
  // 40 - 23 = 17, for 48 it is 16, and for 78 and 79 it is 1. At 80 the sum would be 0 and at 300
  // far below it, so both start at column 1.
  const Case cases[] = {{41, 20}, {47, 17}, {48, 16}, {78, 1}, {79, 1}, {80, 1}, {300, 1}};
  for (const Case& c : cases) EXPECT_EQ(message_column(c.visible_length), c.column);
}

}  // namespace
