// What only Windows has, held to the contract of file_system_test.cc: the
// read-only attribute, files held open without sharing their deletion, the
// attributes that ReplaceFile must keep, and the console control handler,
// which runs on a thread of its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/signals_windows.h"
#include "testing/file_system_fixture.h"

namespace {

namespace fs = std::filesystem;

using WindowsFileSystemTest = FileSystemFixture;

// The read-only attribute refuses the bulletin to every writer, even one
// whose rights would let it write (as root's do under wine).
TEST_F(WindowsFileSystemTest, RefusesReadOnlyBulletin) {
  write("LOCKED.ANS", "kept");
  ASSERT_TRUE(SetFileAttributesA(path("LOCKED.ANS").c_str(), FILE_ATTRIBUTE_READONLY));
  errno = 0;
  EXPECT_EQ(file_system_->create_output(path("LOCKED.ANS").c_str(), nullptr, 0), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(read("LOCKED.ANS"), "kept");
  EXPECT_EQ(names(), std::vector<std::string>{"LOCKED.ANS"});
}

// A bulletin that another program holds open without sharing its deletion
// cannot be replaced: its commit fails and changes nothing, and undoing the
// bulletin committed before it puts back that very file, old bytes and all.
TEST_F(WindowsFileSystemTest, FailedReplacementIsRolledBack) {
  write("A.ANS", "old a");
  write("B.ANS", "old b");
  const FileIdentity old_a = identity_of("A.ANS");
  std::unique_ptr<OutputFile> a = written_output("A.ANS", "new a");
  std::unique_ptr<OutputFile> b = written_output("B.ANS", "new b");
  ASSERT_TRUE(a && b);
  HANDLE holder =
      CreateFileA(path("B.ANS").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(a->commit());
  EXPECT_EQ(read("A.ANS"), "new a");
  errno = 0;
  EXPECT_FALSE(b->commit());
  EXPECT_NE(errno, 0);
  EXPECT_TRUE(a->undo());
  CloseHandle(holder);
  a.reset();
  b.reset();
  EXPECT_EQ(read("A.ANS"), "old a");
  EXPECT_EQ(identity_of("A.ANS"), old_a);
  EXPECT_EQ(read("B.ANS"), "old b");
  EXPECT_EQ(names(), (std::vector<std::string>{"A.ANS", "B.ANS"}));
}

// The new bulletin is hidden (or a system file) as the old one was.
TEST_F(WindowsFileSystemTest, ReplacementKeepsTheOldFilesAttributes) {
  write("DONORS.ANS", "old");
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  ASSERT_TRUE(SetFileAttributesA(path("DONORS.ANS").c_str(), kept));
  if ((GetFileAttributesA(path("DONORS.ANS").c_str()) & kept) != kept) {
    GTEST_SKIP() << "this file system keeps no hidden or system attribute";
  }
  std::unique_ptr<OutputFile> output = written_output("DONORS.ANS", "new");
  ASSERT_NE(output, nullptr);
  EXPECT_FALSE(output->rewritten_in_place());
  ASSERT_TRUE(output->commit());
  output->settle();
  output.reset();
  EXPECT_EQ(read("DONORS.ANS"), "new");
  EXPECT_EQ(GetFileAttributesA(path("DONORS.ANS").c_str()) & kept, kept);
  EXPECT_EQ(names(), std::vector<std::string>{"DONORS.ANS"});
}

// The console control handler, on its own thread, waits while the run holds
// its signals for a commit, and goes on once they are released.
TEST_F(WindowsFileSystemTest, ControlHandlerWaitsForTheCommit) {
  volatile LONG handler_went_on = 0;
  file_system_->hold_signals();
  std::thread handler([&handler_went_on] {
    stop_held_steps();
    InterlockedExchange(&handler_went_on, 1);
    // A real handler ends the process here; this one gives the steps back
    // for the tests that follow.
    release_console_control();
  });
  Sleep(200);
  EXPECT_EQ(handler_went_on, 0);
  file_system_->release_signals();
  handler.join();
  EXPECT_EQ(handler_went_on, 1);
}

}  // namespace
