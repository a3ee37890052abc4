// Whole-program tests of a board stopped half-way through its commit that
// then moves: its disk comes back under another device number (a loop
// device, a USB disk, a restore), or a sysop copies the whole board with
// cp -a. The commit record names directories by the file system's own id
// and the configuration's paths, never by a device number or an absolute
// path: the moved disk recovers, and a copy never touches the original.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testing/boards.h"

namespace run_harness {
namespace {

constexpr const char* RECORD = ".KELDARAN.CFG.keldaran-journal";

// The board's files under |place| (a directory under work()), its
// configuration there too, named on the command line.
void put_board_in(Board* board, const std::string& place) {
  board->config.user_file = place + "/USERS.DAT";
  board->config.ansi_path = place + "/DONORS.ANS";
  board->config.ascii_path = place + "/DONORS.ASC";
  board->config.rip_path = place + "/DONORS.RIP";
  board->dir.write(place + "/USERS.DAT", three_users());
  board->dir.write(place + "/KELDARAN.CFG", board->config.text());
  for (int i = 0; i < 3; i++) board->dir.write(board->bulletin(i), OLD_BULLETINS[i]);
  board->options.arguments = {place + "/KELDARAN.CFG"};
}

// Stops a run of |board| as a kill would, after its first bulletin took
// its place: the second exchange never happens.
void stop_half_way(const Board& board, const std::string& place) {
  RunOptions kill = board.options;
  kill.wrapper = {
      "strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=renameat2:signal=KILL:when=2"};
  RunResult result = run_program(board.dir, kill);
  ASSERT_TRUE(result.signalled || !exited_with(result, 0)) << result.describe();
  ASSERT_TRUE(board.dir.exists(place + "/" + RECORD)) << "the run was not stopped in its commit";
  ASSERT_TRUE(board.is_new(0));
  ASSERT_TRUE(board.is_old(1));
}

// A loop device holding |image|; empty when none could be had.
std::string attach(const std::string& image) {
  FILE* out = popen(("losetup -f --show " + image + " 2>/dev/null").c_str(), "r");
  if (out == nullptr) return std::string();
  char line[128] = {};
  if (fgets(line, sizeof line, out) == nullptr) line[0] = '\0';
  pclose(out);
  std::string device = line;
  while (!device.empty() && device.back() == '\n') device.pop_back();
  return device;
}

bool detach(const std::string& device) { return system(("losetup -d " + device).c_str()) == 0; }

TEST(MovedBoardTest, ADiskBackUnderAnotherDeviceNumberRecovers) {
  REQUIRE(running_as_root() && can_strace() &&
              command_works("command -v losetup && command -v mkfs.ext4"),
          "needs root, strace, losetup and mkfs.ext4");
  // The disk is mounted in a namespace of this test's own, so that no
  // other process (a test running unshare -m beside this one) takes a copy
  // of the mount and keeps the file system alive, unwritten, after this
  // test has unmounted it.
  REQUIRE(
      unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0,
      "cannot have a mount namespace of its own");
  Board board;
  const std::string image = board.dir.at("../disk.img");
  const std::string spare = board.dir.at("../spare.img");
  ASSERT_TRUE(
      command_works("truncate -s 16M " + image + " " + spare + " && mkfs.ext4 -q -F " + image));
  std::string first = attach(image);
  REQUIRE(!first.empty(), "no loop device to be had");
  board.dir.make_directory("disk");
  const std::string mount_point = board.dir.at("disk");
  if (mount(first.c_str(), mount_point.c_str(), "ext4", 0, nullptr) != 0) {
    // A container may hand out loop devices but let nothing be mounted.
    int error = errno;
    detach(first);
    GTEST_SKIP() << "cannot mount a loop device here: " << strerror(error);
  }
  put_board_in(&board, "disk");
  stop_half_way(board, "disk");
  if (HasFatalFailure()) {
    umount(mount_point.c_str());
    detach(first);
    return;
  }
  struct stat before;
  ASSERT_EQ(stat(mount_point.c_str(), &before), 0);
  ASSERT_EQ(umount(mount_point.c_str()), 0);
  ASSERT_TRUE(detach(first));
  // The spare takes the first free device, so the disk comes back on
  // another.
  std::string held = attach(spare);
  std::string second = attach(image);
  ASSERT_FALSE(second.empty());
  ASSERT_EQ(mount(second.c_str(), mount_point.c_str(), "ext4", 0, nullptr), 0) << strerror(errno);
  struct stat after;
  ASSERT_EQ(stat(mount_point.c_str(), &after), 0);
  EXPECT_NE(after.st_dev, before.st_dev) << "the disk came back under the same device number";

  RunResult result = board.run();
  EXPECT_TRUE(exited_with(result, 0)) << result.describe() << result.errors;
  EXPECT_TRUE(result.has_line_holding("its old bulletins were put back first: \"disk/DONORS.ANS\""))
      << result.errors;
  board.expect_all_new();
  EXPECT_FALSE(board.dir.exists(std::string("disk/") + RECORD));

  umount(mount_point.c_str());
  detach(second);
  if (!held.empty()) detach(held);
}

// A copy of a stopped board (cp -a, as a sysop moves one) holds the
// record too; a run there puts nothing back from it, and the original's
// bulletins are left for the original's own next run.
TEST(MovedBoardTest, ARunInACopyOfAStoppedBoardLeavesTheOriginalAlone) {
  REQUIRE(can_strace(), "needs strace");
  Board board;
  board.dir.make_directory("original");
  put_board_in(&board, "original");
  stop_half_way(board, "original");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(command_works("cp -a " + board.dir.at("original") + " " + board.dir.at("copy")));
  // The copy's configuration names the copy's own files.
  RunOptions in_copy = board.options;
  std::string text = board.dir.read("copy/KELDARAN.CFG");
  for (size_t at; (at = text.find("original/")) != std::string::npos;) text.replace(at, 9, "copy/");
  board.dir.write("copy/KELDARAN.CFG", text);
  in_copy.arguments = {"copy/KELDARAN.CFG"};

  RunResult result = run_program(board.dir, in_copy);
  EXPECT_TRUE(exited_with(result, 1)) << result.describe() << result.errors;
  EXPECT_TRUE(result.has_line_holding("it is not the file the record was written for"))
      << result.errors;
  EXPECT_TRUE(result.has_line_holding("then remove the record to go on")) << result.errors;
  // The original is as the stopped run left it, for its own recovery.
  EXPECT_TRUE(board.is_new(0));
  EXPECT_TRUE(board.is_old(1));
  EXPECT_TRUE(board.dir.exists(std::string("original/") + RECORD));

  result = board.run();
  EXPECT_TRUE(exited_with(result, 0)) << result.describe() << result.errors;
  EXPECT_TRUE(result.has_line_holding("its old bulletins were put back first")) << result.errors;
  board.expect_all_new();
}

}  // namespace
}  // namespace run_harness
