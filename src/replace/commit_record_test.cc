#include "replace/commit_record.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/commit_steps.h"
#include "testing/file_system_fixture.h"
#include "testing/memory_file_system.h"

namespace {

namespace fs = std::filesystem;

TEST(CommitRecordText, ReadsBackWhatItWrites) {
  CommitStep replaced;
  replaced.kind = CommitStep::REPLACED;
  replaced.bulletin = 0;
  replaced.directory = "/bbs/text files";
  replaced.directory_identity = {1, 2};
  replaced.name = "DONORS.ANS";
  replaced.temporary = ".DONORS.ANS.keldaran-abcdef";
  replaced.backup = ".DONORS.ANS.keldaran-ghijkl";
  replaced.has_old = true;
  replaced.old_identity = {1, 3};
  replaced.new_identity = {1, 4};
  CommitStep in_place = replaced;
  in_place.kind = CommitStep::REWRITTEN_IN_PLACE;
  in_place.bulletin = 2;
  in_place.kept = ".CFG.keldaran-journal-2";
  in_place.undoable = false;
  std::string text = encode_commit_record({replaced, CommitStep(), in_place});

  std::vector<CommitStep> steps;
  RecordState state;
  ASSERT_TRUE(parse_commit_record(text, &steps, &state));
  EXPECT_EQ(state, RecordState::OPEN);
  ASSERT_EQ(steps.size(), 2u) << "a device's commit is not recorded";
  EXPECT_EQ(steps[0].bulletin, 0);
  EXPECT_EQ(steps[0].directory_identity, replaced.directory_identity);
  EXPECT_EQ(steps[0].backup, replaced.backup);
  EXPECT_EQ(steps[0].old_identity.inode, replaced.old_identity.inode);
  EXPECT_EQ(steps[1].kind, CommitStep::REWRITTEN_IN_PLACE);
  EXPECT_EQ(steps[1].bulletin, 2);
  EXPECT_EQ(steps[1].kept, in_place.kept);
  EXPECT_FALSE(steps[1].undoable);
  EXPECT_EQ(text.find("text files"), std::string::npos) << "no directory is named by its path";

  // Cut anywhere before its end line, the record was never synced whole.
  ASSERT_TRUE(parse_commit_record(text.substr(0, text.size() - 2), &steps, &state));
  EXPECT_EQ(state, RecordState::TORN);
  EXPECT_FALSE(parse_commit_record("something else\n", &steps, &state));
}

// A step line that names something the run never makes is no step: the
// record is read as torn, and no step is taken under it.
TEST(CommitRecordText, StepsNamingWhatTheRunNeverMakesAreNoSteps) {
  const std::string head = "keldaran commit record 2\nstate open\n";
  // "DONORS.ANS" and ".DONORS.ANS.keldaran-abcdef" in hex.
  const std::string name = "444f4e4f52532e414e53";
  const std::string temporary = "2e444f4e4f52532e414e532e6b656c646172616e2d616263646566";
  struct Row {
    const char* what;
    std::string line;
  } rows[] = {
      {"a sound step", "step 0 replaced 1:2 " + name + " " + temporary + " - - old 3 4 undoable"},
      {"a name with a slash (../x)",
       "step 0 replaced 1:2 2e2e2f78 " + temporary + " - - old 3 4 undoable"},
      {"a name that is ..", "step 0 replaced 1:2 2e2e " + temporary + " - - old 3 4 undoable"},
      {"an absolute temporary (/etc/shadow)",
       "step 0 replaced 1:2 " + name + " 2f6574632f736861646f77 - - old 3 4 undoable"},
      {"a bulletin the configuration has no place for",
       "step 3 replaced 1:2 " + name + " " + temporary + " - - old 3 4 undoable"},
      {"no name", "step 0 replaced 1:2 - " + temporary + " - - old 3 4 undoable"},
      {"a word too many",
       "step 0 replaced 1:2 " + name + " " + temporary + " - - old 3 4 undoable more"},
      {"a negative inode", "step 0 replaced 1:2 " + name + " " + temporary + " - - old -3 4 final"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<CommitStep> steps;
    RecordState state;
    ASSERT_TRUE(parse_commit_record(head + row.line + "\nend\n", &steps, &state));
    bool sound = &row == &rows[0];
    EXPECT_EQ(state, sound ? RecordState::OPEN : RecordState::TORN);
    EXPECT_EQ(steps.size(), sound ? 1u : 0u);
  }
  // One bulletin twice.
  std::vector<CommitStep> steps;
  RecordState state;
  std::string line = "step 1 in-place 1:2 " + name + " - - - old 3 4 final\n";
  ASSERT_TRUE(parse_commit_record(head + line + line + "end\n", &steps, &state));
  EXPECT_EQ(state, RecordState::TORN);
}

class CommitRecordTest : public FileSystemFixture {
 protected:
  // Commits "new" A.ANS (exchanged) and B.ASC (hard-linked, so rewritten in
  // place) under a record beside BOARD.CFG, and stops as a killed run
  // would: the record stays, not marked done, and |outputs| are neither
  // settled nor undone.
  void commit_two_and_stop(std::unique_ptr<OutputFile> (&outputs)[2]) {
    write("BOARD.CFG", "config");
    write("A.ANS", "old A");
    write("B.ASC", "old B");
    fs::create_hard_link(path("B.ASC"), path("LB.ASC"));
    CommitRecord record(file_system_.get(), path("BOARD.CFG").c_str());
    ASSERT_TRUE(record.open());
    ASSERT_TRUE(record.create());
    std::vector<CommitStep> steps(2);
    const char* const NAMES[] = {"A.ANS", "B.ASC"};
    for (int i = 0; i < 2; i++) {
      outputs[i] = written_output(NAMES[i], std::string("new ") + NAMES[i]);
      ASSERT_NE(outputs[i], nullptr);
      ASSERT_TRUE(
          outputs[i]->prepare(record.kept_directory(), record.kept_name(i).c_str(), &steps[i]));
      steps[i].bulletin = i;
      ASSERT_TRUE(outputs[i]->commit());
    }
    ASSERT_TRUE(record.write(steps));
    record.keep();
#ifdef _WIN32
    for (auto& output : outputs) output.reset();
#endif
  }

  // The recovery of a run whose configuration names A.ANS and B.ASC, as
  // commit_two_and_stop() left them.
  Recovery recover(CommitRecord* record) {
    const std::string paths[] = {path("A.ANS"), path("B.ASC")};
    const char* const bulletins[] = {paths[0].c_str(), paths[1].c_str()};
    return record->recover(bulletins, 2);
  }
};

// A run stopped after any number of its commit steps, with no undo and no
// cleanup of any kind (its objects are leaked, as a kill leaves them): the
// next run's recovery puts the old set back byte for byte, whatever mix of
// placements the set has: exchanged, rewritten in place (a second name),
// new (no old file). After the record is marked done, or after the last
// step of a set that rewrites nothing in place (whose names then tell that
// all of it is new), it keeps the new set.
TEST_F(CommitRecordTest, RecoveryAfterAnyStepLeavesTheOldSet) {
  if (!file_system_->open_directory(directory_.string().c_str())) {
    GTEST_SKIP() << "this system keeps no commit record";
  }
  const char* const NAMES[] = {"A.ANS", "B.ASC", "C.RIP"};
  struct Mix {
    bool in_place[3];
    bool exists[3];
  };
  const Mix mixes[] = {
      {{false, false, false}, {true, true, true}},
      {{false, true, false}, {true, true, true}},
      {{true, true, true}, {true, true, true}},
      {{false, true, false}, {true, true, false}},
  };
  for (const Mix& mix : mixes) {
    for (int stopped_after = 0; stopped_after <= 4; stopped_after++) {
      SCOPED_TRACE(std::string("in place ") + std::to_string(mix.in_place[0]) +
                   std::to_string(mix.in_place[1]) + std::to_string(mix.in_place[2]) +
                   ", stopped after step " + std::to_string(stopped_after));
      fs::remove_all(directory_);
      fs::create_directories(directory_);
      write("BOARD.CFG", "config");
      for (int i = 0; i < 3; i++) {
        if (!mix.exists[i]) continue;
        write(NAMES[i], std::string("old ") + NAMES[i]);
        if (mix.in_place[i])
          fs::create_hard_link(path(NAMES[i]), path((std::string("L") + NAMES[i]).c_str()));
      }
      // Left as a killed run leaves them until the next run has recovered.
      std::unique_ptr<OutputFile> outputs[3];
      {
        CommitRecord record(file_system_.get(), path("BOARD.CFG").c_str());
        ASSERT_TRUE(record.open());
        ASSERT_TRUE(record.create());
        std::vector<CommitStep> steps(3);
        for (int i = 0; i < 3; i++) {
          outputs[i] = written_output(NAMES[i], std::string("new ") + NAMES[i]);
          ASSERT_NE(outputs[i], nullptr);
          EXPECT_EQ(outputs[i]->rewritten_in_place(), mix.in_place[i] && mix.exists[i]);
          ASSERT_TRUE(
              outputs[i]->prepare(record.kept_directory(), record.kept_name(i).c_str(), &steps[i]));
          steps[i].bulletin = i;
        }
        ASSERT_TRUE(record.write(steps));
        for (int i = 0; i < stopped_after && i < 3; i++) ASSERT_TRUE(outputs[i]->commit());
        if (stopped_after == 4) {
          ASSERT_TRUE(record.mark_done());
        }
        record.keep();
#ifdef _WIN32
        // Windows keeps a file while anyone holds it open, and a killed run
        // holds nothing: the outputs let go of their files. Only those not
        // committed remove their new files.
        for (auto& output : outputs) output.reset();
#endif
      }
      CommitRecord next(file_system_.get(), path("BOARD.CFG").c_str());
      ASSERT_TRUE(next.open());
      const std::string paths[] = {path(NAMES[0]), path(NAMES[1]), path(NAMES[2])};
      const char* const bulletins[] = {paths[0].c_str(), paths[1].c_str(), paths[2].c_str()};
      Recovery recovery = next.recover(bulletins, 3);
      EXPECT_TRUE(recovery.found);
      EXPECT_TRUE(recovery.complete);
      bool any_in_place = false;
      for (int i = 0; i < 3; i++) any_in_place |= mix.in_place[i] && mix.exists[i];
      bool kept_new = stopped_after == 4 || (stopped_after == 3 && !any_in_place);
      for (int i = 0; i < 3; i++) {
        std::string want = kept_new        ? std::string("new ") + NAMES[i]
                           : mix.exists[i] ? std::string("old ") + NAMES[i]
                                           : "<none>";
        std::string now = fs::exists(path(NAMES[i])) ? read(NAMES[i]) : "<none>";
        EXPECT_EQ(now, want) << NAMES[i];
      }
      // Nothing of the stopped run is left but the open files' leaks.
      for (const std::string& name : names()) {
        EXPECT_EQ(name.find(".keldaran-"), std::string::npos) << name;
      }
    }
  }
}

}  // namespace

namespace {

// A name that holds neither the old nor the new file of the record by the
// time the next run looks (replaced by hand, or by a run of another
// configuration that shares the directory) is left as it is, and the
// recovery still ends.
TEST_F(CommitRecordTest, NamesReplacedSinceAreLeftAlone) {
  if (!file_system_->open_directory(directory_.string().c_str())) {
    GTEST_SKIP() << "this system keeps no commit record";
  }
  std::unique_ptr<OutputFile> outputs[2];
  commit_two_and_stop(outputs);
  if (HasFatalFailure()) return;
  for (const char* name : {"A.ANS", "B.ASC"}) {
    write("OTHER", std::string("another run's ") + name);
    fs::rename(path("OTHER"), path(name));
  }
  CommitRecord next(file_system_.get(), path("BOARD.CFG").c_str());
  ASSERT_TRUE(next.open());
  Recovery recovery = recover(&next);
  EXPECT_TRUE(recovery.complete);
  EXPECT_EQ(recovery.left_alone, (std::vector<std::string>{path("A.ANS"), path("B.ASC")}));
  EXPECT_EQ(read("A.ANS"), "another run's A.ANS");
  EXPECT_EQ(read("B.ASC"), "another run's B.ASC");
  EXPECT_FALSE(fs::exists(path(".BOARD.CFG.keldaran-journal")));
}

// The old files went missing after the run was stopped (removed by hand, or
// swept away by a run of another configuration writing into the same
// directory): the bulletins are left as they are and the record goes, so
// that the next run is not failed the same way for ever.
TEST_F(CommitRecordTest, OldFilesGoneSinceAreLeftAsTheyAre) {
  if (!file_system_->open_directory(directory_.string().c_str())) {
    GTEST_SKIP() << "this system keeps no commit record";
  }
  std::unique_ptr<OutputFile> outputs[2];
  commit_two_and_stop(outputs);
  if (HasFatalFailure()) return;
  // Every hidden file but the record itself goes.
  for (const std::string& name : names()) {
    if (name[0] == '.' && name != ".BOARD.CFG.keldaran-journal") fs::remove(path(name.c_str()));
  }
  CommitRecord next(file_system_.get(), path("BOARD.CFG").c_str());
  ASSERT_TRUE(next.open());
  Recovery recovery = recover(&next);
  EXPECT_TRUE(recovery.complete);
  EXPECT_TRUE(recovery.put_back.empty());
  EXPECT_EQ(recovery.lost, (std::vector<std::string>{path("A.ANS"), path("B.ASC")}));
  EXPECT_EQ(read("A.ANS"), "new A.ANS");
  EXPECT_EQ(read("B.ASC"), "new B.ASC");
  EXPECT_FALSE(fs::exists(path(".BOARD.CFG.keldaran-journal")));
}

}  // namespace

namespace {

// What --check makes of a record left at the board's configuration: one of
// the board's user is a run's own, another's is refused, one it may not
// read is passed over.
TEST(CommitRecordLook, TheBoardUsersRecordIsARunsOwn) {
  constexpr long BOARD_USER = 1001;
  struct Case {
    const char* what;
    long owner;  // 0 for this user's
    bool readable;
    long board_user;
    LeftRecord left;
  };
  const Case cases[] = {
      {"this user's own", 0, true, BOARD_USER, LeftRecord::UNFINISHED},
      {"the board user's", BOARD_USER, true, BOARD_USER, LeftRecord::UNFINISHED},
      {"the board user's, with no board user told", BOARD_USER, true, -1, LeftRecord::REFUSED},
      {"a third user's", 1002, true, BOARD_USER, LeftRecord::REFUSED},
      {"one this user may not read", BOARD_USER, false, BOARD_USER, LeftRecord::NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem file_system;
    file_system.put("board/.BOARD.CFG.keldaran-journal", encode_commit_record({}));
    file_system.set_owner("board/.BOARD.CFG.keldaran-journal", c.owner, 0600);
    if (!c.readable) file_system.make_write_only("board/.BOARD.CFG.keldaran-journal");
    CommitRecord record(&file_system, "board/BOARD.CFG");
    ASSERT_TRUE(record.open());
    std::string why;
    EXPECT_EQ(record.left_unfinished(c.board_user, &why), c.left) << why;
  }
}

// A record let go becomes the spare, and the next record is written into
// the spare (its old, longer text cut off) and synced before it takes the
// record's name. Anything at the spare's name that is not the run's own is
// left as it is and told, and the record is made new beside it; so it is
// where the system cannot rename without replacing.
TEST(CommitRecordSpare, TheSpareIsWrittenOverOnlyWhenItIsTheRunsOwn) {
  const char* const RECORD = ".BOARD.CFG.keldaran-journal";
  const char* const SPARE = ".BOARD.CFG.keldaran-journal-spare";
  // A text longer than the record written below.
  const CommitStep long_step = replaced_step(2, ".", std::string(200, 'L'), {1, 5}, {1, 6});
  const std::string longer = encode_commit_record({long_step, long_step, long_step});
  struct Case {
    const char* what;
    long owner;  // of what stands at the spare's name; -1: nothing stands there
    unsigned mode;
    bool second_name;
    bool device;
    std::string bytes;
    bool rename_cannot;   // the system cannot rename without replacing
    const char* refusal;  // part of the line; null when the spare is used
  };
  const Case cases[] = {
      {"no spare yet", -1, 0, false, false, "", false, nullptr},
      {"the run's own, holding a longer record", 0, 0600, false, false, longer, false, nullptr},
      {"another user's", 1002, 0600, false, false, longer, false, "belongs to user 1002"},
      {"one others may write", 0, 0644, false, false, longer, false, "its mode is 0644"},
      {"one with a second name", 0, 0600, true, false, longer, false, "other names"},
      {"larger than any record", 0, 0600, false, false, std::string(20000, 'x'), false,
       "larger than any commit record"},
      {"a device", 0, 0600, false, true, "", false, "device or a pipe"},
      {"the run's own, on a system that cannot rename without replacing", 0, 0600, false, false,
       longer, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.put("BOARD.CFG", "config");
    files.put("D.ANS", "old");
    if (c.device) {
      files.put_device(SPARE);
    } else if (c.owner >= 0) {
      files.put(SPARE, c.bytes);
      files.set_owner(SPARE, c.owner, c.mode);
      if (c.second_name) files.link(SPARE, "ELSEWHERE");
    }
    if (c.rename_cannot) files.fail("rename_new", SPARE, EINVAL);
    const FileIdentity spare_before = files.identity_at(SPARE);

    CommitRecord record(&files, "BOARD.CFG");
    ASSERT_TRUE(record.open());
    ASSERT_TRUE(record.create());
    if (c.refusal != nullptr) {
      EXPECT_NE(record.spare_refusal().find(c.refusal), std::string::npos)
          << record.spare_refusal();
    } else {
      EXPECT_EQ(record.spare_refusal(), "");
    }
    const CommitStep step = replaced_step(0, ".", "D.ANS", files.identity_at("D.ANS"), {1, 77});
    files.call_log.clear();
    ASSERT_TRUE(record.write({step}));
    long writes = 0;
    for (const std::string& line : files.call_log)
      writes += line.find(" write_at ") != std::string::npos;
    // Once; twice where the spare could not take the record's name.
    EXPECT_EQ(writes, c.rename_cannot ? 2 : 1);
    // The record's name holds this run's record, whole, and nothing else.
    EXPECT_EQ(files.bytes(RECORD), encode_commit_record({step}));
    bool reused = c.refusal == nullptr && c.owner >= 0 && !c.rename_cannot;
    EXPECT_EQ(files.identity_at(RECORD) == spare_before, reused);
    if (c.refusal != nullptr && !c.device) {
      EXPECT_EQ(files.bytes(SPARE), c.bytes) << "what is not the run's own is left as it is";
    }

    ASSERT_TRUE(record.remove({step}));
    EXPECT_FALSE(files.exists(RECORD));
    if (c.refusal == nullptr) {
      // The next run's spare: this record, the run's own alone.
      EXPECT_EQ(files.bytes(SPARE), encode_commit_record({step}));
      CommitRecord next(&files, "BOARD.CFG");
      ASSERT_TRUE(next.open());
      EXPECT_FALSE(next.recover(nullptr, 0).found) << "a spare is never read as a record";
      ASSERT_TRUE(next.create());
      EXPECT_EQ(next.spare_refusal(), "");
    } else if (!c.device) {
      EXPECT_EQ(files.bytes(SPARE), c.bytes);
      EXPECT_EQ(files.identity_at(SPARE), spare_before);
    }
  }
}

// Another user who may write the directory swaps a file of theirs in at
// the spare's name after the run opened the spare: the rename then gives
// the record's name their file, and the run takes that for no record of
// its own rather than commit under it.
TEST(CommitRecordSpare, ASpareSwappedBeforeItsRenameIsNoRecord) {
  const char* const RECORD = ".BOARD.CFG.keldaran-journal";
  const char* const SPARE = ".BOARD.CFG.keldaran-journal-spare";
  MemoryFileSystem files;
  files.put("BOARD.CFG", "config");
  files.put(SPARE, "the run's own spare");
  files.set_owner(SPARE, 0, 0600);
  CommitRecord record(&files, "BOARD.CFG");
  ASSERT_TRUE(record.open());
  ASSERT_TRUE(record.create());
  files.put(SPARE, "theirs");
  files.set_owner(SPARE, 1002, 0600);
  errno = 0;
  EXPECT_FALSE(record.write({}));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(files.bytes(RECORD), "theirs");
  record.remove({});
  EXPECT_EQ(files.bytes(RECORD), "theirs") << "what is not the run's own is never removed";
}

}  // namespace
