/*
 * Tests that bulletins made in memory equal those a run writes, and that a preview whose scratch
 * files fail draws nothing and tells why. Each case gets a MemoryFileSystem of its own, filled
 * with a configuration from config_text() and a generated user file. The first test scans the
 * board with BulletinMaking, then runs the whole program on the same files and compares; the
 * second plants faults before run_preview() and compares its messages line by line.
 */
#include "preview/preview_command.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/screen_model.h"
#include "run/run.h"
#include "testing/memory_file_system.h"
#include "testing/user_record_bytes.h"

namespace {

// Exclusion key 9; the three bulletins at |ansi|, |ascii| and |rip|.
std::string config_text(const std::string& ansi, const std::string& ascii, const std::string& rip) {
  std::string text = "; test board\nFriends\nCallers Have Donated\nUSERS.DAT\n" + ansi + "\n" +
                     ascii + "\n" + rip + "\n";
  for (int i = 0; i < 10; i++) text += "9\n";
  text += "40\n44\n";
  for (int i = 0; i < 14; i++) text += (i % 2 ? "0\n36\n" : "1\n33\n");
  text += "Thanks!\nNONE\n";
  return text;
}

TEST(PreviewCommand, MakesInMemoryExactlyTheBytesARunWrites) {
  struct Case {
    const char* what;
    std::string ansi, ascii, rip;
    int donators;
  };
  const Case cases[] = {
      {"all three, 15 donators", "D.ANS", "D.ASC", "D.RIP", 15},
      {"no donator", "D.ANS", "D.ASC", "D.RIP", 0},
      {"the ASCII bulletin not wanted", "D.ANS", "NONE", "D.RIP", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.put("BOARD.CFG", config_text(c.ansi, c.ascii, c.rip));
    // These two records go in whatever the case, so with no donator the scan still reads a user
    // file of two records, the first with the 9 that config_text() repeats.
    std::string users =
        user_record_bytes("LEFT OUT", 9, 1) + user_record_bytes("NOT A DONATOR", 0, 0);
    for (int i = 0; i < c.donators; i++)
      users += user_record_bytes("CALLER " + std::to_string(i), 0, 1);
    files.put("USERS.DAT", users);

    // As --list makes them: the board opened to look, each donator handed
    // to the writers as the scan goes.
    const bool all[BULLETIN_FORMS] = {true, true, true};
    auto made = std::make_unique<MemoryBulletins>();
    Messages messages;
    OpenedBoard board(&files, &messages, BoardUse::LOOK);
    ASSERT_TRUE(open_board_to_look("BOARD.CFG", &board));
    BulletinMaking making(board.config(), all, made.get());
    ScanResult scan;
    ASSERT_TRUE(board.scan([](void*, int64_t) {},
                           [](void* context, const char* name, int32_t) {
                             static_cast<BulletinMaking*>(context)->add_name(name);
                             return true;
                           },
                           nullptr, &making, &scan));
    // The count is known only once the scan is over, so the bulletins are ended here and not in
    // the callback.
    making.finish(scan.donor_count);
    // Looked at before the run below, which writes its bulletins into the same file system. A
    // match at position 0 is a step that starts with "write ".
    for (const std::string& step : files.log) EXPECT_EQ(step.rfind("write ", 0), std::string::npos);

    const char* argv[] = {"keldaran", "BOARD.CFG"};
    ScreenModel screen;
    Messages run_messages;
    ASSERT_EQ(run_keldaran(parse_command_line(2, argv), &files, &screen, &run_messages), 0);
    // In the order of BulletinForm, whose values index |made| and |bytes|. With the ASCII path
    // NONE, index 1 must be unmade and empty although |all| asked for it.
    const std::string paths[BULLETIN_FORMS] = {c.ansi, c.ascii, c.rip};
    for (int form = 0; form < BULLETIN_FORMS; form++) {
      SCOPED_TRACE(paths[form]);
      bool wanted = paths[form] != "NONE";
      EXPECT_EQ(made->made[form], wanted);
      if (wanted) {
        ASSERT_TRUE(files.exists(paths[form]));
        EXPECT_EQ(made->bytes[form], files.bytes(paths[form]));
      } else {
        EXPECT_EQ(made->bytes[form], "");
      }
    }
  }
}

}  // namespace

// --preview makes its bulletins in scratch files: where none can be made, or
// one cannot be written (a full disk), the preview says so and draws nothing.
TEST(PreviewCommand, ScratchFileThatFailsIsToldAndNothingIsDrawn) {
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem*)> fault;
    std::vector<std::string> lines;
  };
  // strerror() may give the same buffer each time: each reason is copied
  // out before the next is asked for.
  auto reason = [](int error) { return std::string(strerror(error)); };
  const Case cases[] = {
      {"no scratch file anywhere",
       [](MemoryFileSystem* files) {
         // All three places where a scratch file is tried fail, each with its own error, so the
         // expected line also shows the order of the tries: TMPDIR, the bulletin's directory, then
         // tmp.
         files->fail("open_scratch", "TMPDIR", ENOSPC);
         files->fail("open_scratch", "tmp", EACCES);
         files->no_unnamed_files.insert(".");
       },
       // Each reason as the system words it (Windows has no words for some).
       {"keldaran: BOARD.CFG:5: cannot preview the ANSI bulletin \"D.ANS\": no scratch file for "
        "its bytes could be made (\"TMPDIR\": " +
        reason(ENOSPC) + "; its own directory \".\": " + reason(EOPNOTSUPP) +
        "; \"tmp\": " + reason(EACCES) + ")"}},
      {"a full disk",
       [](MemoryFileSystem* files) { files->fail("write_at", "TMPDIR/(scratch)", ENOSPC); },
       {"keldaran: BOARD.CFG:5: cannot preview the ANSI bulletin \"D.ANS\": its bytes could not "
        "be written to a scratch file: No space left on device",
        "keldaran: BOARD.CFG:6: cannot preview the ASCII bulletin \"D.ASC\": its bytes could not "
        "be written to a scratch file: No space left on device"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.put("BOARD.CFG", config_text("D.ANS", "D.ASC", "D.RIP"));
    std::string users;
    for (int i = 0; i < 2000; i++) users += user_record_bytes("CALLER " + std::to_string(i), 0, 1);
    files.put("USERS.DAT", users);
    c.fault(&files);
    std::string text;
    Messages messages;
    EXPECT_EQ(run_preview("BOARD.CFG", PreviewChoice::ANSI_AND_ASCII, DrawingForm(), &files, &text,
                          &messages),
              1);
    EXPECT_EQ(text, "");
    EXPECT_EQ(messages.lines(), c.lines) << messages.text();
  }
}
