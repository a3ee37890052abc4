// Whole-program tests of how a run replaces its bulletins in the setups of
// real boards, and of what it keeps of the old files: mounts, shared and
// sticky directories, other users and groups, permission bits and the umask,
// access control lists, hard and symbolic links, links set by an attacker,
// bulletin paths that name an input, a pipe or the run's own output. Each
// case is one row: the setup, the run, and what is on disk after.
//
// Root is needed for some rows (other users through setpriv, mounts through
// unshare). A row that this machine cannot set up is skipped with its
// reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/boards.h"

namespace run_harness {
namespace {

// Another owner, besides UNPRIVILEGED_ID, who runs the unprivileged rows.
constexpr uid_t OTHER = 65533;

struct stat stat_of(const std::string& path) {
  struct stat info = {};
  stat(path.c_str(), &info);
  return info;
}

int mode_of(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

bool is_symlink(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string attribute(const std::string& path, const char* name) {
  char value[4096];
  ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? std::string("<none>") : std::string(value, static_cast<size_t>(size));
}

// -- Replacements that cannot happen atomically --------------------------

// A bind-mounted bulletin cannot be renamed over: it is rewritten in place,
// so its new bytes land in the mounted file, and the others are replaced.
TEST(ReplacementTest, BindMountedBulletinIsRewrittenInPlace) {
  REQUIRE(can_unshare(), "needs root and unshare -m");
  Board board;
  board.write();
  board.dir.write("elsewhere.asc", "mounted bulletin\r\n");
  board.options.wrapper = {"unshare", "-m", "sh", "-c",
                           "mount --bind elsewhere.asc DONORS.ASC && exec \"$0\" \"$@\""};
  RunResult result = board.run();
  ASSERT_TRUE(exited_with(result, 0)) << result.describe() << result.output;
  EXPECT_TRUE(board.is_new(0));
  EXPECT_TRUE(board.is_new(2));
  std::string mounted = board.dir.read("elsewhere.asc");
  EXPECT_EQ(footer_count(mounted), 2);
  EXPECT_TRUE(board.is_old(1)) << "the file under the mount is not what callers see";
  board.expect_no_temporaries();
}

// The finished copy of a bulletin rewritten in place waits in TMPDIR: with
// /tmp full (a tiny file system mounted over it) the run still succeeds.
TEST(ReplacementTest, InPlaceScratchGoesToTmpdir) {
  REQUIRE(can_unshare(), "needs root and unshare -m");
  char scratch[] = "/var/tmp/keldaran-scratch-XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  Board board;
  board.write(many_donators(2000));
  ASSERT_EQ(link(board.dir.at("DONORS.ASC").c_str(), board.dir.at("WEB.ASC").c_str()), 0);
  board.options.environment = {std::string("TMPDIR=") + scratch};
  // The build may itself be under /tmp, which the tiny file system hides:
  // the real /tmp is kept reachable in the scratch directory, and the top
  // directory under /tmp that holds the program is mounted back in place.
  board.options.wrapper = {
      "unshare", "-m", "sh", "-c",
      "mkdir \"$TMPDIR/real\" && mount --bind /tmp \"$TMPDIR/real\" && "
      "mount -t tmpfs -o size=4k tmpfs /tmp && "
      "case \"$0\" in /tmp/*) top=${0#/tmp/}; top=${top%%/*}; "
      "mkdir \"/tmp/$top\" && mount --bind \"$TMPDIR/real/$top\" \"/tmp/$top\" || exit 125;; "
      "esac && "
      "dd if=/dev/zero of=/tmp/fill bs=4k count=1 2>/dev/null; "
      "exec \"$0\" \"$@\""};
  RunResult result = board.run();
  rmdir((std::string(scratch) + "/real").c_str());
  rmdir(scratch);
  ASSERT_TRUE(exited_with(result, 0)) << result.describe() << result.errors;
  board.expect_all_new(2000);
  EXPECT_EQ(board.dir.read("WEB.ASC"), board.dir.read("DONORS.ASC"));
}

// In a sticky directory only the owner of a file (or of the directory) may
// rename it away; another user's bulletin that the run may write is
// rewritten in place, keeping its owner.
TEST(ReplacementTest, OtherUsersBulletinInStickyDirectoryIsRewrittenInPlace) {
  REQUIRE(running_as_root(), "needs root to set owners and run as another user");
  Board board;
  board.write();
  board.dir.hand_to_unprivileged_user();
  ASSERT_EQ(chmod(board.dir.work().c_str(), 01777), 0);
  ASSERT_EQ(chown(board.dir.work().c_str(), 0, 0), 0);
  ASSERT_EQ(chown(board.dir.at("DONORS.ASC").c_str(), OTHER, OTHER), 0);
  ASSERT_EQ(chmod(board.dir.at("DONORS.ASC").c_str(), 0666), 0);
  board.options.user = UNPRIVILEGED_ID;
  RunResult result = board.run();
  ASSERT_TRUE(exited_with(result, 0)) << result.describe() << result.output;
  board.expect_all_new();
  struct stat info = stat_of(board.dir.at("DONORS.ASC"));
  EXPECT_EQ(info.st_uid, OTHER);
  EXPECT_EQ(info.st_mode & 07777, 0666u);
  board.expect_no_temporaries();
}

// A directory that takes no new files does not stop a bulletin the run may
// write: it is rewritten in place, also where the directory may be
// searched but not read (0711), and so cannot be listed or synced.
TEST(ReplacementTest, WritableBulletinInReadOnlyDirectoryIsUpdated) {
  REQUIRE(can_run_unprivileged(), "needs setpriv when running as root");
  for (int mode : {0555, 0711}) {
    SCOPED_TRACE(mode);
    Board board;
    board.config.ascii_path = "ro/DONORS.ASC";
    board.dir.make_directory("ro");
    board.write();
    board.dir.hand_to_unprivileged_user();
    if (mode == 0711) {
      ASSERT_EQ(chown(board.dir.at("ro").c_str(), 0, 0), 0);
    }
    ASSERT_EQ(chmod(board.dir.at("ro").c_str(), mode), 0);
    board.options.unprivileged = true;
    RunResult result = board.run();
    ASSERT_TRUE(exited_with(result, 0)) << result.describe() << result.output;
    board.expect_all_new();
    EXPECT_NE(result.errors.find("rewritten in place \"ro/DONORS.ASC\""), std::string::npos)
        << result.errors;
  }
}

// -- What the old file is, kept -----------------------------------------

// A member of the bulletin's group, not its owner, keeps both owner and
// group: the bulletin is rewritten in place.
TEST(ReplacementTest, GroupMemberKeepsOwnerAndGroup) {
  REQUIRE(running_as_root(), "needs root to set owners and run as another user");
  Board board;
  board.write();
  board.dir.hand_to_unprivileged_user();
  ASSERT_EQ(chown(board.dir.at("DONORS.ASC").c_str(), OTHER, OTHER), 0);
  ASSERT_EQ(chmod(board.dir.at("DONORS.ASC").c_str(), 0660), 0);
  board.options.user = UNPRIVILEGED_ID;
  board.options.groups = {OTHER};
  RunResult result = board.run();
  ASSERT_TRUE(exited_with(result, 0)) << result.describe() << result.output;
  board.expect_all_new();
  struct stat info = stat_of(board.dir.at("DONORS.ASC"));
  EXPECT_EQ(info.st_uid, OTHER);
  EXPECT_EQ(info.st_gid, OTHER);
  EXPECT_EQ(info.st_mode & 07777, 0660u);
}

TEST(ReplacementTest, ReplacedBulletinKeepsItsPermissionBits) {
  Board board;
  board.write_inputs();
  board.dir.write("DONORS.ANS", OLD_BULLETINS[0], 0640);
  board.dir.write("DONORS.ASC", OLD_BULLETINS[1], 0604);
  board.options.umask = 077;

  RunResult result = board.run();

  ASSERT_TRUE(result.exited && result.status == 0) << result.describe();
  EXPECT_EQ(mode_of(board.dir.at("DONORS.ANS")), 0640);
  EXPECT_EQ(mode_of(board.dir.at("DONORS.ASC")), 0604);
  EXPECT_EQ(board.dir.read("DONORS.ANS").substr(0, NEW_START.size()), NEW_START);
  EXPECT_EQ(board.dir.read("DONORS.ASC").substr(0, NEW_START.size()), NEW_START);
  // A new bulletin gets 0666 less the umask.
  EXPECT_EQ(mode_of(board.dir.at("DONORS.RIP")), 0600);
  board.expect_no_temporaries();
}

TEST(ReplacementTest, NewBulletinGetsTheUmaskBits) {
  Board board;
  board.write_inputs();
  board.options.umask = 022;

  RunResult result = board.run();

  ASSERT_TRUE(result.exited && result.status == 0) << result.describe();
  for (const char* name : {"DONORS.ANS", "DONORS.ASC", "DONORS.RIP"}) {
    EXPECT_EQ(mode_of(board.dir.at(name)), 0644) << name;
  }
}

// An access control list and a user attribute go with the bulletin, and the
// permission bits stay as they were.
TEST(ReplacementTest, AclAndAttributesAreKept) {
  REQUIRE(command_works("command -v setfacl"), "needs setfacl (Debian's acl)");
  Board board;
  board.write();
  std::string asc = board.dir.at("DONORS.ASC");
  ASSERT_EQ(chmod(asc.c_str(), 0640), 0);
  if (!command_works("setfacl -m u:" + std::to_string(OTHER) + ":rw " + asc) ||
      setxattr(asc.c_str(), "user.board", "night", 5, 0) != 0) {
    GTEST_SKIP() << "this file system takes no ACLs or user attributes";
  }
  std::string acl = attribute(asc, "system.posix_acl_access");
  mode_t mode = stat_of(asc).st_mode & 07777;
  RunResult result = board.run();
  ASSERT_TRUE(exited_with(result, 0)) << result.describe();
  board.expect_all_new();
  EXPECT_EQ(attribute(asc, "system.posix_acl_access"), acl);
  EXPECT_EQ(attribute(asc, "user.board"), "night");
  EXPECT_EQ(stat_of(asc).st_mode & 07777, mode);
}

// The flags chattr sets (no dump, no access times) go with a replaced
// bulletin as they stay on one rewritten in place (with a second name).
TEST(ReplacementTest, FileFlagsAreKept) {
  REQUIRE(command_works("command -v chattr && command -v lsattr"), "needs e2fsprogs");
  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "rewritten in place" : "replaced");
    Board board;
    board.write();
    std::string asc = board.dir.at("DONORS.ASC");
    if (in_place) {
      ASSERT_EQ(link(asc.c_str(), board.dir.at("WEB.ASC").c_str()), 0);
    }
    if (!command_works("chattr +d +A " + asc + " 2>/dev/null")) {
      GTEST_SKIP() << "this file system takes no chattr flags";
    }
    RunResult result = board.run();
    ASSERT_TRUE(exited_with(result, 0)) << result.describe();
    board.expect_all_new();
    EXPECT_TRUE(command_works("lsattr -d " + asc + " | cut -d' ' -f1 | grep -q d")) << "no dump";
    EXPECT_TRUE(command_works("lsattr -d " + asc + " | cut -d' ' -f1 | grep -q A"))
        << "no access times";
    EXPECT_FALSE(
        command_works("lsattr -d " + board.dir.at("DONORS.ANS") + " | cut -d' ' -f1 | grep -q d"))
        << "the others get none";
  }
}

// A bulletin with a second name (the board's web export, say) shows the new
// bulletin under both.
TEST(ReplacementTest, HardLinkedBulletinIsNewUnderBothNames) {
  Board board;
  board.write();
  ASSERT_EQ(link(board.dir.at("DONORS.ASC").c_str(), board.dir.at("WEB.ASC").c_str()), 0);
  RunResult result = board.run();
  ASSERT_TRUE(exited_with(result, 0)) << result.describe();
  board.expect_all_new();
  EXPECT_EQ(board.dir.read("WEB.ASC"), board.dir.read("DONORS.ASC"));
  EXPECT_EQ(stat_of(board.dir.at("WEB.ASC")).st_ino, stat_of(board.dir.at("DONORS.ASC")).st_ino);
}

// A bulletin path that is a link stays a link; the file it names gets the
// new bulletin, whether it existed or not.
TEST(ReplacementTest, SymbolicLinkPathReplacesWhatItNames) {
  Board board;
  board.config.ansi_path = "link.ans";
  board.config.ascii_path = "dangling.asc";
  board.config.rip_path = "chain.rip";
  board.write_inputs();
  board.dir.make_directory("real");
  board.dir.write("real/target.ans", OLD_BULLETINS[0], 0640);
  board.dir.write("real/target.rip", OLD_BULLETINS[2]);
  ASSERT_EQ(symlink("real/target.ans", board.dir.at("link.ans").c_str()), 0);
  ASSERT_EQ(symlink("real/fresh.asc", board.dir.at("dangling.asc").c_str()), 0);
  // A link to a link in another directory, relative to where each stands.
  ASSERT_EQ(symlink("target.rip", board.dir.at("real/inner.rip").c_str()), 0);
  ASSERT_EQ(symlink("real/inner.rip", board.dir.at("chain.rip").c_str()), 0);

  RunResult result = board.run();

  ASSERT_TRUE(result.exited && result.status == 0) << result.describe();
  EXPECT_TRUE(is_symlink(board.dir.at("link.ans")));
  EXPECT_TRUE(is_symlink(board.dir.at("dangling.asc")));
  EXPECT_TRUE(is_symlink(board.dir.at("chain.rip")));
  EXPECT_TRUE(is_symlink(board.dir.at("real/inner.rip")));
  EXPECT_EQ(std::filesystem::read_symlink(board.dir.at("link.ans")), "real/target.ans");
  EXPECT_EQ(std::filesystem::read_symlink(board.dir.at("dangling.asc")), "real/fresh.asc");
  EXPECT_EQ(board.dir.read("real/target.ans").substr(0, NEW_START.size()), NEW_START);
  EXPECT_EQ(mode_of(board.dir.at("real/target.ans")), 0640);
  EXPECT_EQ(footer_count(board.dir.read("real/fresh.asc")), 2);
  EXPECT_EQ(board.dir.read("real/target.rip").substr(0, NEW_START.size()), NEW_START);
  board.expect_no_temporaries();
}

// -- Paths that cannot or must not take a bulletin -----------------------

// Paths that cannot take a bulletin. Permission bits do not stop root, so
// when the tests run as root these runs drop to an unprivileged user.
TEST(ReplacementTest, UnwritableBulletinPathIsAnOpenFailure) {
  struct Case {
    const char* what;
    std::string ascii_path;
    std::function<void(RunDirectory*)> prepare;
    bool needs_permission_bits;
  };
  const Case cases[] = {
      {"a missing directory", "missing/DONORS.ASC", nullptr, false},
      {"a directory", "adir", [](RunDirectory* d) { d->make_directory("adir"); }, false},
      {"a read-only bulletin", "DONORS.ASC",
       [](RunDirectory* d) { d->write("DONORS.ASC", OLD_BULLETINS[1], 0444); }, true},
      {"a new file in a read-only directory", "ro/NEW.ASC",
       [](RunDirectory* d) { d->make_directory("ro", 0555); }, true},
  };
  if (!can_run_unprivileged()) {
    GTEST_SKIP() << "running as root without setpriv: permission bits cannot be tested";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunDirectory dir;
    TestConfig config;
    config.ascii_path = c.ascii_path;
    dir.write("USERS.DAT", three_users());
    dir.write("KELDARAN.CFG", config.text());
    dir.write("DONORS.ANS", OLD_BULLETINS[0]);
    dir.write("DONORS.RIP", OLD_BULLETINS[2]);
    if (c.prepare) c.prepare(&dir);
    std::map<std::string, std::string> old_bytes;
    std::vector<std::string> before = dir.entries();
    for (const std::string& entry : before) {
      if (!std::filesystem::is_directory(dir.at(entry))) old_bytes[entry] = dir.read(entry);
    }
    RunOptions options;
    options.arguments = {"KELDARAN.CFG"};
    options.unprivileged = c.needs_permission_bits;
    if (options.unprivileged) dir.hand_to_unprivileged_user();

    RunResult result = run_program(dir, options);

    EXPECT_TRUE(result.exited && result.status == 1) << result.describe();
    EXPECT_EQ(result.row(11), open_failure(c.ascii_path, "Output"));
    EXPECT_EQ(dir.entries(), before);
    for (const auto& [entry, bytes] : old_bytes) EXPECT_EQ(dir.read(entry), bytes) << entry;
  }
}

// A slip in the configuration that points a bulletin at the user file or
// the configuration itself is refused before anything is written.
TEST(ReplacementTest, BulletinNamingAnInputIsRefused) {
  struct Case {
    const char* what;
    std::string TestConfig::*path;
    std::string value;
    std::vector<std::string> arguments;
    const char* config_name;
  };
  const Case cases[] = {
      {"the user file by another spelling",
       &TestConfig::ansi_path,
       "./USERS.DAT",
       {"KELDARAN.CFG"},
       "KELDARAN.CFG"},
      {"the user file through a symbolic link",
       &TestConfig::ascii_path,
       "users.lnk",
       {"KELDARAN.CFG"},
       "KELDARAN.CFG"},
      {"the user file through a hard link",
       &TestConfig::rip_path,
       "users.hard",
       {"KELDARAN.CFG"},
       "KELDARAN.CFG"},
      {"the named configuration file",
       &TestConfig::rip_path,
       "./BOARD.CFG",
       {"BOARD.CFG"},
       "BOARD.CFG"},
      {"the default configuration found in lower case",
       &TestConfig::ascii_path,
       "sub/../keldaran.cfg",
       {},
       "keldaran.cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunDirectory dir;
    TestConfig config;
    config.*c.path = c.value;
    const std::string users = three_users();
    dir.write("USERS.DAT", users);
    dir.write(c.config_name, config.text());
    dir.make_directory("sub");
    ASSERT_EQ(symlink("USERS.DAT", dir.at("users.lnk").c_str()), 0);
    ASSERT_EQ(link(dir.at("USERS.DAT").c_str(), dir.at("users.hard").c_str()), 0);
    write_old_bulletins(dir);
    std::vector<std::string> before = dir.entries();

    RunResult result = run_built_keldaran(dir, c.arguments);

    EXPECT_TRUE(result.exited && result.status == 1) << result.describe();
    EXPECT_EQ(result.row(11), open_failure(c.value, "Output"));
    EXPECT_EQ(dir.read("USERS.DAT"), users);
    EXPECT_EQ(dir.read(c.config_name), config.text());
    for (int i = 0; i < 3; i++) EXPECT_EQ(dir.read(BULLETINS[i]), OLD_BULLETINS[i]);
    EXPECT_EQ(dir.entries(), before);
  }
}

// In a sticky directory open to all, another user keeps swapping a link at
// the bulletin's path between a harmless file and the board's user file,
// while root runs again and again: the user file and the configuration are
// never touched.
TEST(ReplacementTest, SwappedLinkNeverReplacesAnInput) {
  REQUIRE(running_as_root(), "needs root to act as another user");
  Board board;
  board.config.user_file = board.dir.at("USERS.DAT");
  board.config.ascii_path = "pub/DONORS.ASC";
  board.dir.make_directory("pub");
  ASSERT_EQ(chmod(board.dir.at("pub").c_str(), 01777), 0);
  board.write();
  board.dir.write("harmless", "harmless\r\n", 0666);
  const std::string users = board.dir.read("USERS.DAT");
  const std::string config = board.dir.read("KELDARAN.CFG");

  pid_t attacker = fork();
  ASSERT_GE(attacker, 0);
  if (attacker == 0) {
    if (setgid(UNPRIVILEGED_ID) != 0 || setuid(UNPRIVILEGED_ID) != 0) _exit(1);
    std::string staged = board.dir.at("pub/.staged");
    std::string target = board.dir.at("pub/DONORS.ASC");
    const std::string choices[2] = {board.dir.at("harmless"), board.dir.at("USERS.DAT")};
    for (unsigned n = 0;; n++) {
      unlink(staged.c_str());
      if (symlink(choices[n % 2].c_str(), staged.c_str()) == 0)
        rename(staged.c_str(), target.c_str());
    }
  }
  int replaced = 0;
  for (int attempt = 0; attempt < 30; attempt++) {
    RunResult result = board.run();
    if (exited_with(result, 0)) replaced++;
    ASSERT_EQ(board.dir.read("USERS.DAT"), users) << "run " << attempt;
    ASSERT_EQ(board.dir.read("KELDARAN.CFG"), config) << "run " << attempt;
  }
  kill(attacker, SIGKILL);
  waitpid(attacker, nullptr, 0);
  EXPECT_EQ(board.dir.read("USERS.DAT"), users);
  RecordProperty("runs_that_replaced", replaced);
}

// A link that a user other than the run's or root set, in a directory such
// a user may write, is not followed: not at the bulletin's name, not as a
// directory part of its path, in a sticky directory open to all or in a
// group's directory. Nor is a link into a file of the kernel's, whoever set
// it. Each is that bulletin's open failure, and the target is untouched.
TEST(ReplacementTest, LinksThatMustNotBeFollowedAreNot) {
  REQUIRE(running_as_root(), "needs root to act as another user");
  struct Case {
    const char* what;
    int directory_mode;
    const char* bulletin;  // the bulletin path, under pub/
    const char* link;      // the link, under pub/
    const char* link_target;
    uid_t link_owner;
  } cases[] = {
      {"sticky directory, link to a root-only file", 01777, "pub/DONORS.ASC", "pub/DONORS.ASC",
       "../secret/KEY", UNPRIVILEGED_ID},
      {"sticky directory, link into a root-only directory", 01777, "pub/DONORS.ASC",
       "pub/DONORS.ASC", "../secret/NEW.ASC", UNPRIVILEGED_ID},
      {"group directory, a member's link to a root-only file", 02775, "pub/DONORS.ASC",
       "pub/DONORS.ASC", "../secret/KEY", OTHER},
      {"sticky directory, another user's link as a directory part", 01777, "pub/sub/KEY", "pub/sub",
       "../secret", UNPRIVILEGED_ID},
      {"group directory, a member's link as a directory part", 02775, "pub/sub/KEY", "pub/sub",
       "../secret", OTHER},
      {"root's relative link into /proc", 0755, "pub/DONORS.ASC", "pub/DONORS.ASC",
       "../../../../../../../../../../proc/self/comm", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.config.ascii_path = c.bulletin;
    board.dir.make_directory("pub");
    board.dir.make_directory("secret", 0700);
    board.dir.write("secret/KEY", "root's own\n", 0600);
    ASSERT_EQ(chown(board.dir.at("pub").c_str(), 0, UNPRIVILEGED_ID), 0);
    ASSERT_EQ(chmod(board.dir.at("pub").c_str(), c.directory_mode), 0);
    board.write();
    unlink(board.dir.at(c.link).c_str());
    ASSERT_EQ(symlink(c.link_target, board.dir.at(c.link).c_str()), 0);
    ASSERT_EQ(lchown(board.dir.at(c.link).c_str(), c.link_owner, UNPRIVILEGED_ID), 0);
    RunResult result = board.run();
    EXPECT_TRUE(exited_with(result, 1)) << result.describe();
    EXPECT_EQ(result.row(11), open_failure(c.bulletin, "Output"));
    EXPECT_EQ(board.dir.read("secret/KEY"), "root's own\n");
    EXPECT_FALSE(board.dir.exists("secret/NEW.ASC"));
    EXPECT_TRUE(board.is_old(0));
  }
}

// The same links set by the run's own user or by root are followed, and the
// standard streams keep working through the kernel's links to them.
TEST(ReplacementTest, LinksOfTheRunsOwnUserAreFollowed) {
  REQUIRE(running_as_root(), "needs root to set the links' owners");
  for (int directory_mode : {01777, 02775}) {
    SCOPED_TRACE(directory_mode);
    Board board;
    board.config.ascii_path = "pub/sub/DONORS.ASC";
    board.config.ansi_path = "pub/DONORS.ANS";
    board.dir.make_directory("pub");
    board.dir.make_directory("real");
    ASSERT_EQ(chmod(board.dir.at("pub").c_str(), directory_mode), 0);
    board.write_inputs();
    board.dir.write("real/DONORS.ANS", OLD_BULLETINS[0]);
    ASSERT_EQ(symlink("../real", board.dir.at("pub/sub").c_str()), 0);
    ASSERT_EQ(symlink("../real/DONORS.ANS", board.dir.at("pub/DONORS.ANS").c_str()), 0);
    RunResult result = board.run();
    ASSERT_TRUE(exited_with(result, 0)) << result.describe();
    EXPECT_EQ(footer_count(board.dir.read("real/DONORS.ASC")), 2);
    EXPECT_EQ(board.dir.read("real/DONORS.ANS").substr(0, NEW_START.size()), NEW_START);
  }
}

// -- Paths that are no plain file ----------------------------------------

// Two bulletins may share a file: the later one in the run's order is what
// stays there.
TEST(ReplacementTest, TwoBulletinsOnOneFileLeaveTheLater) {
  Board board;
  board.config.ansi_path = "SAME.TXT";
  board.config.ascii_path = "./SAME.TXT";
  board.config.rip_path = "NONE";
  board.write_inputs();
  board.dir.write("SAME.TXT", "old\r\n");

  RunResult result = board.run();

  ASSERT_TRUE(result.exited && result.status == 0) << result.describe();
  std::string bytes = board.dir.read("SAME.TXT");
  // The ASCII form: the header, then row 1 of its frame, and no escape.
  EXPECT_EQ(bytes.substr(0, NEW_START.size() + 5), NEW_START + "   \xDA\xC4");
  EXPECT_EQ(bytes.find('\x1B'), std::string::npos);
  EXPECT_EQ(footer_count(bytes), 2);
  board.expect_no_temporaries();
}

// A pipe is written in place. One that nobody reads is an open failure at
// once, not a run that waits for a reader for ever.
TEST(ReplacementTest, PipeAsBulletinPath) {
  Board board;
  board.config.ansi_path = "NONE";
  board.config.rip_path = "NONE";
  board.config.ascii_path = "DONORS.PIPE";
  board.write_inputs();
  ASSERT_EQ(mkfifo(board.dir.at("DONORS.PIPE").c_str(), 0644), 0);

  RunResult unread = board.run();
  EXPECT_TRUE(unread.exited && unread.status == 1) << unread.describe();
  EXPECT_EQ(unread.row(11), open_failure("DONORS.PIPE", "Output"));

  int reader = open(board.dir.at("DONORS.PIPE").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  RunResult read = board.run();
  EXPECT_TRUE(read.exited && read.status == 0) << read.describe();
  std::string bytes;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(reader, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
  close(reader);
  EXPECT_EQ(footer_count(bytes), 2);
  EXPECT_EQ(board.dir.temporaries(), std::vector<std::string>{});
}

// /dev/stdout and /dev/fd/1 are the run's own output: with that appended to
// a log, the bulletin is written into the log like a device, and the log's
// earlier lines stay.
TEST(ReplacementTest, StandardOutputAsBulletinIsWrittenIntoTheLog) {
  for (const char* path : {"/dev/stdout", "/dev/fd/1"}) {
    SCOPED_TRACE(path);
    Board board;
    board.config.ascii_path = path;
    board.write();
    board.dir.write("run.log", "an earlier night's line\n");
    ino_t inode = stat_of(board.dir.at("run.log")).st_ino;
    board.options.output_file = board.dir.at("run.log");
    RunResult result = board.run();
    ASSERT_TRUE(exited_with(result, 0)) << result.describe();
    std::string log = board.dir.read("run.log");
    EXPECT_EQ(log.rfind("an earlier night's line\n", 0), 0u);
    EXPECT_EQ(footer_count(log), 2);
    EXPECT_NE(log.find("Checking User 3"), std::string::npos);
    EXPECT_EQ(stat_of(board.dir.at("run.log")).st_ino, inode);
  }
}

}  // namespace
}  // namespace run_harness
