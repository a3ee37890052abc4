// Whole-program tests of the usual board as a hostile member of its group,
// or another local user, meets it: a board directory of root's, group bbs,
// mode 2775, and a run as root (the nightly job). Each row sets a trap at
// the run's lock files or at its commit record as that user and checks that
// the run neither falls into it nor is stopped by it where it need not be,
// never hangs or reads without bound, says what it refused, and that
// nothing outside the board's own files was written, removed, truncated,
// chmodded or read out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/boards.h"

namespace run_harness {
namespace {

// The board's group, and a user in it who may write the board directory.
constexpr gid_t BOARD_GROUP = 4242;
constexpr uid_t MEMBER = UNPRIVILEGED_ID;
// A user of the machine outside the board's group.
constexpr uid_t OTHER_USER = 65533;
// A sysop who runs the board as a user of its own, not as root.
constexpr uid_t SYSOP = 64999;

// Runs the shell command |command| in the board's directory as |user|
// (in the board's group when |member| is set); true when it exits with 0.
bool run_as(const Board& board, uid_t user, bool member, const std::string& command) {
  RunOptions options;
  options.program = "sh";
  options.arguments = {"-c", command};
  options.user = user;
  options.group = user;
  if (member) options.groups = {BOARD_GROUP};
  RunResult result = run_program(board.dir, options);
  EXPECT_TRUE(exited_with(result, 0)) << command << ": " << result.describe() << result.errors;
  return exited_with(result, 0);
}

// Everything about each entry under |root| (not following links) that a
// write, removal, truncation or chmod would change, by path.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> found;
  std::error_code error;
  std::vector<std::string> paths = {root};
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    paths.push_back(it->path().string());
  }
  for (const std::string& path : paths) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) continue;
    std::ostringstream text;
    text << std::oct << info.st_mode << std::dec << " " << info.st_uid << ":" << info.st_gid
         << " links " << info.st_nlink << " size " << info.st_size << " mtime "
         << info.st_mtim.tv_sec << "." << info.st_mtim.tv_nsec;
    if (S_ISREG(info.st_mode)) {
      std::ifstream in(path, std::ios::binary);
      text << " bytes " << std::string(std::istreambuf_iterator<char>(in), {});
    }
    found[path] = text.str();
  }
  return found;
}

// The usual board: the work directory root's, of the board's group, mode
// 2775, its files root's and readable by all; beside it, out of the run's
// sight, a directory "outside" (root's, 0755) with a file only root may
// read, which no run may touch.
struct HostileBoard {
  Board board;
  std::string outside;

  HostileBoard() {
    board.write();
    outside = board.dir.at("../outside");
    EXPECT_EQ(mkdir(outside.c_str(), 0755), 0);
    std::ofstream(outside + "/SECRET") << "root's own\n";
    EXPECT_EQ(chmod((outside + "/SECRET").c_str(), 0600), 0);
    EXPECT_EQ(mkdir((outside + "/elsewhere").c_str(), 0755), 0);
    EXPECT_EQ(chown(board.dir.work().c_str(), 0, BOARD_GROUP), 0);
    EXPECT_EQ(chmod(board.dir.work().c_str(), 02775), 0);
  }
};

// Sets a sysctl of fs.* for the life of the object, and puts it back.
class FsSetting {
 public:
  FsSetting(const std::string& name, const std::string& value) : path_("/proc/sys/fs/" + name) {
    std::ifstream(path_) >> old_;
    std::ofstream out(path_);
    out << value << "\n";
    out.flush();
    std::string now;
    std::ifstream(path_) >> now;
    set_ = !old_.empty() && out.good() && now == value;
  }
  ~FsSetting() {
    if (!old_.empty()) std::ofstream(path_) << old_ << "\n";
  }
  bool set() const { return set_; }

 private:
  std::string path_;
  std::string old_;
  bool set_ = false;
};

// What a member or another user leaves at the lock file's name, and how
// the run as root meets it: refused with a line that names it, and nothing
// of it, or of what it leads to, written, truncated or chmodded.
TEST(HostileBoardTest, TrapsAtTheLockFileAreRefusedAndLeftAsTheyAre) {
  REQUIRE(running_as_root() && can_run_unprivileged(), "needs root and setpriv");
  struct Case {
    const char* what;
    const char* command;   // run as the member in the board's directory
    bool needs_hardlinks;  // made with fs.protected_hardlinks=0
    const char* told;      // after "the lock file PATH"
  };
  const Case cases[] = {
      {"a lock file of the member's", "umask 002 && printf 'mine\\n' > .keldaran.lock", false,
       " belongs to user 65534, not to this user; a lock that another user can hold could stop "
       "every run (remove it, or run as that user)"},
      {"a hard link to a file only root may read", "ln ../outside/SECRET .keldaran.lock", true,
       " has other names (hard links): it may be another file under a name of its own, so it "
       "is never written to (remove that name)"},
      {"a link to a file only root may read", "ln -s ../outside/SECRET .keldaran.lock", false,
       " is a link; it is never followed, so that nobody can point the lock elsewhere (remove "
       "the link)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostileBoard hostile;
    if (c.needs_hardlinks) {
      FsSetting hardlinks("protected_hardlinks", "0");
      if (!hardlinks.set()) {
        // Only this row needs the setting; the others still run.
        std::printf("skipped: fs.protected_hardlinks cannot be set here\n");
        continue;
      }
      ASSERT_TRUE(run_as(hostile.board, MEMBER, true, c.command));
    } else {
      ASSERT_TRUE(run_as(hostile.board, MEMBER, true, c.command));
    }
    std::map<std::string, std::string> outside = snapshot(hostile.outside);
    struct stat before, after;
    ASSERT_EQ(lstat(hostile.board.dir.at(".keldaran.lock").c_str(), &before), 0);
    std::string bytes = hostile.board.dir.read(".keldaran.lock");

    RunResult result = hostile.board.run();
    EXPECT_TRUE(exited_with(result, 1)) << result.describe();
    EXPECT_EQ(result.errors, "keldaran: KELDARAN.CFG: the lock file " +
                                 hostile.board.dir.at(".keldaran.lock") + c.told + "\n");
    hostile.board.expect_all_old();
    ASSERT_EQ(lstat(hostile.board.dir.at(".keldaran.lock").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(hostile.board.dir.read(".keldaran.lock"), bytes);
    EXPECT_EQ(snapshot(hostile.outside), outside);
  }
}

// Another local user who makes, before this user's first run, the
// directories where this user's own lock directory might be stops no run
// of a sysop who is not root: each is passed over and left as it is.
TEST(HostileBoardTest, AnotherUsersDirectoriesInTmpStopNoRun) {
  REQUIRE(running_as_root() && can_run_unprivileged(), "needs root and setpriv");
  const std::string prefix = "/tmp/keldaran-" + std::to_string(SYSOP);
  for (const auto& entry : std::filesystem::directory_iterator("/tmp")) {
    std::string name = entry.path().string();
    if (name == prefix || name.rfind(prefix + "-", 0) == 0) std::filesystem::remove_all(name);
  }
  // The ASCII bulletin's directory takes no new file from the sysop: its
  // lock can only be in the sysop's own lock directory.
  Board board;
  board.config.ascii_path = "closed/DONORS.ASC";
  board.dir.make_directory("closed");
  board.write();
  ASSERT_EQ(chown(board.dir.work().c_str(), SYSOP, SYSOP), 0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(board.dir.work())) {
    ASSERT_EQ(lchown(entry.path().c_str(), SYSOP, SYSOP), 0);
  }
  ASSERT_EQ(chmod(board.dir.at("closed").c_str(), 0555), 0);
  const std::vector<std::string> decoys = {prefix, prefix + "-", prefix + "-000000",
                                           prefix + "-AAAAAA"};
  std::string command;
  for (const std::string& decoy : decoys) command += "mkdir -m 700 " + decoy + " && ";
  command += "mkdir -m 777 " + prefix + "-000001 && ln -s / " + prefix + "-00000L";
  ASSERT_TRUE(run_as(board, OTHER_USER, false, command));
  std::map<std::string, std::string> before;
  for (const std::string& decoy : decoys) {
    for (const auto& [path, facts] : snapshot(decoy)) before[path] = facts;
  }
  auto left = snapshot(prefix + "-000001");
  before.insert(left.begin(), left.end());

  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE(run == 0 ? "the first run" : "a later run");
    board.options.user = SYSOP;
    RunResult result = board.run();
    EXPECT_TRUE(exited_with(result, 0)) << result.describe() << result.errors;
    board.expect_all_new();
  }
  std::map<std::string, std::string> after;
  for (const std::string& decoy : decoys) {
    for (const auto& [path, facts] : snapshot(decoy)) after[path] = facts;
  }
  left = snapshot(prefix + "-000001");
  after.insert(left.begin(), left.end());
  EXPECT_EQ(after, before);
  // The run made one private directory of its own, and found it again.
  std::vector<std::string> own;
  for (const auto& entry : std::filesystem::directory_iterator("/tmp")) {
    std::string name = entry.path().string();
    struct stat info;
    if (name.rfind(prefix + "-", 0) == 0 && lstat(name.c_str(), &info) == 0 &&
        info.st_uid == SYSOP) {
      EXPECT_TRUE(S_ISDIR(info.st_mode)) << name;
      EXPECT_EQ(info.st_mode & 07777, 0700u) << name;
      own.push_back(name);
    }
  }
  EXPECT_EQ(own.size(), 1u);
  for (const auto& entry : std::filesystem::directory_iterator("/tmp")) {
    std::string name = entry.path().string();
    if (name == prefix || name.rfind(prefix + "-", 0) == 0) std::filesystem::remove_all(name);
  }
}

// A member who removes the lock file while a run holds it lets no second
// run in: the second waits for the first on the run user's own lock,
// which nobody else can remove, and each set of bulletins comes whole from
// one run. The first run is held in its scan by a user file that is a pipe.
TEST(HostileBoardTest, RemovingTheLiveLockFileLetsNoSecondRunIn) {
  REQUIRE(running_as_root() && can_run_unprivileged(), "needs root and setpriv");
  HostileBoard hostile;
  Board& board = hostile.board;
  board.dir.write("USERS.REG", three_users());
  ASSERT_EQ(unlink(board.dir.at("USERS.DAT").c_str()), 0);
  ASSERT_EQ(mkfifo(board.dir.at("USERS.DAT").c_str(), 0644), 0);
  int writer = open(board.dir.at("USERS.DAT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  std::map<std::string, std::string> outside = snapshot(hostile.outside);
  ProgramRun first(board.dir, board.options);
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (first.open_temporaries(board.dir) < 3 && !first.finished() &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(first.finished()) << "the first run did not wait in its scan";

  ASSERT_TRUE(run_as(board, MEMBER, true, "rm -f .keldaran.lock"));
  ASSERT_FALSE(board.dir.exists(".keldaran.lock"));
  TestConfig second_config = board.config;
  second_config.user_file = "USERS.REG";
  board.dir.write("SECOND.CFG", second_config.text());
  RunOptions second_options = board.options;
  second_options.arguments = {"SECOND.CFG"};
  second_options.environment = {"KELDARAN_LOCK_WAIT=30"};
  ProgramRun second(board.dir, second_options);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(second.finished()) << "the second run did not wait for the first";
  ASSERT_EQ(write(writer, three_users().data(), three_users().size()),
            static_cast<ssize_t>(three_users().size()));
  close(writer);

  RunResult first_result = first.wait();
  RunResult second_result = second.wait();
  EXPECT_TRUE(exited_with(first_result, 0)) << first_result.describe();
  EXPECT_TRUE(exited_with(second_result, 0)) << second_result.describe();
  EXPECT_TRUE(second_result.has_line_holding("waited ")) << second_result.errors;
  EXPECT_TRUE(second_result.has_line_holding("(process " + std::to_string(first.pid()) + ")"))
      << second_result.errors;
  board.expect_all_new();
  board.expect_no_temporaries();
  EXPECT_EQ(snapshot(hostile.outside), outside);
}

// A member's link among the directory parts of a bulletin's path is not
// followed for the lock, as it is not for the bulletin: no lock file is
// made where it points, and the run's refusal of the bulletin names it.
TEST(HostileBoardTest, MembersLinkAsADirectoryOfABulletinIsNotFollowedForTheLock) {
  REQUIRE(running_as_root() && can_run_unprivileged(), "needs root and setpriv");
  HostileBoard hostile;
  Board& board = hostile.board;
  board.config.ansi_path = "pub/DONORS.ANS";
  board.write();
  ASSERT_TRUE(run_as(board, MEMBER, true, "ln -s ../outside/elsewhere pub"));
  std::map<std::string, std::string> outside = snapshot(hostile.outside);

  RunResult result = board.run();
  EXPECT_TRUE(exited_with(result, 1)) << result.describe();
  EXPECT_EQ(result.errors,
            "keldaran: KELDARAN.CFG:5: refused to write the ANSI bulletin "
            "\"pub/DONORS.ANS\" (relative to " +
                board.dir.work() + "): the link " + board.dir.at("pub") +
                " is not followed: it is another user's, in a "
                "directory that others may write (remove it, or name the "
                "directory it points at)\n");
  EXPECT_FALSE(std::filesystem::exists(hostile.outside + "/elsewhere/.keldaran.lock"));
  EXPECT_EQ(snapshot(hostile.outside), outside);
  for (int i = 1; i < 3; i++) EXPECT_TRUE(board.is_old(i)) << BULLETINS[i];
}

// -- The commit record ------------------------------------------------------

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
         "\nstep in-place " + hex(directory) + " 1:1 " + hex("SECRET") + " - - " + hex(kept) +
         " old 1:1 1:2 undoable\nend\n";
}

TEST(HostileBoardTest, NothingAMemberLeavesAtTheRecordsNameReachesPastTheBoard) {
  REQUIRE(running_as_root() && can_run_unprivileged(), "needs root and setpriv");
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
       "printf '%s' '" + old_record_text("{work}/../outside", RECORD + std::string("-0"), false) +
           "' > " + RECORD + "; printf 'root::0:0:::\\n' > " + RECORD + "-0",
       member_owns},
      {"the same record, marked done (its copy to be let go)",
       "printf '%s' '" + old_record_text("{work}/../outside", "SECRET", true) + "' > " + RECORD,
       member_owns},
      {"a forged record naming a root-only file as the kept copy",
       "printf '%s' '" + record_text("in-place", "MINE.TXT", "", "", "../outside/SECRET", false) +
           "' > " + RECORD,
       member_owns},
      {"a forged record naming a root-only file as the temporary",
       "printf '%s' '" + record_text("replaced", "DONORS.ANS", "../outside/SECRET", "", "", false) +
           "' > " + RECORD,
       member_owns},
      {"a forged record naming a root-only file as the backup, done",
       "printf '%s' '" + record_text("replaced", "DONORS.ANS", "", "../outside/SECRET", "", true) +
           "' > " + RECORD,
       member_owns},
      {"a named pipe", std::string("mkfifo ") + RECORD, "it is a device or a pipe"},
      {"a directory", std::string("mkdir ") + RECORD, "it is a directory"},
      {"a link to the root-only file", std::string("ln -s ../outside/SECRET ") + RECORD,
       "it is a link"},
      {"garbage", std::string("head -c 3000 /dev/urandom > ") + RECORD, member_owns},
      {"an empty file", std::string(": > ") + RECORD, member_owns},
      {"20 GB, sparse", std::string("truncate -s 20G ") + RECORD, member_owns},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HostileBoard group;
    const std::string secret_path = group.outside + "/SECRET";
    std::map<std::string, std::string> outside = snapshot(group.outside);
    std::string script = row.script;
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"{work}", group.board.dir.work()}}) {
      for (size_t at; (at = script.find(mark)) != std::string::npos;)
        script.replace(at, mark.size(), value);
    }
    ASSERT_TRUE(
        run_as(group.board, MEMBER, true, "umask 002; " + script + "; echo mine > MINE.TXT"));
    outside = snapshot(group.outside);
    Seen secret = look_at(secret_path);
    Seen record = look_at(group.board.dir.at(RECORD));
    Seen mine = look_at(group.board.dir.at("MINE.TXT"));

    RunOptions run = group.board.options;
    // Bounded: a run that read the sparse record whole would need gigabytes.
    if (!KELDARAN_ADDRESS_SANITIZED) run.address_space_limit = 1LL << 30;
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
    expect_unchanged(secret, secret_path);
    EXPECT_EQ(snapshot(group.outside), outside);
    expect_unchanged(record, group.board.dir.at(RECORD));
    expect_unchanged(mine, group.board.dir.at("MINE.TXT"));
    // Nothing of the secret was read out into the board.
    for (const auto& entry : std::filesystem::directory_iterator(group.board.dir.work())) {
      EXPECT_EQ(look_at(entry.path().string()).bytes.find("root's own"), std::string::npos)
          << entry.path();
    }

    // --check says the same, and touches nothing either.
    RunOptions check = run;
    check.arguments = {"--check", "KELDARAN.CFG"};
    RunResult checked = run_program(group.board.dir, check);
    EXPECT_TRUE(exited_with(checked, 1)) << checked.describe();
    EXPECT_NE(checked.errors.find("not this run's commit record: " + row.told), std::string::npos)
        << checked.errors;
    expect_unchanged(secret, secret_path);
    EXPECT_EQ(snapshot(group.outside), outside);
  }
}

// What a member leaves at the spare commit record's name is never written
// into, followed or removed: the run says so, makes its record anew beside
// it, and replaces the set.
TEST(HostileBoardTest, NothingAMemberLeavesAtTheSparesNameIsWrittenInto) {
  REQUIRE(running_as_root() && can_run_unprivileged(), "needs root and setpriv");
  const std::string spare = std::string(RECORD) + "-spare";
  struct Row {
    const char* what;
    std::string script;  // as the member, in the board's directory
    bool needs_hardlinks;
    std::string told;  // after "not this run's spare commit record: "
  };
  const Row rows[] = {
      {"a file of the member's", "printf 'theirs\n' > " + spare, false, "it belongs to user 65534"},
      {"a hard link to a file only root may read", "ln ../outside/SECRET " + spare, true,
       "it has other names (hard links)"},
      {"a link to the root-only file", "ln -s ../outside/SECRET " + spare, false, "it is a link"},
      {"a named pipe", "mkfifo " + spare, false, "it is a device or a pipe"},
      {"a directory", "mkdir " + spare, false, "it is a directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HostileBoard group;
    const std::string secret_path = group.outside + "/SECRET";
    if (row.needs_hardlinks) {
      FsSetting hardlinks("protected_hardlinks", "0");
      if (!hardlinks.set()) {
        std::printf("skipped: fs.protected_hardlinks cannot be set here\n");
        continue;
      }
      ASSERT_TRUE(run_as(group.board, MEMBER, true, "umask 002; " + row.script));
    } else {
      ASSERT_TRUE(run_as(group.board, MEMBER, true, "umask 002; " + row.script));
    }
    std::map<std::string, std::string> outside = snapshot(group.outside);
    Seen secret = look_at(secret_path);
    Seen left = look_at(group.board.dir.at(spare));

    RunResult result = group.board.run();
    EXPECT_TRUE(exited_with(result, 0)) << result.describe() << result.errors;
    EXPECT_TRUE(result.has_line_holding("\"" + spare + "\": not this run's spare commit record: " +
                                        row.told + "; it is left as it is"))
        << result.errors;
    group.board.expect_all_new();
    EXPECT_FALSE(group.board.dir.exists(RECORD));
    expect_unchanged(left, group.board.dir.at(spare));
    expect_unchanged(secret, secret_path);
    EXPECT_EQ(snapshot(group.outside), outside);
  }
}

// The run's own spare is written over by the next run and named the record
// only once its text is whole: the same file, never a second one.
TEST(HostileBoardTest, TheRunsOwnSpareIsTheNextRunsRecord) {
  REQUIRE(can_strace(), "needs strace");
  Board board;
  board.write();
  ASSERT_TRUE(exited_with(board.run(), 0));
  const std::string spare = std::string(RECORD) + "-spare";
  struct stat first;
  ASSERT_EQ(lstat(board.dir.at(spare).c_str(), &first), 0);
  EXPECT_EQ(first.st_mode & 07777, 0600u);
  EXPECT_EQ(first.st_nlink, 1u);
  EXPECT_FALSE(board.dir.exists(RECORD));

  // Stopped once its record has taken its name, before the first exchange:
  // the record is the spare's file, holding this run's record whole.
  board.write();
  RunOptions stopped = board.options;
  stopped.wrapper = {
      "strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=renameat2:signal=KILL:when=2"};
  RunResult killed = run_program(board.dir, stopped);
  EXPECT_FALSE(exited_with(killed, 0)) << killed.describe();
  struct stat record;
  ASSERT_EQ(lstat(board.dir.at(RECORD).c_str(), &record), 0);
  EXPECT_EQ(record.st_ino, first.st_ino);
  EXPECT_NE(board.dir.read(RECORD).find("\nend\n"), std::string::npos) << "a whole record";
  EXPECT_FALSE(board.dir.exists(spare));

  RunResult next = board.run();
  EXPECT_TRUE(exited_with(next, 0)) << next.describe() << next.errors;
  board.expect_all_new();
  EXPECT_TRUE(board.dir.exists(spare));
  EXPECT_FALSE(board.dir.exists(RECORD));
}

// A record of the run's own user that names what the run never makes (a
// path out of the directory, another directory, a file the configuration
// does not name) is not acted on beyond the board's own bulletins.
TEST(HostileBoardTest, ARecordOfTheRunsOwnNamesNothingPastTheConfiguration) {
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
         return record_text("in-place", "../outside/SECRET", "", "", KEPT, false, directory);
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
    HostileBoard group;
    const std::string secret_path = group.outside + "/SECRET";
    std::map<std::string, std::string> outside = snapshot(group.outside);
    group.board.dir.write(RECORD, row.text(lasting_id(group.board.dir.work())), 0600);
    group.board.dir.write(RECORD + std::string("-0"), "root::0:0:::\n", 0600);
    Seen secret = look_at(secret_path);
    RunResult result = group.board.run();
    EXPECT_TRUE(exited_with(result, row.status)) << result.describe() << result.errors;
    EXPECT_NE(result.errors.find(row.told), std::string::npos) << result.errors;
    expect_unchanged(secret, secret_path);
    EXPECT_EQ(snapshot(group.outside), outside);
    if (row.status == 0) {
      group.board.expect_all_new();
    } else {
      group.board.expect_all_old();
    }
  }
}

// --check tells a record the run would stop on as such: one of an earlier
// version's format is not "put back first" by the next run.
TEST(HostileBoardTest, CheckTellsARecordTheRunStopsOn) {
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
TEST(HostileBoardTest, ARecordThisUserMayNotReadIsAnotherUsers) {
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
