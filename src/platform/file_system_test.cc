// The machine's own file system, POSIX or Windows, held to the one contract
// that the run relies on: an old bulletin stays whole until commit, nothing
// temporary is left behind, and paths that cannot be written are refused.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/file_system_fixture.h"

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
const char DEVICE_PATH[] = "NUL";
#else
const char DEVICE_PATH[] = "/dev/null";
#endif

using FileSystemTest = FileSystemFixture;

TEST_F(FileSystemTest, ReadsBytesAsTheyAre) {
  const std::string bytes("line\r\nnext\n\x1A\xC4\0end", 16);
  write("USERS.DAT", bytes);
  std::unique_ptr<InputFile> input = file_system_->open_input(path("USERS.DAT").c_str());
  ASSERT_NE(input, nullptr);
  std::string got;
  char buffer[5];
  long count;
  while ((count = input->read(buffer, sizeof buffer)) > 0) got.append(buffer, count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(file_system_->open_input(path("MISSING.DAT").c_str()), nullptr);
}

TEST_F(FileSystemTest, InputStaysOpenForOtherWriters) {
  write("USERS.DAT", "old");
  std::unique_ptr<InputFile> input = file_system_->open_input(path("USERS.DAT").c_str());
  ASSERT_NE(input, nullptr);
  // The board goes on appending to its user file while the scan reads it.
  std::ofstream board(path("USERS.DAT"), std::ios::binary | std::ios::app);
  EXPECT_TRUE(board.is_open());
}

TEST_F(FileSystemTest, NewBulletinAppearsOnlyAtCommit) {
  std::unique_ptr<OutputFile> output = written_output("NEW.ANS", "bytes\r\n");
  ASSERT_NE(output, nullptr);
  EXPECT_FALSE(fs::exists(path("NEW.ANS")));
  EXPECT_TRUE(output->commit());
  EXPECT_EQ(read("NEW.ANS"), "bytes\r\n");
  output.reset();
  EXPECT_EQ(names(), std::vector<std::string>{"NEW.ANS"});
}

TEST_F(FileSystemTest, OldBulletinStaysWholeUntilCommit) {
  write("DONORS.ASC", "old bulletin");
  std::unique_ptr<OutputFile> output = written_output("DONORS.ASC", "new");
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(read("DONORS.ASC"), "old bulletin");
  EXPECT_TRUE(output->commit());
  EXPECT_EQ(read("DONORS.ASC"), "new");
  output->settle();
  EXPECT_EQ(names(), std::vector<std::string>{"DONORS.ASC"});
}

TEST_F(FileSystemTest, UncommittedOutputLeavesNothingBehind) {
  write("DONORS.RIP", "old");
  // Each way an output can end without commit: discard (twice), destroy
  // while open, destroy after close, and the interrupt handler's sweep.
  std::unique_ptr<OutputFile> discarded = written_output("DONORS.RIP", "new");
  ASSERT_NE(discarded, nullptr);
  discarded->discard();
  discarded->discard();
  std::unique_ptr<OutputFile> open =
      open_bulletin_output(file_system_.get(), path("DONORS.RIP").c_str(), nullptr, 0);
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->write("x", 1));
  open.reset();
  written_output("DONORS.RIP", "new").reset();
  EXPECT_EQ(names(), std::vector<std::string>{"DONORS.RIP"});
  std::unique_ptr<OutputFile> interrupted = written_output("DONORS.RIP", "new");
  ASSERT_NE(interrupted, nullptr);
  std::unique_ptr<OutputFile> still_writing =
      open_bulletin_output(file_system_.get(), path("OTHER.RIP").c_str(), nullptr, 0);
  ASSERT_NE(still_writing, nullptr);
  EXPECT_TRUE(still_writing->write("y", 1));
  // What a signal handler does: every temporary that has a name goes. (Where
  // the file system has unnamed temporaries there is none to begin with.)
  remove_pending_temporary_files();
#ifdef _WIN32
  // Windows takes a deleted file's name away only when its last handle
  // closes, which the handler's ending of the process does (here: letting
  // go of the outputs; the Windows primitives' test shows the registry's
  // removal alone).
  interrupted.reset();
  still_writing.reset();
#endif
  EXPECT_EQ(names(), std::vector<std::string>{"DONORS.RIP"});
  EXPECT_EQ(read("DONORS.RIP"), "old");
}

// Commit, then undo: the old bulletin is back byte for byte and nothing else
// is left; commit, then settle: the new one stays and the old one is gone.
TEST_F(FileSystemTest, CommitCanBeUndoneUntilSettled) {
  write("DONORS.ANS", "old bulletin");
  std::unique_ptr<OutputFile> undone = written_output("DONORS.ANS", "new");
  ASSERT_NE(undone, nullptr);
  ASSERT_TRUE(undone->commit());
  EXPECT_EQ(read("DONORS.ANS"), "new");
  ASSERT_TRUE(undone->undo());
  EXPECT_EQ(read("DONORS.ANS"), "old bulletin");
  undone.reset();
  EXPECT_EQ(names(), std::vector<std::string>{"DONORS.ANS"});

  // A bulletin that did not exist is removed again by undo.
  std::unique_ptr<OutputFile> fresh = written_output("FRESH.ANS", "fresh");
  ASSERT_NE(fresh, nullptr);
  ASSERT_TRUE(fresh->commit());
  ASSERT_TRUE(fresh->undo());
  EXPECT_EQ(names(), std::vector<std::string>{"DONORS.ANS"});
  fresh.reset();

  std::unique_ptr<OutputFile> settled = written_output("DONORS.ANS", "newer");
  ASSERT_NE(settled, nullptr);
  ASSERT_TRUE(settled->commit());
  EXPECT_TRUE(settled->sync_directory());
  settled->settle();
  settled.reset();
  EXPECT_EQ(read("DONORS.ANS"), "newer");
  EXPECT_EQ(names(), std::vector<std::string>{"DONORS.ANS"});
}

// A bulletin with a second name cannot be replaced by a new file without the
// other name keeping the old bulletin: it is rewritten in place, and undo
// puts its old bytes back under both names.
TEST_F(FileSystemTest, HardLinkedBulletinIsRewrittenInPlace) {
  write("DONORS.ASC", "old bulletin");
  fs::create_hard_link(path("DONORS.ASC"), path("WEB.ASC"));
  std::unique_ptr<OutputFile> output = written_output("DONORS.ASC", "new");
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(output->rewritten_in_place());
  EXPECT_EQ(read("WEB.ASC"), "old bulletin");
  ASSERT_TRUE(output->commit());
  EXPECT_EQ(read("DONORS.ASC"), "new");
  EXPECT_EQ(read("WEB.ASC"), "new");
  ASSERT_TRUE(output->undo());
  EXPECT_EQ(read("DONORS.ASC"), "old bulletin");
  EXPECT_EQ(read("WEB.ASC"), "old bulletin");
  ASSERT_TRUE(output->commit());
  output->settle();
  output.reset();
  EXPECT_EQ(read("WEB.ASC"), "new");
  EXPECT_EQ(names(), (std::vector<std::string>{"DONORS.ASC", "WEB.ASC"}));
}

// The run's own inputs are refused by identity, however the path spells them.
TEST_F(FileSystemTest, RefusesTheRunsInputs) {
  write("USERS.DAT", "users");
  std::unique_ptr<InputFile> users = file_system_->open_input(path("USERS.DAT").c_str());
  ASSERT_NE(users, nullptr);
  const FileIdentity inputs[] = {users->identity()};
  std::string through_dot = (directory_ / "." / "USERS.DAT").string();
  EXPECT_EQ(open_bulletin_output(file_system_.get(), through_dot.c_str(), inputs, 1), nullptr);
  std::unique_ptr<OutputFile> other =
      open_bulletin_output(file_system_.get(), path("OTHER.DAT").c_str(), inputs, 1);
  EXPECT_NE(other, nullptr);
  other.reset();
  EXPECT_EQ(read("USERS.DAT"), "users");
}

TEST_F(FileSystemTest, RefusesPathsThatCannotBeWritten) {
  fs::create_directory(directory_ / "SUBDIR");
  struct Case {
    std::string path;
    int error;
    const char* why;
  } cases[] = {
      {"", ENOENT, "an empty path"},
      {path("SUBDIR"), EISDIR, "a directory"},
      {path("NOWHERE") + "/DONORS.ANS", ENOENT, "a missing directory"},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(open_bulletin_output(file_system_.get(), c.path.c_str(), nullptr, 0), nullptr)
        << c.why;
    EXPECT_EQ(errno, c.error) << c.why;
  }
  EXPECT_EQ(names(), std::vector<std::string>{"SUBDIR"});
}

TEST_F(FileSystemTest, RefusesReadOnlyBulletin) {
  write("LOCKED.ANS", "kept");
  fs::permissions(path("LOCKED.ANS"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  if (std::ofstream(path("LOCKED.ANS"), std::ios::app).is_open()) {
    GTEST_SKIP() << "this user may write read-only files";
  }
  EXPECT_EQ(open_bulletin_output(file_system_.get(), path("LOCKED.ANS").c_str(), nullptr, 0),
            nullptr);
  EXPECT_EQ(read("LOCKED.ANS"), "kept");
  EXPECT_EQ(names(), std::vector<std::string>{"LOCKED.ANS"});
}

TEST_F(FileSystemTest, WritesDeviceInPlace) {
  std::unique_ptr<OutputFile> output =
      open_bulletin_output(file_system_.get(), DEVICE_PATH, nullptr, 0);
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(output->write("gone", 4));
  EXPECT_TRUE(output->close());
  EXPECT_TRUE(output->commit());
  EXPECT_TRUE(names().empty());
}

TEST_F(FileSystemTest, FindsNameInAnyCase) {
  write("keldaran.Cfg", "config");
  fs::create_directory(directory_ / "out");
  write("out/donors.ans", "bulletin");
  fs::path before = fs::current_path();
  fs::current_path(directory_);
  char found[32] = "";
  char in_directory[32] = "";
  char too_small[8] = "";
  bool ok = file_system_->find_name_ignoring_case("KELDARAN.CFG", found, sizeof found);
  bool missing = file_system_->find_name_ignoring_case("OTHER.CFG", found + 16, 16);
  bool ok_in_directory =
      file_system_->find_name_ignoring_case("out/DONORS.ANS", in_directory, sizeof in_directory);
  bool no_directory = file_system_->find_name_ignoring_case("gone/DONORS.ANS", found + 16, 16);
  bool no_room = file_system_->find_name_ignoring_case("out/DONORS.ANS", too_small, 8);
  fs::current_path(before);
  EXPECT_TRUE(ok);
  EXPECT_STREQ(found, "keldaran.Cfg");
  EXPECT_FALSE(missing);
  // The directory as the path spells it, the name as the disk does.
  EXPECT_TRUE(ok_in_directory);
  EXPECT_STREQ(in_directory, "out/donors.ans");
  EXPECT_FALSE(no_directory);
  EXPECT_FALSE(no_room);
}

TEST_F(FileSystemTest, RefusesInputsThatCannotBeRead) {
  fs::create_directory(directory_ / "SUBDIR");
  struct Case {
    const char* name;
    int error;
  } cases[] = {
      {"MISSING.DAT", ENOENT},
      {"SUBDIR", EISDIR},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(file_system_->open_input(path(c.name).c_str()), nullptr) << c.name;
    EXPECT_EQ(errno, c.error) << c.name;
  }
}

// What a commit displaces is checked once more: a bulletin path that became
// a name of the user file after its open is refused at commit, and undoing
// the bulletin committed before it leaves every file as it was.
TEST_F(FileSystemTest, CommitRefusesAnInputSwappedInAfterTheOpen) {
  write("USERS.DAT", "users");
  write("A.ANS", "old a");
  write("B.ANS", "old b");
  std::unique_ptr<InputFile> users = file_system_->open_input(path("USERS.DAT").c_str());
  ASSERT_NE(users, nullptr);
  const FileIdentity inputs[] = {users->identity()};
  std::unique_ptr<OutputFile> a =
      open_bulletin_output(file_system_.get(), path("A.ANS").c_str(), inputs, 1);
  std::unique_ptr<OutputFile> b =
      open_bulletin_output(file_system_.get(), path("B.ANS").c_str(), inputs, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (OutputFile* output : {a.get(), b.get()}) {
    EXPECT_TRUE(output->write("new", 3));
    EXPECT_TRUE(output->close());
  }
  fs::remove(path("B.ANS"));
  fs::create_hard_link(path("USERS.DAT"), path("B.ANS"));
  ASSERT_TRUE(a->commit());
  errno = 0;
  EXPECT_FALSE(b->commit());
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(a->undo());
  a.reset();
  b.reset();
  EXPECT_EQ(read("A.ANS"), "old a");
  EXPECT_EQ(read("B.ANS"), "users");
  EXPECT_EQ(read("USERS.DAT"), "users");
  EXPECT_EQ(names(), (std::vector<std::string>{"A.ANS", "B.ANS", "USERS.DAT"}));
}

// The longest name the system takes for a bulletin still gets a temporary
// file and a backup beside it: their names are cut to fit.
TEST_F(FileSystemTest, LongestBulletinNameIsReplaced) {
#ifdef _WIN32
  // The ANSI calls take paths of MAX_PATH (260) with the terminating zero.
  size_t longest = std::min<size_t>(255, 259 - (directory_.string().size() + 1));
#else
  size_t longest = 255;
#endif
  std::string name = std::string(longest - 4, 'L') + ".ANS";
  write(name.c_str(), "old");
  std::unique_ptr<OutputFile> output = written_output(name.c_str(), "new");
  ASSERT_NE(output, nullptr);
  ASSERT_TRUE(output->commit());
  output->settle();
  output.reset();
  EXPECT_EQ(read(name.c_str()), "new");
  EXPECT_EQ(names(), std::vector<std::string>{name});
}

// Temporary files of the bulletin left by a run that was killed outright go
// when the bulletin is next opened; names of any other form stay.
TEST_F(FileSystemTest, RemovesTemporariesOfKilledRuns) {
  const std::vector<std::string> kept = {
      ".DONORS.ANS.keldaran-ABCDEFG",  // not six letters
      ".OTHER.ANS.keldaran-ABCDEF",    // another bulletin's
      "DONORS.ANS",
      "DONORS.ANS.keldaran-ABCDEF",  // not hidden
  };
  for (const std::string& name : kept) write(name.c_str(), "x");
  write(".DONORS.ANS.keldaran-ABCDEF", "left by a killed run");
  std::unique_ptr<OutputFile> output =
      open_bulletin_output(file_system_.get(), path("DONORS.ANS").c_str(), nullptr, 0);
  ASSERT_NE(output, nullptr);
  output.reset();
  EXPECT_EQ(names(), kept);
}

// The run syncs each directory once: outputs in one directory name the same
// one, and an output whose commit changes no name names none.
TEST_F(FileSystemTest, OutputsTellTheDirectoryTheirCommitChanges) {
  fs::create_directory(directory_ / "SUBDIR");
  write("LINKED.ASC", "old");
  fs::create_hard_link(path("LINKED.ASC"), path("OTHER.ASC"));
  std::unique_ptr<OutputFile> first = written_output("A.ANS", "a");
  std::unique_ptr<OutputFile> second = written_output("B.ANS", "b");
  std::unique_ptr<OutputFile> below = written_output("SUBDIR/C.ANS", "c");
  std::unique_ptr<OutputFile> linked = written_output("LINKED.ASC", "new");
  ASSERT_TRUE(first && second && below && linked);
  EXPECT_FALSE(first->directory() == FileIdentity());
  EXPECT_EQ(first->directory(), second->directory());
  EXPECT_FALSE(first->directory() == below->directory());
  EXPECT_EQ(linked->directory(), FileIdentity());
}

}  // namespace
