// What only Windows has, held to the contract of file_system_test.cc: the
// read-only attribute, files held open without sharing their deletion, the
// attributes that ReplaceFile must keep, and the console control handler,
// which runs on a thread of its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/signals_windows.h"
#include "platform/temporary_files.h"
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
  EXPECT_EQ(open_bulletin_output(file_system_.get(), path("LOCKED.ANS").c_str(), nullptr, 0),
            nullptr);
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
  // Told apart from every other failure: the file is in use.
  EXPECT_EQ(errno, EBUSY);
  EXPECT_TRUE(a->undo());
  CloseHandle(holder);
  a.reset();
  b.reset();
  EXPECT_EQ(read("A.ANS"), "old a");
  EXPECT_EQ(identity_of("A.ANS"), old_a);
  EXPECT_EQ(read("B.ANS"), "old b");
  EXPECT_EQ(names(), (std::vector<std::string>{"A.ANS", "B.ANS"}));
}

// A file held open without sharing its deletion, or without sharing at
// all, is told as in use (EBUSY) while it is held, and free once let go.
TEST_F(WindowsFileSystemTest, FileHeldOpenIsToldAsInUse) {
  write("DONORS.ANS", "old");
  std::unique_ptr<Directory> directory = file_system_->open_directory(directory_.string().c_str());
  ASSERT_NE(directory, nullptr);
  EXPECT_TRUE(directory->free_to_replace("DONORS.ANS"));
  EXPECT_TRUE(directory->free_to_replace("MISSING.ANS"));
  for (DWORD sharing : {DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}, DWORD{0}}) {
    SCOPED_TRACE(sharing);
    HANDLE holder = CreateFileA(path("DONORS.ANS").c_str(), GENERIC_READ, sharing, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    errno = 0;
    EXPECT_FALSE(directory->free_to_replace("DONORS.ANS"));
    EXPECT_EQ(errno, EBUSY);
    CloseHandle(holder);
    EXPECT_TRUE(directory->free_to_replace("DONORS.ANS"));
  }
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

// A new bulletin in place is the board's to write at once, while the run
// still holds its output.
TEST_F(WindowsFileSystemTest, CommittedNewBulletinIsLetGo) {
  std::unique_ptr<OutputFile> output = written_output("NEW.ANS", "new");
  ASSERT_NE(output, nullptr);
  ASSERT_TRUE(output->commit());
  HANDLE board = CreateFileA(path("NEW.ANS").c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(board, INVALID_HANDLE_VALUE);
  if (board != INVALID_HANDLE_VALUE) CloseHandle(board);
  output->settle();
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

// The primitives that the outputs are written over, one directory opened
// on the test's own.
class WindowsPrimitivesTest : public FileSystemFixture {
 protected:
  std::unique_ptr<Directory> open_directory() {
    std::unique_ptr<Directory> directory =
        file_system_->open_directory(directory_.string().c_str());
    EXPECT_NE(directory, nullptr);
    return directory;
  }

  // Every file in the directory with its bytes.
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> found;
    for (const std::string& name : names()) found[name] = read(name.c_str());
    return found;
  }
};

// The steps that change names, with the reasons the outputs go by (EEXIST
// to try another name, ENOENT for "nothing stands there"); a refused step
// changes nothing. Every platform's contract is directory_test.cc's.
TEST_F(WindowsPrimitivesTest, NameSteps) {
  using Files = std::map<std::string, std::string>;
  struct Case {
    const char* what;
    Files before;
    std::function<bool(Directory*)> step;
    int error;  // 0 when the step succeeds
    Files after;
  };
  const Files temporary_and_old = {{"DONORS.ANS", "old"}, {"TEMP", "new"}};
  const Case cases[] = {
      {"rename_new to a free name",
       {{"TEMP", "new"}},
       [](Directory* d) { return d->rename_new("TEMP", "DONORS.ANS"); },
       0,
       {{"DONORS.ANS", "new"}}},
      {"rename_new over an existing name", temporary_and_old,
       [](Directory* d) { return d->rename_new("TEMP", "DONORS.ANS"); }, EEXIST, temporary_and_old},
      {"replace over an existing name", temporary_and_old,
       [](Directory* d) { return d->replace("TEMP", "DONORS.ANS"); }, 0,
       Files{{"DONORS.ANS", "new"}}},
      {"replace_keeping_old with a taken backup name",
       {{"BACKUP", "other"}, {"DONORS.ANS", "old"}, {"TEMP", "new"}},
       [](Directory* d) { return d->replace_keeping_old("TEMP", "DONORS.ANS", "BACKUP"); },
       EEXIST,
       {{"BACKUP", "other"}, {"DONORS.ANS", "old"}, {"TEMP", "new"}}},
      // No exchange on Windows, but a missing name is told apart.
      {"exchange of two files", temporary_and_old,
       [](Directory* d) { return d->exchange("TEMP", "DONORS.ANS"); }, ENOSYS, temporary_and_old},
      {"exchange with a missing name",
       {{"TEMP", "new"}},
       [](Directory* d) { return d->exchange("TEMP", "DONORS.ANS"); },
       ENOENT,
       {{"TEMP", "new"}}},
  };
  for (const Case& c : cases) {
    for (const std::string& name : names()) fs::remove(path(name.c_str()));
    for (const auto& [name, bytes] : c.before) write(name.c_str(), bytes);
    std::unique_ptr<Directory> directory = open_directory();
    ASSERT_NE(directory, nullptr);
    errno = 0;
    EXPECT_EQ(c.step(directory.get()), c.error == 0) << c.what;
    if (c.error != 0) {
      EXPECT_EQ(errno, c.error) << c.what;
    }
    EXPECT_EQ(contents(), c.after) << c.what;
  }
}

// What a name holds, beyond the facts every platform tells: a device's
// name in any directory, and identities that are those of the open files.
TEST_F(WindowsPrimitivesTest, FactsOfEntries) {
  write("LINKED.ASC", "x");
  fs::create_hard_link(path("LINKED.ASC"), path("WEB.ASC"));
  std::unique_ptr<Directory> directory = open_directory();
  ASSERT_NE(directory, nullptr);
  EntryFacts device, linked, web;
  ASSERT_TRUE(directory->facts("NUL", &device));
  EXPECT_EQ(device.kind, EntryFacts::DEVICE_OR_PIPE);
  ASSERT_TRUE(directory->facts("LINKED.ASC", &linked) && directory->facts("WEB.ASC", &web));
  EXPECT_EQ(linked.identity, identity_of("LINKED.ASC"));
  EXPECT_EQ(linked.identity, web.identity);
}

// Where a bulletin path leads; a device comes open as it is.
TEST_F(WindowsPrimitivesTest, ResolvesOutputPaths) {
  write("OLD.ANS", "old");
  fs::create_directory(directory_ / "SUBDIR");
  struct Case {
    std::string path;
    int error;  // 0 when it resolves
    EntryFacts::Kind kind;
    const char* name;
  } cases[] = {
      {"", ENOENT, EntryFacts::NONE, ""},
      {path("SUBDIR"), EISDIR, EntryFacts::NONE, ""},
      {path("SUBDIR") + "\\", EISDIR, EntryFacts::NONE, ""},
      {path("NOWHERE") + "\\NEW.ANS", ENOENT, EntryFacts::NONE, ""},
      {path("NEW.ANS"), 0, EntryFacts::NONE, "NEW.ANS"},
      {path("OLD.ANS"), 0, EntryFacts::REGULAR, "OLD.ANS"},
      {"NUL", 0, EntryFacts::DEVICE_OR_PIPE, ""},
  };
  for (const Case& c : cases) {
    ResolvedOutput resolved;
    errno = 0;
    bool ok = file_system_->resolve_output(c.path.c_str(), &resolved);
    EXPECT_EQ(ok, c.error == 0) << c.path;
    if (!ok) {
      EXPECT_EQ(errno, c.error) << c.path;
      continue;
    }
    EXPECT_EQ(resolved.facts.kind, c.kind) << c.path;
    EXPECT_EQ(resolved.name, c.name) << c.path;
    if (c.kind == EntryFacts::DEVICE_OR_PIPE) {
      ASSERT_NE(resolved.stream, nullptr);
      EXPECT_TRUE(resolved.stream->write("gone", 4));
    } else {
      ASSERT_NE(resolved.directory, nullptr) << c.path;
      EXPECT_EQ(resolved.directory->identity(), open_directory()->identity()) << c.path;
    }
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"OLD.ANS", "SUBDIR"}));
}

// The opens for a rewrite and for a device refuse what they may not write.
TEST_F(WindowsPrimitivesTest, OpensRefuseWhatTheyMayNotWrite) {
  write("LOCKED.ANS", "kept");
  write("PLAIN.ANS", "plain");
  ASSERT_TRUE(SetFileAttributesA(path("LOCKED.ANS").c_str(), FILE_ATTRIBUTE_READONLY));
  std::unique_ptr<Directory> directory = open_directory();
  ASSERT_NE(directory, nullptr);
  bool readable = true;
  errno = 0;
  EXPECT_EQ(directory->open_for_rewrite("LOCKED.ANS", &readable), nullptr);
  EXPECT_EQ(errno, EACCES);
  errno = 0;
  EXPECT_EQ(directory->open_device("PLAIN.ANS", FileIdentity()), nullptr);
  EXPECT_EQ(errno, EAGAIN);
  errno = 0;
  EXPECT_EQ(directory->create_unnamed(), nullptr);
  EXPECT_TRUE(file_system_cannot(errno));
  // A device is written, and has nothing to sync.
  std::unique_ptr<PlainFile> device = directory->open_device("NUL", FileIdentity());
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->write("gone", 4));
  errno = 0;
  EXPECT_FALSE(device->sync());
  EXPECT_TRUE(file_system_cannot(errno));
  EXPECT_EQ(read("LOCKED.ANS"), "kept");
}

// write() goes on at the end of what it wrote, whatever was read or written
// at an offset in between; the scratch file goes to TMP and vanishes when
// closed.
TEST_F(WindowsPrimitivesTest, ScratchFileInTmpWritesInOrder) {
  const char* saved = getenv("TMP");
  const std::string kept_tmp = saved != nullptr ? saved : "";
  ASSERT_TRUE(SetEnvironmentVariableA("TMP", directory_.string().c_str()));
  std::vector<std::string> temporary = file_system_->temporary_directories();
  SetEnvironmentVariableA("TMP", saved != nullptr ? kept_tmp.c_str() : nullptr);
  ASSERT_EQ(temporary.size(), 1u);
  std::unique_ptr<PlainFile> scratch = file_system_->open_scratch(temporary[0].c_str());
  ASSERT_NE(scratch, nullptr);
  EXPECT_EQ(names().size(), 1u);
  char byte = 0;
  size_t got = 0;
  EXPECT_TRUE(scratch->write("abc", 3));
  EXPECT_TRUE(scratch->read_at(0, &byte, 1, &got));
  EXPECT_TRUE(scratch->write_at(0, "A", 1));
  EXPECT_TRUE(scratch->write("def", 3));
  char all[8] = {};
  EXPECT_TRUE(scratch->read_at(0, all, sizeof all, &got));
  EXPECT_EQ(std::string(all, got), "Abcdef");
  EXPECT_TRUE(scratch->sync());
  scratch.reset();
  EXPECT_TRUE(names().empty());
}

// Temporary names fit the ANSI calls' MAX_PATH; the sweep removes a killed
// run's temporary but not one that a live run holds; a registered name is
// removed by the signal path.
TEST_F(WindowsPrimitivesTest, Temporaries) {
  std::unique_ptr<Directory> directory = open_directory();
  ASSERT_NE(directory, nullptr);
  const std::string long_name(250, 'L');
  const std::string prefix = directory->temporary_prefix_for(long_name.c_str());
  EXPECT_LE(path(prefix.c_str()).size() + TEMPORARY_LETTERS, size_t{MAX_PATH - 1});
  EXPECT_NE(directory->create_file((prefix + "ABCDEF").c_str()), nullptr);

  const std::string temporaries = directory->temporary_prefix_for("DONORS.ANS");
  const std::string dead = temporaries + "AAAAAA";
  const std::string live = temporaries + "BBBBBB";
  write(dead.c_str(), "left by a killed run");
  std::unique_ptr<PlainFile> held = directory->create_file(live.c_str());
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(held->hold_as_live_temporary());
  directory->sweep_temporaries_of("DONORS.ANS");
  EXPECT_FALSE(fs::exists(path(dead.c_str())));
  EXPECT_TRUE(fs::exists(path(live.c_str())));

  int slot = directory->add_pending(live.c_str());
  EXPECT_GE(slot, 0);
  remove_pending_temporary_files();
  held.reset();
  EXPECT_FALSE(fs::exists(path(live.c_str())));
}

}  // namespace
