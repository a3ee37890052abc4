// The set of bulletins on Windows, where a door that shows a bulletin to a
// caller may hold it open without sharing its deletion: the commit waits
// for it to let go, for as long as the run waits, and never replaces part
// of the set.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "replace/bulletin_set.h"
#include "replace/commit_record.h"
#include "testing/file_system_fixture.h"

namespace {

// A bulletin that a door holds open without sharing its deletion, let go
// of by a thread after |hold_ms|: the set of two bulletins, committed with
// a wait of |wait_seconds|, either waits and is put in place whole, or
// fails with EBUSY and replaces neither.
class HeldBulletinTest : public FileSystemFixture {
 protected:
  void commit_while_held(int hold_ms, int wait_seconds, bool expect_committed);
};

void HeldBulletinTest::commit_while_held(int hold_ms, int wait_seconds, bool expect_committed) {
  write("A.ANS", "old a");
  write("B.ANS", "old b");
  write("BOARD.CFG", "");
  std::unique_ptr<OutputFile> a = written_output("A.ANS", "new a");
  std::unique_ptr<OutputFile> b = written_output("B.ANS", "new b");
  ASSERT_TRUE(a && b);
  HANDLE holder =
      CreateFileA(path("B.ANS").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  std::thread door([&]() {
    Sleep(static_cast<DWORD>(hold_ms));
    CloseHandle(holder);
  });
  CommitRecord record(file_system_.get(), path("BOARD.CFG").c_str());
  record.open();
  BulletinSet set(file_system_.get(), &record);
  set.add(a.get(), 0, "A.ANS");
  set.add(b.get(), 1, "B.ANS");
  auto start = std::chrono::steady_clock::now();
  SetCommit result = set.commit(wait_seconds);
  long elapsed_ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
  door.join();
  EXPECT_EQ(result.committed, expect_committed);
  if (expect_committed) {
    EXPECT_GE(elapsed_ms, hold_ms - 50) << "it did not wait for the door";
    EXPECT_EQ(read("A.ANS"), "new a");
    EXPECT_EQ(read("B.ANS"), "new b");
  } else {
    EXPECT_GE(elapsed_ms, wait_seconds * 1000L - 50);
    EXPECT_EQ(result.error, EBUSY);
    EXPECT_EQ(result.failed_kind, 1);
    EXPECT_EQ(read("A.ANS"), "old a");
    EXPECT_EQ(read("B.ANS"), "old b");
    a.reset();
    b.reset();
    EXPECT_EQ(names(), (std::vector<std::string>{"A.ANS", "B.ANS", "BOARD.CFG"}));
  }
}

TEST_F(HeldBulletinTest, WaitedForUntilLetGo) { commit_while_held(400, 5, true); }

TEST_F(HeldBulletinTest, HeldPastTheWaitIsNotReplaced) { commit_while_held(2000, 1, false); }

}  // namespace
