#include "replace/bulletin_set.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testing/memory_file_system.h"

namespace {

FileIdentity fake_identity(const std::string& name) {
  return {7, std::hash<std::string>()(name) | 1};
}

std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The steps that fail, each with its reason: "prepare P", "commit P",
// "undo P", "sync D" for the outputs; "record create", "record write",
// "record done" for the commit record.
using Faults = std::map<std::string, int>;

// A file system of directories held in memory beside the memory file
// system's: its files by path ("DIRECTORY/NAME", a bare name in "."),
// every step of the commit record logged into the memory file system's log
// beside the outputs' steps and the signal hold.
class RecordFileSystem : public MemoryFileSystem {
 public:
  Faults faults;
  std::map<std::string, std::string> record_files;
  // Like a system that keeps no commit record.
  bool keeps_no_record = false;

  // Logs |step|; false with errno set when it is one of |faults|.
  bool step(const std::string& what) {
    log.push_back(what);
    auto fault = faults.find(what);
    if (fault == faults.end()) return true;
    errno = fault->second;
    return false;
  }

  std::unique_ptr<Directory> open_directory(const char* path) override {
    if (keeps_no_record) {
      errno = ENOSYS;
      return nullptr;
    }
    return std::make_unique<RecordDirectory>(this, path);
  }

 private:
  class RecordFile : public PlainFile {
   public:
    RecordFile(RecordFileSystem* owner, std::string path) : owner_(owner), path_(std::move(path)) {}
    bool read_at(uint64_t offset, char* buffer, size_t size, size_t* got) override {
      std::string& bytes = owner_->record_files[path_];
      *got = offset >= bytes.size() ? 0 : bytes.copy(buffer, size, offset);
      return true;
    }
    bool write_at(uint64_t offset, const char* data, size_t size) override {
      if (!owner_->step(offset == 0 ? "record write" : "record done")) return false;
      std::string& bytes = owner_->record_files[path_];
      if (bytes.size() < offset + size) bytes.resize(offset + size);
      bytes.replace(offset, size, data, size);
      return true;
    }
    bool truncate(uint64_t size) override {
      owner_->record_files[path_].resize(size);
      return true;
    }
    bool sync() override { return true; }
    bool identity(FileIdentity* identity) const override {
      *identity = fake_identity(path_);
      return true;
    }

   private:
    RecordFileSystem* owner_;
    std::string path_;
  };

  class RecordDirectory : public Directory {
   public:
    RecordDirectory(RecordFileSystem* owner, std::string path)
        : owner_(owner), path_(std::move(path)) {}
    FileIdentity identity() const override { return fake_identity(path_ + "/"); }
    bool entry(const char* name, FileIdentity* identity) override {
      if (!owner_->record_files.count(at(name))) {
        errno = ENOENT;
        return false;
      }
      *identity = fake_identity(at(name));
      return true;
    }
    std::unique_ptr<PlainFile> create_file(const char* name) override {
      if (!owner_->step("record create")) return nullptr;
      owner_->record_files[at(name)];
      return std::make_unique<RecordFile>(owner_, at(name));
    }
    std::unique_ptr<PlainFile> open_file(const char* name, bool) override {
      if (!owner_->record_files.count(at(name))) {
        errno = ENOENT;
        return nullptr;
      }
      return std::make_unique<RecordFile>(owner_, at(name));
    }
    bool replace(const char*, const char*) override {
      errno = ENOSYS;
      return false;
    }
    bool remove_if_same(const char* name, const FileIdentity& identity) override {
      if (owner_->record_files.count(at(name)) && identity == fake_identity(at(name))) {
        owner_->record_files.erase(at(name));
      }
      return true;
    }
    bool sync() override { return true; }

   private:
    std::string at(const char* name) const { return path_ == "." ? name : path_ + "/" + name; }

    RecordFileSystem* owner_;
    std::string path_;
  };
};

// One bulletin's output as the set sees it: every step logged, any of them
// made to fail. Rewritten in place it changes no directory entry, and
// without |undoable| it cannot be put back.
class FakeOutput : public OutputFile {
 public:
  FakeOutput(RecordFileSystem* owner, std::string path, bool in_place, bool undoable)
      : owner_(owner), path_(std::move(path)), in_place_(in_place), undoable_(undoable) {}
  bool write(const char*, size_t) override { return true; }
  bool close() override { return true; }
  bool prepare(Directory* kept_in, const char* kept_name, CommitStep* step) override {
    if (!owner_->step("prepare " + path_)) return false;
    *step = CommitStep();
    step->directory = directory_of(path_);
    step->name = path_;
    step->has_old = true;
    if (in_place_) {
      step->kind = CommitStep::REWRITTEN_IN_PLACE;
      step->undoable = undoable_;
      // The old bytes wait beside the record, as a real output keeps them.
      if (undoable_ && kept_in != nullptr) {
        step->kept = kept_name;
        owner_->record_files[kept_name] = "old bytes of " + path_;
        step->new_identity = fake_identity(kept_name);
      }
    } else {
      // The old file waits under a temporary name once it is exchanged.
      step->kind = CommitStep::REPLACED;
      step->temporary = "old." + path_.substr(path_.find('/') + 1);
      std::string temporary = step->directory + "/" + step->temporary;
      owner_->record_files[temporary] = "old bytes of " + path_;
      step->old_identity = fake_identity(temporary);
    }
    return true;
  }
  bool commit() override { return owner_->step("commit " + path_); }
  bool undo() override {
    if (!undoable_) {
      owner_->log.push_back("undo " + path_);
      errno = EPERM;
      return false;
    }
    return owner_->step("undo " + path_);
  }
  bool sync_directory() override { return owner_->step("sync " + directory_of(path_)); }
  FileIdentity directory() const override {
    return in_place_ ? FileIdentity() : fake_identity(directory_of(path_) + "/");
  }
  void settle() override { owner_->log.push_back("settle " + path_); }
  void discard() override {}
  bool rewritten_in_place() const override { return in_place_; }
  bool can_undo() const override { return undoable_; }

 private:
  RecordFileSystem* owner_;
  std::string path_;
  bool in_place_;
  bool undoable_;
};

constexpr char RECORD[] = ".BOARD.CFG.keldaran-journal";

// A set of three bulletins, two sharing directory "a", under the record of
// the configuration "BOARD.CFG".
struct SetFixture {
  explicit SetFixture(bool first_cannot_undo = false) {
    outputs.push_back(
        std::make_unique<FakeOutput>(&files, "a/D.ANS", first_cannot_undo, !first_cannot_undo));
    outputs.push_back(std::make_unique<FakeOutput>(&files, "b/D.ASC", false, true));
    outputs.push_back(std::make_unique<FakeOutput>(&files, "a/D.RIP", false, true));
  }
  SetCommit commit() {
    record.open();
    BulletinSet set(&files, &record);
    const char* paths[] = {"a/D.ANS", "b/D.ASC", "a/D.RIP"};
    for (int kind = 0; kind < 3; kind++) set.add(outputs[kind].get(), kind, paths[kind]);
    return set.commit();
  }
  // The log from the first commit step on.
  std::vector<std::string> from_hold() const {
    for (size_t i = 0; i < files.log.size(); i++) {
      if (files.log[i] == "hold")
        return {files.log.begin() + static_cast<long>(i), files.log.end()};
    }
    return {};
  }
  // The paths of |result|'s bulletins, in commit order, that are still new.
  static std::vector<std::string> still_new(const SetCommit& result) {
    std::vector<std::string> paths;
    for (const BulletinOutcome& bulletin : result.bulletins) {
      if (bulletin.still_new) paths.push_back(bulletin.path);
    }
    return paths;
  }

  RecordFileSystem files;
  CommitRecord record{&files, "BOARD.CFG"};
  std::vector<std::unique_ptr<FakeOutput>> outputs;
};

// The record is written before the first commit step and marked done after
// the last directory sync; each directory is synced once; the old bulletins
// are let go under the hold, and the record goes.
TEST(BulletinSet, CommitsInOrderAndSyncsEachDirectoryOnce) {
  SetFixture set;
  SetCommit result = set.commit();
  EXPECT_TRUE(result.committed);
  EXPECT_EQ(result.stage, CommitStage::NONE);
  EXPECT_EQ(
      set.files.log,
      std::vector<std::string>(
          {"record create", "prepare a/D.ANS", "prepare b/D.ASC", "prepare a/D.RIP", "record write",
           "hold", "commit a/D.ANS", "commit b/D.ASC", "commit a/D.RIP", "sync a", "sync b",
           "record done", "settle a/D.ANS", "settle b/D.ASC", "settle a/D.RIP", "release"}));
  EXPECT_EQ(SetFixture::still_new(result),
            std::vector<std::string>({"a/D.ANS", "b/D.ASC", "a/D.RIP"}));
  EXPECT_EQ(set.files.record_files.count(RECORD), 0u);
}

// A bulletin that cannot be put back is committed after all the others,
// so that a failure of theirs never finds it replaced; rewritten in place,
// it has no directory to sync.
TEST(BulletinSet, OneThatCannotBeUndoneGoesLast) {
  SetFixture set(true);
  SetCommit result = set.commit();
  EXPECT_TRUE(result.committed);
  EXPECT_EQ(set.from_hold(),
            std::vector<std::string>({"hold", "commit b/D.ASC", "commit a/D.RIP", "commit a/D.ANS",
                                      "sync b", "sync a", "record done", "settle b/D.ASC",
                                      "settle a/D.RIP", "settle a/D.ANS", "release"}));
  ASSERT_EQ(result.bulletins.size(), 3u);
  EXPECT_EQ(result.bulletins[2].kind, 0);
  EXPECT_STREQ(result.bulletins[2].path, "a/D.ANS");
}

// A failure at any stage puts back what was committed, in reverse order,
// before the signals are let go; the result names the stage, the bulletin
// and the reason, and the record is gone.
TEST(BulletinSet, FailureAtEachStageUndoesInReverse) {
  struct Case {
    const char* what;
    Faults faults;
    CommitStage stage;
    const char* failed;              // null for the record itself
    std::vector<std::string> steps;  // from "hold" on
  };
  const Case cases[] = {
      {"prepare of the second", {{"prepare b/D.ASC", ENOSPC}}, CommitStage::PREPARE, "b/D.ASC", {}},
      {"the record's write", {{"record write", EROFS}}, CommitStage::RECORD, nullptr, {}},
      {"the third commit",
       {{"commit a/D.RIP", EXDEV}},
       CommitStage::COMMIT,
       "a/D.RIP",
       {"hold", "commit a/D.ANS", "commit b/D.ASC", "commit a/D.RIP", "undo b/D.ASC",
        "undo a/D.ANS", "release"}},
      {"the second directory's sync",
       {{"sync b", EIO}},
       CommitStage::DIRECTORY_SYNC,
       "b/D.ASC",
       {"hold", "commit a/D.ANS", "commit b/D.ASC", "commit a/D.RIP", "sync a", "sync b",
        "undo a/D.RIP", "undo b/D.ASC", "undo a/D.ANS", "release"}},
      {"marking the record done",
       {{"record done", EFBIG}},
       CommitStage::MARK_DONE,
       "a/D.RIP",
       {"hold", "commit a/D.ANS", "commit b/D.ASC", "commit a/D.RIP", "sync a", "sync b",
        "record done", "undo a/D.RIP", "undo b/D.ASC", "undo a/D.ANS", "release"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFixture set;
    set.files.faults = c.faults;
    SetCommit result = set.commit();
    EXPECT_FALSE(result.committed);
    EXPECT_EQ(result.stage, c.stage);
    EXPECT_EQ(result.error, c.faults.begin()->second);
    if (c.failed != nullptr) {
      ASSERT_NE(result.failed_path, nullptr);
      EXPECT_STREQ(result.failed_path, c.failed);
      EXPECT_EQ(result.failed_kind, c.failed == std::string("b/D.ASC") ? 1 : 2);
    } else {
      EXPECT_EQ(result.failed_kind, -1);
    }
    EXPECT_EQ(set.from_hold(), c.steps);
    EXPECT_FALSE(set.files.signals_held);
    EXPECT_TRUE(result.undo_complete);
    EXPECT_TRUE(SetFixture::still_new(result).empty());
    EXPECT_FALSE(result.record_kept);
    EXPECT_EQ(set.files.record_files.count(RECORD), 0u);
  }
}

// When an undo fails too, the others are still put back; the result names
// the bulletins that are still new, each with where its old copy waits (or
// none), and the record stays for the next run.
TEST(BulletinSet, FailedUndoNamesWhatIsNewAndWhereTheOldWaits) {
  {
    SCOPED_TRACE("an exchanged bulletin whose undo fails");
    SetFixture set;
    set.files.faults = {{"commit a/D.RIP", EXDEV}, {"undo b/D.ASC", EIO}};
    SetCommit result = set.commit();
    EXPECT_EQ(set.from_hold(), std::vector<std::string>({"hold", "commit a/D.ANS", "commit b/D.ASC",
                                                         "commit a/D.RIP", "undo b/D.ASC",
                                                         "undo a/D.ANS", "release"}));
    EXPECT_FALSE(result.undo_complete);
    EXPECT_EQ(result.stage, CommitStage::COMMIT);
    EXPECT_STREQ(result.failed_path, "a/D.RIP");
    EXPECT_EQ(SetFixture::still_new(result), std::vector<std::string>({"b/D.ASC"}));
    ASSERT_EQ(result.bulletins.size(), 3u);
    EXPECT_EQ(result.bulletins[1].old_waits, "b/old.D.ASC");
    EXPECT_TRUE(result.record_kept);
    EXPECT_EQ(set.files.record_files.count(RECORD), 1u);
  }
  {
    SCOPED_TRACE("one rewritten in place, and one that cannot be undone");
    SetFixture set(true);
    set.outputs[1] = std::make_unique<FakeOutput>(&set.files, "b/D.ASC", true, true);
    set.files.faults = {{"record done", EIO}, {"undo b/D.ASC", EIO}};
    SetCommit result = set.commit();
    EXPECT_EQ(result.stage, CommitStage::MARK_DONE);
    EXPECT_STREQ(result.failed_path, "a/D.ANS") << "the last committed";
    EXPECT_EQ(SetFixture::still_new(result), std::vector<std::string>({"b/D.ASC", "a/D.ANS"}));
    ASSERT_EQ(result.bulletins.size(), 3u);
    EXPECT_EQ(result.bulletins[0].old_waits, std::string(RECORD) + "-1")
        << "its copy is named by its kind";
    EXPECT_EQ(result.bulletins[1].old_waits, "");
    EXPECT_EQ(result.bulletins[2].old_waits, "") << "no copy of it was ever made";
    EXPECT_EQ(set.files.record_files.count(std::string(RECORD) + "-1"), 1u)
        << "the copy stays for the next run";
  }
}

// A record that cannot be made is told of, and the commit goes on without
// it; a system that keeps no record at all is no failure.
TEST(BulletinSet, CommitsWithoutARecordThatCannotBeMade) {
  SetFixture set;
  set.files.faults = {{"record create", EACCES}};
  SetCommit result = set.commit();
  EXPECT_TRUE(result.committed);
  EXPECT_TRUE(result.record_missing);
  EXPECT_EQ(result.record_error, EACCES);
  EXPECT_EQ(set.files.log.back(), "release");

  SetFixture none;
  none.files.keeps_no_record = true;
  result = none.commit();
  EXPECT_TRUE(result.committed);
  EXPECT_FALSE(result.record_missing);
  EXPECT_EQ(none.from_hold(),
            std::vector<std::string>({"hold", "commit a/D.ANS", "commit b/D.ASC", "commit a/D.RIP",
                                      "sync a", "sync b", "settle a/D.ANS", "settle b/D.ASC",
                                      "settle a/D.RIP", "release"}));
}

}  // namespace
