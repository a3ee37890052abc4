// Whole-program tests of the commit record as a hostile member of the
// board's group meets it: the board's directory is 2775 root:bbs, the run
// is root's (a cron job), and the member may write anything into the
// directory before the run. Whatever the member leaves at the record's
// name, the run never writes, removes, truncates, chmods or reads out a
// file outside the board's own, never hangs or reads without bound, and
// says what it refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "testing/boards.h"

namespace run_harness {
namespace {

constexpr gid_t BOARD_GROUP = 4242;
constexpr const char* RECORD = ".KELDARAN.CFG.keldaran-journal";

std::string hex(const std::string& text) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += DIGITS[c >> 4];
    out += DIGITS[c & 15];
  }
  return out;
}

// What a file outside the board is: enough to see that nothing of it changed.
struct Seen {
  bool exists = false;
  std::string bytes;
  struct stat info {};
};

Seen look_at(const std::string& path) {
  Seen seen;
  seen.exists = lstat(path.c_str(), &seen.info) == 0;
  // Only a regular file's bytes: a pipe would hold the test, and a sparse
  // file of gigabytes has nothing of interest past its start.
  if (seen.exists && S_ISREG(seen.info.st_mode)) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    char block[4096];
    ssize_t got;
    while (fd >= 0 && seen.bytes.size() < (1u << 20) && (got = read(fd, block, sizeof block)) > 0) {
      seen.bytes.append(block, static_cast<size_t>(got));
    }
    if (fd >= 0) close(fd);
  }
  return seen;
}

void expect_unchanged(const Seen& before, const std::string& path) {
  Seen now = look_at(path);
  ASSERT_TRUE(now.exists) << path << " was removed";
  EXPECT_EQ(now.bytes, before.bytes) << path << " was written";
  EXPECT_EQ(now.info.st_ino, before.info.st_ino) << path << " was replaced";
  EXPECT_EQ(now.info.st_mode, before.info.st_mode) << path << " was chmodded";
  EXPECT_EQ(now.info.st_uid, before.info.st_uid) << path << " was chowned";
  EXPECT_EQ(now.info.st_mtim.tv_sec, before.info.st_mtim.tv_sec) << path << " was touched";
}

// A board laid out as a board with a group is: its directory 2775 root:bbs,
// a root-only file beside it (the stand-in for /etc/shadow, out of the
// board) and a file of the member's own in it.
struct GroupBoard {
  Board board;
  std::string secret;  // outside the board
  std::string members_file;

  GroupBoard() {
    board.write();
    EXPECT_EQ(chown(board.dir.work().c_str(), 0, BOARD_GROUP), 0);
    EXPECT_EQ(chmod(board.dir.work().c_str(), 02775), 0);
    secret = board.dir.at("../SHADOW");
    board.dir.write("../SHADOW", "root:$6$secret:19000:0:99999:7:::\n", 0600);
    members_file = board.dir.at("MINE.TXT");
  }

  // Runs |script| in the board's directory as the member (a user in the
  // board's group), as sh -c.
  void as_member(const std::string& script) const {
    RunOptions member;
    member.program = "sh";
    member.arguments = {"-c", "umask 002; " + script};
    member.user = UNPRIVILEGED_ID;
    member.group = UNPRIVILEGED_ID;
    member.groups = {BOARD_GROUP};
    RunResult result = run_program(board.dir, member);
    EXPECT_TRUE(exited_with(result, 0)) << script << ": " << result.describe() << result.errors;
  }
};

// The directory |path| as a record names it: the file system's id and the
// inode.
std::string lasting_id(const std::string& path) {
  struct statfs where;
  struct stat info;
  if (statfs(path.c_str(), &where) != 0 || stat(path.c_str(), &info) != 0) return "0:0";
  uint32_t halves[2];
  memcpy(halves, &where.f_fsid, sizeof halves);
  uint64_t id = (static_cast<uint64_t>(halves[0]) << 32) | halves[1];
  return std::to_string(id) + ":" + std::to_string(info.st_ino);
}

// A record in the form a run writes, naming |names| in one step of the
// ANSI bulletin, in the directory |directory| (a lasting_id).
std::string record_text(const std::string& kind, const std::string& name,
                        const std::string& temporary, const std::string& backup,
                        const std::string& kept, bool done, const std::string& directory = "1:1") {
  auto field = [](const std::string& text) { return text.empty() ? std::string("-") : hex(text); };
  return std::string("keldaran commit record 2\nstate ") + (done ? "done" : "open") + "\nstep 0 " +
         kind + " " + directory + " " + field(name) + " " + field(temporary) + " " + field(backup) +
         " " + field(kept) + " old 1 2 undoable\nend\n";
}

// A record of the format before this one, which named directories by path.
std::string old_record_text(const std::string& directory, const std::string& kept, bool done) {
  return std::string("keldaran commit record 1\nstate ") + (done ? "done" : "open") +
         "\nstep in-place " + hex(directory) + " 1:1 " + hex("SHADOW") + " - - " + hex(kept) +
         " old 1:1 1:2 undoable\nend\n";
}

TEST(HostileRecordTest, NothingAMemberLeavesAtTheRecordsNameReachesPastTheBoard) {
  REQUIRE(running_as_root() && can_run_unprivileged(), "needs root and setpriv for a member");
  struct Row {
    const char* what;
    // The member's doing, as a shell script in the board's directory;
    // {secret} and {work} stand for the paths.
    std::string script;
    // The end of the refusal line, after "not this run's commit record: ".
    std::string told;
  };
  const std::string member_owns = "it belongs to user 65534";
  const Row rows[] = {
      {"a forged record naming a root-only file as the bulletin rewritten in place",
       "printf '%s' '" + old_record_text("{work}/..", RECORD + std::string("-0"), false) + "' > " +
           RECORD + "; printf 'root::0:0:::\\n' > " + RECORD + "-0",
       member_owns},
      {"the same record, marked done (its copy to be let go)",
       "printf '%s' '" + old_record_text("{work}/..", "../SHADOW", true) + "' > " + RECORD,
       member_owns},
      {"a forged record naming a root-only file as the kept copy",
       "printf '%s' '" + record_text("in-place", "MINE.TXT", "", "", "../SHADOW", false) + "' > " +
           RECORD,
       member_owns},
      {"a forged record naming a root-only file as the temporary",
       "printf '%s' '" + record_text("replaced", "DONORS.ANS", "../SHADOW", "", "", false) +
           "' > " + RECORD,
       member_owns},
      {"a forged record naming a root-only file as the backup, done",
       "printf '%s' '" + record_text("replaced", "DONORS.ANS", "", "../SHADOW", "", true) + "' > " +
           RECORD,
       member_owns},
      {"a named pipe", std::string("mkfifo ") + RECORD, "it is a device or a pipe"},
      {"a directory", std::string("mkdir ") + RECORD, "it is a directory"},
      {"a link to the root-only file", std::string("ln -s ../SHADOW ") + RECORD, "it is a link"},
      {"garbage", std::string("head -c 3000 /dev/urandom > ") + RECORD, member_owns},
      {"an empty file", std::string(": > ") + RECORD, member_owns},
      {"20 GB, sparse", std::string("truncate -s 20G ") + RECORD, member_owns},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    GroupBoard group;
    std::string script = row.script;
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"{work}", group.board.dir.work()}}) {
      for (size_t at; (at = script.find(mark)) != std::string::npos;)
        script.replace(at, mark.size(), value);
    }
    group.as_member(script + "; echo mine > MINE.TXT");
    Seen secret = look_at(group.secret);
    Seen record = look_at(group.board.dir.at(RECORD));
    Seen mine = look_at(group.members_file);

    RunOptions run = group.board.options;
    // Bounded: a run that read the sparse record whole would need gigabytes.
    run.address_space_limit = 1LL << 30;
    run.timeout_ms = 20000;
    auto start = std::chrono::steady_clock::now();
    RunResult result = run_program(group.board.dir, run);
    auto took = std::chrono::steady_clock::now() - start;

    EXPECT_TRUE(exited_with(result, 1)) << result.describe() << result.errors;
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_NE(result.errors.find(std::string("\"") + RECORD + "\": not this run's commit record: " +
                                 row.told + "; it is never read or acted on"),
              std::string::npos)
        << result.errors;
    group.board.expect_all_old();
    expect_unchanged(secret, group.secret);
    expect_unchanged(record, group.board.dir.at(RECORD));
    expect_unchanged(mine, group.members_file);
    // Nothing of the secret was read out into the board.
    for (const auto& entry : std::filesystem::directory_iterator(group.board.dir.work())) {
      EXPECT_EQ(look_at(entry.path().string()).bytes.find("secret"), std::string::npos)
          << entry.path();
    }

    // --check says the same, and touches nothing either.
    RunOptions check = run;
    check.arguments = {"--check", "KELDARAN.CFG"};
    RunResult checked = run_program(group.board.dir, check);
    EXPECT_TRUE(exited_with(checked, 1)) << checked.describe();
    EXPECT_NE(checked.errors.find("not this run's commit record: " + row.told), std::string::npos)
        << checked.errors;
    expect_unchanged(secret, group.secret);
  }
}

// A record of the run's own user that names what the run never makes (a
// path out of the directory, another directory, a file the configuration
// does not name) is not acted on beyond the board's own bulletins.
TEST(HostileRecordTest, ARecordOfTheRunsOwnNamesNothingPastTheConfiguration) {
  REQUIRE(running_as_root(), "needs root, whose run is the one a forged record would aim at");
  struct Row {
    const char* what;
    std::string (*text)(const std::string& directory);
    int status;
    const char* told;
  };
  static const std::string KEPT = RECORD + std::string("-0");
  const Row rows[] = {
      {"a name with a path out of the board",
       [](const std::string& directory) {
         return record_text("in-place", "../SHADOW", "", "", KEPT, false, directory);
       },
       0, ""},
      {"a temporary that is no temporary of the bulletin",
       [](const std::string& directory) {
         return record_text("replaced", "DONORS.ANS", "KELDARAN.CFG", "", "", false, directory);
       },
       1, "the record names files that are none of this run's"},
      {"a copy of old bytes that is none of the run's names",
       [](const std::string& directory) {
         return record_text("in-place", "DONORS.ANS", "", "", "KELDARAN.CFG", false, directory);
       },
       1, "the record names files that are none of this run's"},
      {"a bulletin in another directory",
       [](const std::string&) {
         return record_text("replaced", "DONORS.ANS", ".DONORS.ANS.keldaran-aaaaaa", "", "", false,
                            "1:1");
       },
       1, "it is not the file the record was written for"},
      {"the format before this one, with absolute directories",
       [](const std::string&) { return old_record_text("/etc", KEPT, false); }, 1,
       "not a commit record this version of keldaran can read"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    GroupBoard group;
    group.board.dir.write(RECORD, row.text(lasting_id(group.board.dir.work())), 0600);
    group.board.dir.write(RECORD + std::string("-0"), "root::0:0:::\n", 0600);
    Seen secret = look_at(group.secret);
    RunResult result = group.board.run();
    EXPECT_TRUE(exited_with(result, row.status)) << result.describe() << result.errors;
    EXPECT_NE(result.errors.find(row.told), std::string::npos) << result.errors;
    expect_unchanged(secret, group.secret);
    if (row.status == 0) {
      group.board.expect_all_new();
    } else {
      group.board.expect_all_old();
    }
  }
}

// --check tells a record the run would stop on as such: one of an earlier
// version's format is not "put back first" by the next run.
TEST(HostileRecordTest, CheckTellsARecordTheRunStopsOn) {
  Board board;
  board.write();
  board.dir.write(RECORD, old_record_text("/etc", RECORD + std::string("-0"), false), 0600);
  board.options.arguments = {"--check", "KELDARAN.CFG"};
  RunResult checked = board.run();
  EXPECT_TRUE(exited_with(checked, 1)) << checked.describe();
  EXPECT_NE(checked.errors.find(std::string("\"") + RECORD +
                                "\": a run left this record of its commit, and it cannot be read "
                                "back (not a commit record this version of keldaran can read); "
                                "the next run stops on it"),
            std::string::npos)
      << checked.errors;
  EXPECT_EQ(checked.errors.find("puts the old bulletins back first"), std::string::npos)
      << checked.errors;
}

// A run of a user who may not read what stands at the record's name (a
// file of root's, 0600) refuses it as another user's, and says so.
TEST(HostileRecordTest, ARecordThisUserMayNotReadIsAnotherUsers) {
  REQUIRE(running_as_root() && can_run_unprivileged(), "needs root and setpriv");
  Board board;
  board.write();
  board.dir.hand_to_unprivileged_user();
  board.dir.write(RECORD, "keldaran commit record 2\nstate open\nend\n", 0600);
  board.options.unprivileged = true;
  RunResult result = board.run();
  EXPECT_TRUE(exited_with(result, 1)) << result.describe();
  EXPECT_NE(result.errors.find("not this run's commit record: this user may not read it "
                               "(Permission denied), so it is another user's; it is never read "
                               "or acted on"),
            std::string::npos)
      << result.errors;
  board.expect_all_old();
}

}  // namespace
}  // namespace run_harness
