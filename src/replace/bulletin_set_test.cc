#include "replace/bulletin_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/memory_file_system.h"

namespace {

std::string parent_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

constexpr char RECORD[] = ".BOARD.CFG.keldaran-journal";

// The steps of the outputs that fail, each with its reason: "prepare P",
// "commit P", "undo P", "sync D". The commit record's own steps are the
// memory file system's, made to fail there.
using Faults = std::map<std::string, int>;

// One bulletin's output as the set sees it: every step logged among the
// memory file system's calls, any of them made to fail. Rewritten in place
// it changes no directory entry, and without |undoable| it cannot be put
// back.
class FakeOutput : public OutputFile {
 public:
  FakeOutput(MemoryFileSystem* files, const Faults* faults, std::string path, bool in_place,
             bool undoable)
      : files_(files),
        faults_(faults),
        path_(std::move(path)),
        in_place_(in_place),
        undoable_(undoable) {}
  bool write(const char*, size_t) override { return true; }
  bool close() override { return true; }
  bool prepare(Directory* kept_in, const char* kept_name, CommitStep* step) override {
    if (!step_goes("prepare " + path_)) return false;
    *step = CommitStep();
    step->directory = parent_of(path_);
    step->name = path_.substr(path_.find('/') + 1);
    step->has_old = true;
    if (in_place_) {
      step->kind = CommitStep::REWRITTEN_IN_PLACE;
      step->undoable = undoable_;
      // The old bytes wait beside the record, as a real output keeps them.
      if (undoable_ && kept_in != nullptr) {
        kept_ = kept_in->create_file(kept_name);
        if (!kept_) return false;
        step->kept = kept_name;
        kept_->identity(&step->new_identity);
      }
    } else {
      // The old file waits under a temporary name once it is exchanged.
      step->kind = CommitStep::REPLACED;
      step->temporary = "old." + step->name;
      std::string temporary = step->directory + "/" + step->temporary;
      files_->put(temporary, "old bytes of " + path_);
      step->old_identity = files_->identity_at(temporary);
    }
    return true;
  }
  bool free_to_commit() override {
    files_->call_log.push_back("look " + path_);
    if (busy_looks == 0) return true;
    if (busy_looks > 0) busy_looks--;
    errno = EBUSY;
    return false;
  }
  bool commit() override {
    failed_commit_ = !step_goes("commit " + path_);
    return !failed_commit_;
  }
  bool left_part_written() const override { return failed_commit_ && part_written_on_failure; }
  bool undo() override { return step_goes("undo " + path_) && undoable_; }
  bool sync_directory() override { return step_goes("sync " + parent_of(path_)); }
  FileIdentity directory() const override {
    return in_place_ ? FileIdentity() : MemoryFileSystem::identity_of(parent_of(path_));
  }
  void settle() override { files_->call_log.push_back("settle " + path_); }
  void discard() override {}
  bool rewritten_in_place() const override { return in_place_; }
  bool can_undo() const override { return undoable_; }

  // A failed commit leaves the old bulletin part-written.
  bool part_written_on_failure = false;
  // How many looks before the commit find it in use by another program
  // (every one when negative).
  int busy_looks = 0;

 private:
  // Logs |what|; false with errno set when it is one of the faults.
  bool step_goes(const std::string& what) {
    files_->call_log.push_back(what);
    auto fault = faults_->find(what);
    if (fault == faults_->end()) return true;
    errno = fault->second;
    return false;
  }

  MemoryFileSystem* files_;
  const Faults* faults_;
  std::string path_;
  bool in_place_;
  bool undoable_;
  bool failed_commit_ = false;
  std::unique_ptr<PlainFile> kept_;
};

// A set of three bulletins, two sharing directory "a", under the record of
// the configuration "BOARD.CFG".
struct SetFixture {
  explicit SetFixture(bool first_cannot_undo = false) {
    outputs.push_back(std::make_unique<FakeOutput>(&files, &faults, "a/D.ANS", first_cannot_undo,
                                                   !first_cannot_undo));
    outputs.push_back(std::make_unique<FakeOutput>(&files, &faults, "b/D.ASC", false, true));
    outputs.push_back(std::make_unique<FakeOutput>(&files, &faults, "a/D.RIP", false, true));
  }
  SetCommit commit(int in_use_wait_seconds = 0) {
    record.open();
    BulletinSet set(&files, &record);
    const char* paths[] = {"a/D.ANS", "b/D.ASC", "a/D.RIP"};
    for (int kind = 0; kind < 3; kind++) set.add(outputs[kind].get(), kind, paths[kind]);
    return set.commit(in_use_wait_seconds);
  }
  // The outputs' steps, the signal hold, and of the file system's calls the
  // record's creation, its write and its marking done.
  std::vector<std::string> steps() const {
    std::vector<std::string> steps;
    int writes = 0;
    for (const std::string& line : files.call_log) {
      if (line.rfind("look ", 0) == 0) {
        // Told apart by looks_and_pauses().
      } else if (line.empty() || !isdigit(static_cast<unsigned char>(line[0]))) {
        steps.push_back(line);
      } else if (line.find(std::string(" create_file ") + RECORD) != std::string::npos) {
        steps.push_back("record create");
      } else if (line.find(std::string(" write_at ") + RECORD) != std::string::npos) {
        steps.push_back(writes++ == 0 ? "record write" : "record done");
      }
    }
    return steps;
  }
  // Those from the first commit step on.
  std::vector<std::string> from_hold() const {
    std::vector<std::string> all = steps();
    for (size_t i = 0; i < all.size(); i++) {
      if (all[i] == "hold") return {all.begin() + static_cast<long>(i), all.end()};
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

  MemoryFileSystem files;
  Faults faults;
  CommitRecord record{&files, "BOARD.CFG"};
  std::vector<std::unique_ptr<FakeOutput>> outputs;
};

// The record is written before the first commit step; each directory is
// synced once; the old bulletins are let go under the hold, and the record
// goes. A set of new files under the names needs no done mark (a set with
// one rewritten in place is marked done after the last directory sync, as
// the test below shows).
TEST(BulletinSet, CommitsInOrderAndSyncsEachDirectoryOnce) {
  SetFixture set;
  SetCommit result = set.commit();
  EXPECT_TRUE(result.committed);
  EXPECT_EQ(result.stage, CommitStage::NONE);
  EXPECT_EQ(set.steps(), std::vector<std::string>(
                             {"record create", "prepare a/D.ANS", "prepare b/D.ASC",
                              "prepare a/D.RIP", "record write", "hold", "commit a/D.ANS",
                              "commit b/D.ASC", "commit a/D.RIP", "sync a", "sync b",
                              "settle a/D.ANS", "settle b/D.ASC", "settle a/D.RIP", "release"}));
  EXPECT_EQ(SetFixture::still_new(result),
            std::vector<std::string>({"a/D.ANS", "b/D.ASC", "a/D.RIP"}));
  EXPECT_FALSE(set.files.exists(RECORD));
}

// A bulletin that another program holds open is looked at again every
// pause, before anything is committed and with the signals let through,
// for as long as the run waits: let go in time, the set commits whole;
// held longer, nothing is committed and the failure is EBUSY, with the
// time waited.
TEST(BulletinSet, BulletinInUseIsWaitedForBeforeTheCommit) {
  struct Case {
    const char* what;
    int busy_looks;  // of b/D.ASC; negative: every one
    int wait_seconds;
    bool committed;
    int pauses;
  };
  const Case cases[] = {
      {"let go after three looks", 3, 300, true, 3},
      {"never let go: ten pauses a second, then the failure", -1, 2, false, 20},
      {"no wait: the first look decides", -1, 0, false, 0},
      {"free at once: no pause", 0, 300, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFixture set;
    set.outputs[1]->busy_looks = c.busy_looks;
    SetCommit result = set.commit(c.wait_seconds);
    EXPECT_EQ(result.committed, c.committed);
    EXPECT_EQ(std::count(set.files.log.begin(), set.files.log.end(), "pause"), c.pauses);
    // No pause under the hold: the looks all come before it.
    std::vector<std::string> steps = set.steps();
    if (c.committed) {
      EXPECT_EQ(steps.front(), "record create");
      EXPECT_EQ(result.stage, CommitStage::NONE);
    } else {
      EXPECT_EQ(steps, std::vector<std::string>{}) << "nothing was prepared or committed";
      EXPECT_EQ(result.stage, CommitStage::PREPARE);
      EXPECT_EQ(result.error, EBUSY);
      EXPECT_EQ(result.failed_kind, 1);
      EXPECT_EQ(result.in_use_waited_ms, c.wait_seconds * 1000L);
      EXPECT_FALSE(set.files.exists(RECORD));
    }
    const std::vector<std::string>& calls = set.files.call_log;
    auto first_hold = std::find(calls.begin(), calls.end(), "hold");
    EXPECT_EQ(std::find_if(first_hold, calls.end(),
                           [](const std::string& line) { return line.rfind("look ", 0) == 0; }),
              calls.end());
  }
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
    // Or the record's write: its first write_at, or its second (done).
    int record_write = -1;
    int error;
    CommitStage stage;
    const char* failed;              // null for the record's own steps
    std::vector<std::string> steps;  // from "hold" on
    // a/D.ANS is rewritten in place (and can be put back), so that the set
    // is marked done.
    bool first_in_place = false;
  };
  const Case cases[] = {
      {"prepare of the second",
       {{"prepare b/D.ASC", ENOSPC}},
       -1,
       ENOSPC,
       CommitStage::PREPARE,
       "b/D.ASC",
       {}},
      {"the record's write", {}, 0, EROFS, CommitStage::RECORD, nullptr, {}},
      {"the third commit",
       {{"commit a/D.RIP", EXDEV}},
       -1,
       EXDEV,
       CommitStage::COMMIT,
       "a/D.RIP",
       {"hold", "commit a/D.ANS", "commit b/D.ASC", "commit a/D.RIP", "undo b/D.ASC",
        "undo a/D.ANS", "release"}},
      {"the second directory's sync",
       {{"sync b", EIO}},
       -1,
       EIO,
       CommitStage::DIRECTORY_SYNC,
       "b/D.ASC",
       {"hold", "commit a/D.ANS", "commit b/D.ASC", "commit a/D.RIP", "sync a", "sync b",
        "undo a/D.RIP", "undo b/D.ASC", "undo a/D.ANS", "release"}},
      {"marking the record done",
       {},
       1,
       EFBIG,
       CommitStage::MARK_DONE,
       nullptr,
       {"hold", "commit a/D.ANS", "commit b/D.ASC", "commit a/D.RIP", "sync b", "sync a",
        "record done", "undo a/D.RIP", "undo b/D.ASC", "undo a/D.ANS", "release"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFixture set;
    if (c.first_in_place) {
      set.outputs[0] = std::make_unique<FakeOutput>(&set.files, &set.faults, "a/D.ANS", true, true);
    }
    set.faults = c.faults;
    if (c.record_write >= 0) set.files.fail("write_at", RECORD, c.error, c.record_write, 1);
    SetCommit result = set.commit();
    EXPECT_FALSE(result.committed);
    EXPECT_EQ(result.stage, c.stage);
    EXPECT_EQ(result.error, c.error);
    if (c.failed != nullptr) {
      ASSERT_NE(result.failed_path, nullptr);
      EXPECT_STREQ(result.failed_path, c.failed);
      EXPECT_EQ(result.failed_kind, c.failed == std::string("b/D.ASC") ? 1 : 2);
    } else {
      EXPECT_EQ(result.failed_path, nullptr);
      EXPECT_EQ(result.failed_kind, -1);
    }
    EXPECT_EQ(set.from_hold(), c.steps);
    EXPECT_FALSE(set.files.signals_held);
    EXPECT_TRUE(result.undo_complete);
    EXPECT_TRUE(SetFixture::still_new(result).empty());
    EXPECT_FALSE(result.record_kept);
    EXPECT_FALSE(set.files.exists(RECORD));
  }
}

// When an undo fails too, the others are still put back; the result names
// the bulletins that are still new, each with where its old copy waits (or
// none), and the record stays for the next run.
TEST(BulletinSet, FailedUndoNamesWhatIsNewAndWhereTheOldWaits) {
  {
    SCOPED_TRACE("an exchanged bulletin whose undo fails");
    SetFixture set;
    set.faults = {{"commit a/D.RIP", EXDEV}, {"undo b/D.ASC", EIO}};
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
    EXPECT_TRUE(set.files.exists(RECORD));
  }
  {
    SCOPED_TRACE("one rewritten in place, and one that cannot be undone");
    SetFixture set(true);
    set.outputs[1] = std::make_unique<FakeOutput>(&set.files, &set.faults, "b/D.ASC", true, true);
    set.faults = {{"undo b/D.ASC", EIO}};
    set.files.fail("write_at", RECORD, EIO, 1, 1);
    SetCommit result = set.commit();
    EXPECT_EQ(result.stage, CommitStage::MARK_DONE);
    EXPECT_EQ(result.failed_path, nullptr) << "the record's own step, not a bulletin's";
    EXPECT_EQ(SetFixture::still_new(result), std::vector<std::string>({"b/D.ASC", "a/D.ANS"}));
    ASSERT_EQ(result.bulletins.size(), 3u);
    EXPECT_EQ(result.bulletins[0].old_waits, std::string(RECORD) + "-1")
        << "its copy is named by its kind";
    EXPECT_EQ(result.bulletins[1].old_waits, "");
    EXPECT_EQ(result.bulletins[2].old_waits, "") << "no copy of it was ever made";
    EXPECT_TRUE(set.files.exists(std::string(RECORD) + "-1")) << "the copy stays for the next run";
  }
}

// A directory that could not be opened to be synced leaves its new names
// in place: the commit stands and names the first bulletin there, while a
// sync that fails undoes it (above).
TEST(BulletinSet, DirectoryThatCannotBeOpenedToSyncIsToldAndTheCommitStands) {
  for (int error : {EACCES, EPERM}) {
    SCOPED_TRACE(error);
    SetFixture set;
    set.faults = {{"sync a", error}};
    SetCommit result = set.commit();
    EXPECT_TRUE(result.committed);
    EXPECT_EQ(set.from_hold(),
              std::vector<std::string>({"hold", "commit a/D.ANS", "commit b/D.ASC",
                                        "commit a/D.RIP", "sync a", "sync b", "settle a/D.ANS",
                                        "settle b/D.ASC", "settle a/D.RIP", "release"}));
    ASSERT_EQ(result.unsynced.size(), 1u);
    EXPECT_EQ(result.unsynced[0].kind, 0);
    EXPECT_STREQ(result.unsynced[0].path, "a/D.ANS");
    EXPECT_EQ(result.unsynced[0].error, error);
    EXPECT_FALSE(set.files.exists(RECORD));
  }
}

// A rewrite in place that fails part-way is told as part-written. One
// without a copy of its old bytes is left so, the others put back and the
// record let go; one whose copy could not be written back stays new for
// the next run, which puts the copy back from the record.
TEST(BulletinSet, FailedRewriteInPlaceThatLeavesItPartWritten) {
  {
    SCOPED_TRACE("no copy of its old bytes");
    SetFixture set(true);
    set.outputs[0]->part_written_on_failure = true;
    set.faults = {{"commit a/D.ANS", ENOSPC}};
    SetCommit result = set.commit();
    EXPECT_EQ(result.stage, CommitStage::COMMIT);
    EXPECT_STREQ(result.failed_path, "a/D.ANS");
    EXPECT_TRUE(result.failed_part_written);
    EXPECT_TRUE(result.undo_complete);
    EXPECT_TRUE(SetFixture::still_new(result).empty());
    EXPECT_FALSE(set.files.exists(RECORD));
  }
  {
    SCOPED_TRACE("its copy could not be written back");
    SetFixture set;
    set.outputs[1] = std::make_unique<FakeOutput>(&set.files, &set.faults, "b/D.ASC", true, true);
    set.outputs[1]->part_written_on_failure = true;
    set.faults = {{"commit b/D.ASC", EIO}};
    SetCommit result = set.commit();
    EXPECT_EQ(result.stage, CommitStage::COMMIT);
    EXPECT_STREQ(result.failed_path, "b/D.ASC");
    EXPECT_TRUE(result.failed_part_written);
    EXPECT_FALSE(result.undo_complete);
    EXPECT_EQ(SetFixture::still_new(result), std::vector<std::string>({"b/D.ASC"}));
    EXPECT_EQ(result.bulletins[1].old_waits, std::string(RECORD) + "-1");
    EXPECT_TRUE(result.record_kept);
    EXPECT_TRUE(set.files.exists(std::string(RECORD) + "-1"));
  }
}

// A record that cannot be made is told of, and the commit goes on without
// it; a system that keeps no record at all is no failure.
TEST(BulletinSet, CommitsWithoutARecordThatCannotBeMade) {
  SetFixture set;
  set.files.fail("create_file", RECORD, EACCES);
  SetCommit result = set.commit();
  EXPECT_TRUE(result.committed);
  EXPECT_TRUE(result.record_missing);
  EXPECT_EQ(result.record_error, EACCES);
  EXPECT_EQ(set.steps().back(), "release");

  SetFixture none;
  none.files.fail("open_directory", ".", ENOSYS);
  result = none.commit();
  EXPECT_TRUE(result.committed);
  EXPECT_FALSE(result.record_missing);
  EXPECT_EQ(none.steps(),
            std::vector<std::string>({"prepare a/D.ANS", "prepare b/D.ASC", "prepare a/D.RIP",
                                      "hold", "commit a/D.ANS", "commit b/D.ASC", "commit a/D.RIP",
                                      "sync a", "sync b", "settle a/D.ANS", "settle b/D.ASC",
                                      "settle a/D.RIP", "release"}));
}

}  // namespace
