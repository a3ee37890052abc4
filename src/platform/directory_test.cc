// The primitives a bulletin's output and the commit record stand on, held
// to their contract on the machine's own file system (POSIX, or Windows
// under wine). A step that this file system cannot take must say so with a
// "cannot" reason, and change nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "testing/file_system_fixture.h"

namespace {

namespace fs = std::filesystem;

class DirectoryTest : public FileSystemFixture {
 protected:
  void SetUp() override {
    FileSystemFixture::SetUp();
    directory_handle_ = file_system_->open_directory(directory_.string().c_str());
    ASSERT_NE(directory_handle_, nullptr);
  }

  FileIdentity entry(const char* name) {
    FileIdentity identity;
    EXPECT_TRUE(directory_handle_->entry(name, &identity)) << name;
    return identity;
  }

  std::unique_ptr<Directory> directory_handle_;
};

TEST_F(DirectoryTest, NamesChangeOnlyAsEachStepSays) {
  Directory* d = directory_handle_.get();
  write("OLD", "old");
  write("NEW", "new");
  write("TAKEN", "taken");
  FileIdentity old_id = entry("OLD");

  // An exclusive create never takes a name in use.
  EXPECT_EQ(d->create_file("OLD"), nullptr);
  EXPECT_EQ(errno, EEXIST);

  // A rename to a new name refuses one in use (or cannot be promised here).
  EXPECT_FALSE(d->rename_new("NEW", "OLD"));
  EXPECT_TRUE(errno == EEXIST || file_system_cannot(errno)) << errno;
  EXPECT_EQ(read("OLD"), "old");

  // The old file keeps a second name only where none stands yet.
  EXPECT_FALSE(d->replace_keeping_old("NEW", "OLD", "TAKEN"));
  EXPECT_EQ(read("OLD"), "old");
  EXPECT_EQ(read("NEW"), "new");
  EXPECT_EQ(read("TAKEN"), "taken");
  ASSERT_TRUE(d->replace_keeping_old("NEW", "OLD", "BACKUP"));
  EXPECT_EQ(read("OLD"), "new");
  EXPECT_EQ(read("BACKUP"), "old");
  EXPECT_FALSE(fs::exists(path("NEW")));
  EXPECT_TRUE(entry("BACKUP") == old_id);
  // With no old file there is nothing to keep.
  EXPECT_FALSE(d->replace_keeping_old("BACKUP", "MISSING", "SECOND"));
  EXPECT_EQ(errno, ENOENT);

  // Removal is only of the file named.
  EXPECT_FALSE(d->remove_if_same("OLD", old_id));
  EXPECT_EQ(read("OLD"), "new");
  EXPECT_TRUE(d->remove_if_same("BACKUP", old_id));
  EXPECT_FALSE(fs::exists(path("BACKUP")));
  EXPECT_TRUE(d->remove_if_same("BACKUP", old_id));  // gone already

  // An exchange swaps two names whole, where the file system has one.
  if (d->exchange("OLD", "TAKEN")) {
    EXPECT_EQ(read("OLD"), "taken");
    EXPECT_EQ(read("TAKEN"), "new");
  } else {
    EXPECT_TRUE(file_system_cannot(errno)) << errno;
    EXPECT_EQ(read("OLD"), "new");
  }
  EXPECT_TRUE(d->sync() || file_system_cannot(errno)) << errno;
}

TEST_F(DirectoryTest, FactsTellWhatANameHolds) {
  Directory* d = directory_handle_.get();
  write("ONE", "1");
  write("LINKED", "2");
  fs::create_hard_link(path("LINKED"), path("SECOND"));
  fs::create_directory(path("SUB"));
  const struct {
    const char* name;
    EntryFacts::Kind kind;
    uint64_t links;
  } cases[] = {{"ONE", EntryFacts::REGULAR, 1},
               {"LINKED", EntryFacts::REGULAR, 2},
               {"SUB", EntryFacts::DIRECTORY, 0},
               {"MISSING", EntryFacts::NONE, 0}};
  for (const auto& c : cases) {
    EntryFacts facts;
    ASSERT_TRUE(d->facts(c.name, &facts)) << c.name;
    EXPECT_EQ(facts.kind, c.kind) << c.name;
    if (c.links != 0) {
      EXPECT_EQ(facts.link_count, c.links) << c.name;
    }
    EXPECT_FALSE(facts.name_is_fixed) << c.name;
  }
}

TEST_F(DirectoryTest, AnUnnamedFileAppearsOnlyWhenNamed) {
  Directory* d = directory_handle_.get();
  std::unique_ptr<PlainFile> file = d->create_unnamed();
  if (!file) {
    EXPECT_TRUE(file_system_cannot(errno)) << errno;
    return;
  }
  ASSERT_TRUE(file->write("bytes", 5));
  ASSERT_TRUE(file->write("", 0));
  EXPECT_TRUE(names().empty());
  write("TAKEN", "taken");
  EXPECT_FALSE(d->name_unnamed(file.get(), "TAKEN"));
  EXPECT_EQ(errno, EEXIST);
  ASSERT_TRUE(d->name_unnamed(file.get(), "NAMED"));
  ASSERT_TRUE(file->sync());
  EXPECT_EQ(read("NAMED"), "bytes");
}

TEST_F(DirectoryTest, ARewriteOpenSeesTheOldBytes) {
  Directory* d = directory_handle_.get();
  write("OLD", "old bytes");
  bool readable = false;
  std::unique_ptr<PlainFile> old = d->open_for_rewrite("OLD", &readable);
  ASSERT_NE(old, nullptr);
  EXPECT_TRUE(readable);
  char buffer[16];
  size_t got = 0;
  ASSERT_TRUE(old->read_at(4, buffer, sizeof buffer, &got));
  EXPECT_EQ(std::string(buffer, got), "bytes");
  ASSERT_TRUE(old->write_at(0, "new", 3));
  ASSERT_TRUE(old->truncate(3));
  ASSERT_TRUE(old->sync());
  old.reset();
  EXPECT_EQ(read("OLD"), "new");
  fs::create_directory(path("SUB"));
  EXPECT_EQ(d->open_for_rewrite("SUB", &readable), nullptr);
  EXPECT_EQ(d->open_for_rewrite("MISSING", &readable), nullptr);
}

TEST_F(DirectoryTest, ABulletinPathResolvesToItsDirectoryAndName) {
  fs::create_directory(path("SUB"));
  write("SUB/OLD", "old");
  ResolvedOutput resolved;
  ASSERT_TRUE(file_system_->resolve_output(path("SUB/OLD").c_str(), &resolved));
  ASSERT_NE(resolved.directory, nullptr);
  EXPECT_EQ(resolved.name, "OLD");
  EXPECT_EQ(resolved.facts.kind, EntryFacts::REGULAR);
  FileIdentity sub;
  ASSERT_TRUE(directory_handle_->entry("SUB", &sub));
  EXPECT_TRUE(resolved.directory->identity() == sub);

  ResolvedOutput missing_directory;
  EXPECT_FALSE(file_system_->resolve_output(path("NOWHERE/OLD").c_str(), &missing_directory));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
