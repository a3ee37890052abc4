// Whole-program tests of the usual board as a hostile member of its group,
// or another local user, meets it: a board directory of root's, group bbs,
// mode 2775, and a run as root (the nightly job). Each row sets a trap at
// the run's lock files as that user and checks that the run neither falls
// into it nor is stopped by it where it need not be, and that nothing
// outside the board's own files was written, removed, truncated or
// chmodded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

bool has_line_holding(const RunResult& result, const std::string& text) {
  for (const std::string& line : result.error_lines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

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
        GTEST_SKIP() << "fs.protected_hardlinks cannot be set here";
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
  EXPECT_TRUE(has_line_holding(second_result, "waited ")) << second_result.errors;
  EXPECT_TRUE(has_line_holding(second_result, "(process " + std::to_string(first.pid()) + ")"))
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

}  // namespace
}  // namespace run_harness
