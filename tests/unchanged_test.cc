// Whole-program tests of a bulletin whose new bytes are its old ones: the
// run leaves it as it stands (inode, times, names), says "unchanged", and
// puts only the bulletins that did change in place. Each row runs a board
// once, changes what it says between the nights, runs it again, and tells
// which bulletins the second night may leave alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/boards.h"

namespace run_harness {
namespace {

struct stat stat_of(const std::string& path) {
  struct stat info = {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info;
}

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Writes |bytes| over the file |name| of |board|, keeping its inode.
void rewrite_keeping_inode(const Board& board, const std::string& name, const std::string& bytes) {
  int fd = open(board.dir.at(name).c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// The bulletin |name| with the byte at |at| changed, its size kept.
std::string with_byte_changed(const Board& board, const std::string& name, size_t at) {
  std::string bytes = board.dir.read(name);
  EXPECT_LT(at, bytes.size()) << name;
  if (at < bytes.size()) bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  return bytes;
}

// The summary's words after the totals.
std::string placements(const RunResult& result) {
  std::vector<std::string> lines = result.error_lines();
  if (lines.empty()) return "<no summary>";
  const std::string& last = lines.back();
  size_t at = last.find(" excluded; ");
  return at == std::string::npos ? last : last.substr(at + 11);
}

struct UnchangedRow {
  const char* what;
  // Before the first night, after the inputs are written.
  std::function<void(Board*)> set_up;
  // Between the two nights.
  std::function<void(const Board&)> between;
  // The second night's summary, after the totals.
  const char* summary;
  // Which of BULLETINS the second night leaves as it stood.
  bool left[3];
  // Many donators, so that the bulletins span several blocks of the
  // comparison.
  bool many = false;
};

TEST(UnchangedTest, AnUnchangedBulletinIsLeftAsItStands) {
  const std::string all_unchanged = "unchanged \"DONORS.ANS\", \"DONORS.ASC\", \"DONORS.RIP\"";
  const UnchangedRow rows[] = {
      {"two identical nights", nullptr, nullptr, all_unchanged.c_str(), {true, true, true}},
      {"one bulletin edited by hand: only it is replaced",
       nullptr,
       [](const Board& board) { board.dir.write("DONORS.ASC", "edited by hand\r\n"); },
       "replaced \"DONORS.ASC\"; unchanged \"DONORS.ANS\", \"DONORS.RIP\"",
       {true, false, true}},
      {"the same size, its last byte changed",
       nullptr,
       [](const Board& board) {
         std::string bytes = board.dir.read("DONORS.RIP");
         board.dir.write("DONORS.RIP", with_byte_changed(board, "DONORS.RIP", bytes.size() - 1));
       },
       "replaced \"DONORS.RIP\"; unchanged \"DONORS.ANS\", \"DONORS.ASC\"",
       {true, true, false}},
      {"a byte changed past the first block read",
       nullptr,
       [](const Board& board) {
         board.dir.write("DONORS.ANS", with_byte_changed(board, "DONORS.ANS", 40000));
       },
       "replaced \"DONORS.ANS\"; unchanged \"DONORS.ASC\", \"DONORS.RIP\"",
       {false, true, true},
       true},
      {"many donators, nothing changed",
       nullptr,
       nullptr,
       all_unchanged.c_str(),
       {true, true, true},
       true},
      {"a bulletin cut short at a block's end: it is replaced",
       nullptr,
       [](const Board& board) {
         board.dir.write("DONORS.ANS", board.dir.read("DONORS.ANS").substr(0, 16 * 1024));
       },
       "replaced \"DONORS.ANS\"; unchanged \"DONORS.ASC\", \"DONORS.RIP\"",
       {false, true, true},
       true},
      {"a hard-linked bulletin, rewritten in place, left as it stands",
       [](Board* board) {
         board->dir.write("DONORS.ASC", "");
         ASSERT_EQ(link(board->dir.at("DONORS.ASC").c_str(), board->dir.at("WEB.ASC").c_str()), 0);
       },
       nullptr,
       all_unchanged.c_str(),
       {true, true, true}},
      {"a hard-linked bulletin changed: rewritten in place, the others left",
       [](Board* board) {
         board->dir.write("DONORS.ASC", "");
         ASSERT_EQ(link(board->dir.at("DONORS.ASC").c_str(), board->dir.at("WEB.ASC").c_str()), 0);
       },
       [](const Board& board) { rewrite_keeping_inode(board, "DONORS.ASC", "edited\r\n"); },
       "rewritten in place \"DONORS.ASC\"; unchanged \"DONORS.ANS\", \"DONORS.RIP\"",
       // Its inode stays, but its bytes and times are new.
       {true, false, true}},
      {"a bulletin that may be written but not read counts as changed",
       [](Board* board) {
         if (running_as_root()) {
           board->dir.hand_to_unprivileged_user();
           board->options.unprivileged = true;
         }
       },
       [](const Board& board) { ASSERT_EQ(chmod(board.dir.at("DONORS.ASC").c_str(), 0200), 0); },
       "replaced \"DONORS.ASC\"; unchanged \"DONORS.ANS\", \"DONORS.RIP\"",
       {true, false, true}},
  };
  REQUIRE(can_run_unprivileged(), "needs setpriv when running as root");
  for (const UnchangedRow& row : rows) {
    SCOPED_TRACE(row.what);
    Board board;
    board.write_inputs(row.many ? many_donators(900) : three_users());
    if (row.set_up) row.set_up(&board);
    RunResult first = board.run();
    ASSERT_TRUE(exited_with(first, 0)) << first.describe() << first.errors;
    std::string made[3];
    struct stat before[3];
    for (int i = 0; i < 3; i++) made[i] = board.dir.read(BULLETINS[i]);
    if (row.many) {
      ASSERT_GT(made[0].size(), 40000u + 1);
    }
    if (row.between) row.between(board);
    for (int i = 0; i < 3; i++) {
      // A time of access before the last change, which a read would move on
      // (relatime).
      struct stat now = stat_of(board.dir.at(BULLETINS[i]));
      timespec times[2] = {{now.st_mtim.tv_sec - 100, 0}, {0, UTIME_OMIT}};
      ASSERT_EQ(utimensat(AT_FDCWD, board.dir.at(BULLETINS[i]).c_str(), times, 0), 0);
      before[i] = stat_of(board.dir.at(BULLETINS[i]));
    }
    std::vector<std::string> entries = board.dir.entries();

    RunResult second = board.run();

    ASSERT_TRUE(exited_with(second, 0)) << second.describe() << second.errors;
    EXPECT_EQ(placements(second), row.summary) << second.errors;
    for (int i = 0; i < 3; i++) {
      SCOPED_TRACE(BULLETINS[i]);
      struct stat after = stat_of(board.dir.at(BULLETINS[i]));
      // Whatever the old bytes were, the bulletin is the one the board makes
      // (read back by the test's own user, who may need the read bit).
      if (access(board.dir.at(BULLETINS[i]).c_str(), R_OK) != 0)
        chmod(board.dir.at(BULLETINS[i]).c_str(), 0600);
      EXPECT_EQ(board.dir.read(BULLETINS[i]), made[i]);
      bool untouched =
          after.st_ino == before[i].st_ino && same_time(after.st_mtim, before[i].st_mtim) &&
          same_time(after.st_ctim, before[i].st_ctim) && after.st_nlink == before[i].st_nlink;
      EXPECT_EQ(untouched, row.left[i]);
      if (row.left[i]) {
        // Read to be compared, but its time of access kept too.
        EXPECT_TRUE(same_time(after.st_atim, before[i].st_atim));
      }
    }
    if (board.dir.exists("WEB.ASC")) {
      EXPECT_EQ(stat_of(board.dir.at("WEB.ASC")).st_ino,
                stat_of(board.dir.at("DONORS.ASC")).st_ino);
      EXPECT_EQ(board.dir.read("WEB.ASC"), made[1]);
    }
    // No temporary, record or copy is left, and nothing else was made.
    board.expect_no_temporaries();
    EXPECT_EQ(board.dir.entries(), entries);
  }
}

}  // namespace
}  // namespace run_harness
