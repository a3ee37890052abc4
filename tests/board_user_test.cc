// Whole-program tests of who a run is on a board that belongs to another
// user: root runs as the board's user (the owner of the configuration's
// directory), so that neither order of root's and that user's runs leaves
// the other a file it refuses; the commands that only read meet the board
// user's locks and record without refusing them, as root and as a third
// user; KELDARAN_AS_ROOT=1 keeps root; a root that may not switch says what
// to run instead and touches nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/boards.h"

namespace run_harness {
namespace {

namespace fs = std::filesystem;

// The board's user is UNPRIVILEGED_ID (nobody); a third user of the
// machine, in the board's group, reads and may write it.
constexpr uid_t THIRD_USER = 65533;

enum class Who {
  ROOT,
  BOARD_USER,
  THIRD_USER,
  // Root with KELDARAN_AS_ROOT=1.
  ROOT_AS_ROOT,
  // Root without the capabilities to change its user and groups.
  ROOT_UNABLE,
};

struct Step {
  Who who;
  std::vector<std::string> arguments;  // before KELDARAN.CFG
  int status;
  // A line of standard error must hold this, when it is not empty.
  std::string said;
};

// Every entry under |work|, the board's directory itself too, that is not
// |owner|'s.
std::vector<std::string> not_owned_by(const std::string& work, uid_t owner) {
  std::vector<std::string> found;
  struct stat info;
  if (lstat(work.c_str(), &info) != 0 || info.st_uid != owner) found.push_back(".");
  for (const auto& entry : fs::recursive_directory_iterator(work)) {
    std::string path = entry.path().string();
    if (lstat(path.c_str(), &info) != 0 || info.st_uid != owner) {
      found.push_back(path.substr(work.size() + 1) + " (user " + std::to_string(info.st_uid) + ")");
    }
  }
  return found;
}

const std::string SWITCHED =
    "keldaran: KELDARAN.CFG: runs as user nobody (65534), who owns the board's directory ";

TEST(BoardUserTest, RootRunsAsTheBoardsUserAndReadersMeetItsLocks) {
  REQUIRE(running_as_root() && can_run_unprivileged(), "needs root and setpriv");
  REQUIRE(command_works("getent passwd 65534 | grep -q '^nobody:'"), "needs user nobody (65534)");
  struct Case {
    const char* what;
    // The board's directory and files are the board user's.
    bool handed_over;
    std::vector<Step> steps;
    // Then every file of the board is the board user's (else the lock file
    // is root's).
    bool all_board_users;
    // Then every bulletin is new (else all are old).
    bool new_bulletins;
  };
  const std::vector<Step> readers = {
      {Who::ROOT, {"--check"}, 0, ""},      {Who::ROOT, {"--list"}, 0, ""},
      {Who::ROOT, {"--preview"}, 0, ""},    {Who::THIRD_USER, {"--check"}, 0, ""},
      {Who::THIRD_USER, {"--list"}, 0, ""}, {Who::THIRD_USER, {"--preview"}, 0, ""},
  };
  std::vector<Step> user_then_readers = {{Who::BOARD_USER, {}, 0, ""}};
  user_then_readers.insert(user_then_readers.end(), readers.begin(), readers.end());
  const Case cases[] = {
      {"root first, then the board's user",
       true,
       {{Who::ROOT, {}, 0, SWITCHED}, {Who::BOARD_USER, {}, 0, ""}},
       true,
       true},
      {"the board's user first, then root",
       true,
       {{Who::BOARD_USER, {}, 0, ""}, {Who::ROOT, {}, 0, SWITCHED}},
       true,
       true},
      {"root twice, and the board's user between",
       true,
       {{Who::ROOT, {}, 0, SWITCHED}, {Who::BOARD_USER, {}, 0, ""}, {Who::ROOT, {}, 0, SWITCHED}},
       true,
       true},
      {"root and a third user read after the board user's run", true, user_then_readers, true,
       true},
      {"KELDARAN_AS_ROOT=1 keeps root",
       true,
       {{Who::ROOT_AS_ROOT,
         {},
         0,
         "runs as root, as KELDARAN_AS_ROOT=1 asks, on a board of user "
         "nobody (65534)"}},
       false,
       true},
      {"a root that may not switch says what to run instead, and touches nothing",
       true,
       {{Who::ROOT_UNABLE, {}, 1, "sudo -u nobody keldaran"}},
       true,
       false},
      {"a board of root's own: root stays root, and says nothing of it",
       false,
       {{Who::ROOT, {}, 0, ""}},
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.write();
    if (c.handed_over) {
      // Group-writable, in the group the third user is in, so that its
      // --check finds the bulletins as writable as the board's user does.
      for (const char* path :
           {".", "USERS.DAT", "KELDARAN.CFG", "DONORS.ANS", "DONORS.ASC", "DONORS.RIP"}) {
        ASSERT_EQ(chmod(board.dir.at(path).c_str(), std::string(path) == "." ? 0775 : 0664), 0);
      }
      board.dir.hand_to_unprivileged_user();
    }
    for (const Step& step : c.steps) {
      RunOptions options = board.options;
      options.arguments.insert(options.arguments.begin(), step.arguments.begin(),
                               step.arguments.end());
      switch (step.who) {
        case Who::ROOT:
          break;
        case Who::BOARD_USER:
          options.unprivileged = true;
          break;
        case Who::THIRD_USER:
          options.user = THIRD_USER;
          options.group = THIRD_USER;
          options.groups = {UNPRIVILEGED_ID};
          break;
        case Who::ROOT_AS_ROOT:
          options.environment = {"KELDARAN_AS_ROOT=1"};
          break;
        case Who::ROOT_UNABLE:
          options.wrapper = {"setpriv", "--bounding-set=-setuid,-setgid,-setpcap"};
          break;
      }
      RunResult result = run_program(board.dir, options);
      std::string shown = "step " + options.arguments[0] + ": " + result.errors;
      EXPECT_TRUE(exited_with(result, step.status)) << shown << result.describe();
      bool said = step.said.empty();
      for (const std::string& line : result.error_lines()) {
        if (!step.said.empty() && line.find(step.said) != std::string::npos) said = true;
        // Nobody meets another user's lock or record.
        EXPECT_EQ(line.find("belongs to"), std::string::npos) << shown;
        EXPECT_EQ(line.find("commit record"), std::string::npos) << shown;
        // Only a run by root on another user's board switches.
        if (step.said.empty()) {
          EXPECT_EQ(line.find("runs as"), std::string::npos) << shown;
        }
      }
      EXPECT_TRUE(said) << "no line holds: " << step.said << "\n" << shown;
    }
    if (c.all_board_users) {
      EXPECT_EQ(not_owned_by(board.dir.work(), UNPRIVILEGED_ID), std::vector<std::string>());
    } else {
      struct stat info;
      // A replaced bulletin keeps its owner, whoever runs; the lock file
      // that a run makes is its user's.
      ASSERT_EQ(stat(board.dir.at(".keldaran.lock").c_str(), &info), 0);
      EXPECT_EQ(info.st_uid, 0u);
    }
    if (c.new_bulletins) {
      board.expect_all_new();
    } else {
      board.expect_all_old();
      EXPECT_FALSE(board.dir.exists(".keldaran.lock"));
    }
  }
}

}  // namespace
}  // namespace run_harness
