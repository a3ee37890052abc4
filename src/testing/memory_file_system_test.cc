/*
 * Checks that the in-memory disk behaves as its users count on: what survives a crash, which calls
 * fail and with which errno, and what each naming step leaves behind. The tests set up durable
 * files with put(), act on them through the Directory and PlainFile objects the disk hands out,
 * then compare the whole disk, as a map of path to bytes, with what is expected. Each test, and
 * each case of a table, has a MemoryFileSystem of its own, so faults, call counts and stored files
 * never carry over. Where errno matters it is read straight after the failing call, before another
 * call can change it.
 */
#include "testing/memory_file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/temporary_files.h"

namespace {

using Files = std::map<std::string, std::string>;

// Hands over everything in a single write_at, so it counts as one primitive call;
// StopBeforeTheNthCall numbers its calls by that. It does not truncate, so a caller writing fewer
// bytes than the file holds must cut the rest itself.
bool write_from_start(PlainFile* file, const std::string& bytes) {
  return file->write_at(0, bytes.data(), bytes.size());
}

// Reads from offset 0 in small blocks until a read gives nothing. A failed read ends the loop in
// the same way, so the result may be cut short, and an empty result does not tell an empty file
// from an unreadable one.
std::string read_all(PlainFile* file) {
  std::string bytes;
  // Small enough that longer contents take several reads. "scratch" has exactly 7 bytes: the first
  // read fills the block, and a second at offset 7 gets 0 and ends the loop.
  char block[7];
  for (uint64_t offset = 0;;) {
    size_t got = 0;
    if (!file->read_at(offset, block, sizeof block, &got) || got == 0) return bytes;
    bytes.append(block, got);
    offset += got;
  }
}

// After a crash a directory holds the names it held when last synced, and
// each file the bytes it held when last synced; a file no name holds is
// gone.
TEST(MemoryFileSystem, CrashKeepsOnlyWhatWasSynced) {
  // The steps run on directory "d", which already holds a durable OLD. The state before the crash
  // is checked too, so that a step that silently did nothing can't pass as one undone by the
  // crash.
  struct Case {
    const char* what;
    std::function<void(Directory*)> steps;
    Files before_crash, after_crash;
  };
  const Files old_file = {{"d/OLD", "old"}};
  const Case cases[] = {
      {"a new file, its bytes synced, its name not",
       [](Directory* d) {
         auto file = d->create_file("NEW");
         write_from_start(file.get(), "new");
         file->sync();
       },
       {{"d/OLD", "old"}, {"d/NEW", "new"}},
       old_file},
      {"a new file, its name synced, its bytes not",
       [](Directory* d) {
         auto file = d->create_file("NEW");
         write_from_start(file.get(), "new");
         // Syncing the directory makes the entry NEW durable but not the bytes behind it. The new
         // file has no synced bytes to fall back to, so after the crash the name is there and the
         // file is empty.
         d->sync();
       },
       {{"d/OLD", "old"}, {"d/NEW", "new"}},
       {{"d/OLD", "old"}, {"d/NEW", ""}}},
      {"a new file, both synced",
       [](Directory* d) {
         auto file = d->create_file("NEW");
         write_from_start(file.get(), "new");
         file->sync();
         d->sync();
       },
       {{"d/OLD", "old"}, {"d/NEW", "new"}},
       {{"d/OLD", "old"}, {"d/NEW", "new"}}},
      {"bytes written over an old file and not synced",
       [](Directory* d) {
         auto file = d->open_file("OLD", true);
         write_from_start(file.get(), "NEW!");
         // The directory's sync does not reach into its files: the 4 bytes "NEW!" were never
         // synced through the file, so it falls back to "old".
         d->sync();
       },
       {{"d/OLD", "NEW!"}},
       old_file},
      {"a rename over the old file, the directory not synced",
       [](Directory* d) {
         auto file = d->create_file("T");
         write_from_start(file.get(), "new");
         file->sync();
         // The bytes are synced but the entries are not, so the directory falls back to the single
         // entry OLD, still held by the old file. T vanishes as well, since its name was never
         // synced either.
         d->replace("T", "OLD");
       },
       {{"d/OLD", "new"}},
       old_file},
      {"the same rename, the directory synced",
       [](Directory* d) {
         auto file = d->create_file("T");
         write_from_start(file.get(), "new");
         file->sync();
         d->replace("T", "OLD");
         // The safe order for a replacement: bytes first, then the rename, then the directory.
         // With the last sync the entry OLD durably holds the new file.
         d->sync();
       },
       {{"d/OLD", "new"}},
       {{"d/OLD", "new"}}},
      {"an unnamed file, synced, named and the name not synced",
       [](Directory* d) {
         auto file = d->create_unnamed();
         write_from_start(file.get(), "new");
         file->sync();
         d->name_unnamed(file.get(), "NEW");
       },
       {{"d/OLD", "old"}, {"d/NEW", "new"}},
       old_file},
      {"an unnamed file never named",
       [](Directory* d) {
         auto file = d->create_unnamed();
         write_from_start(file.get(), "new");
         file->sync();
         // Both syncs succeed, yet neither can save the file: without a name there is no entry for
         // the directory to keep.
         d->sync();
       },
       old_file, old_file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.put("d/OLD", "old");
    std::unique_ptr<Directory> directory = files.open_directory("d");
    ASSERT_NE(directory, nullptr);
    c.steps(directory.get());
    // The handles opened by the steps are closed by now, so this sees just what the directory
    // names.
    EXPECT_EQ(files.files(), c.before_crash);
    files.crash();
    EXPECT_EQ(files.files(), c.after_crash);
  }
}

// A disk may have written out part of what was not synced: the names and
// not the bytes, or the bytes and not the names.
TEST(MemoryFileSystem, CrashThatLosesOnlyNamesOrOnlyBytes) {
  // One disk state, crashed in each of the three ways. With only bytes lost, OLD holds the renamed
  // file, whose synced bytes are empty, and IN falls back to "in". With only names lost, IN keeps
  // "IN!" while OLD is the old file again.
  struct Case {
    MemoryFileSystem::Lost lost;
    Files after_crash;
  };
  const Case cases[] = {
      {MemoryFileSystem::Lost::EVERYTHING_UNSYNCED, {{"IN", "in"}, {"OLD", "old"}}},
      {MemoryFileSystem::Lost::UNSYNCED_BYTES, {{"IN", "in"}, {"OLD", ""}}},
      {MemoryFileSystem::Lost::UNSYNCED_NAMES, {{"IN", "IN!"}, {"OLD", "old"}}},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.put("OLD", "old");
    files.put("IN", "in");
    std::unique_ptr<Directory> directory = files.open_directory(".");
    // A file written over in place, and a new file renamed over the old
    // one, neither synced.
    std::unique_ptr<PlainFile> in = directory->open_file("IN", true);
    write_from_start(in.get(), "IN!");
    std::unique_ptr<PlainFile> file = directory->create_file("T");
    write_from_start(file.get(), "new");
    directory->replace("T", "OLD");
    EXPECT_EQ(files.files(), Files({{"IN", "IN!"}, {"OLD", "new"}}));
    files.crash(c.lost);
    EXPECT_EQ(files.files(), c.after_crash) << static_cast<int>(c.lost);
  }
}

TEST(MemoryFileSystem, RemovalIsLostUnlessSyncedAndFilesOpenBeforeACrashAreDead) {
  MemoryFileSystem files;
  files.put("OLD", "old");
  std::unique_ptr<Directory> directory = files.open_directory(".");
  // Opened before the removal, so that the handle outlives both the name and the crash.
  std::unique_ptr<PlainFile> open = directory->open_file("OLD", true);
  ASSERT_TRUE(directory->remove_if_same("OLD", files.identity_at("OLD")));
  EXPECT_FALSE(files.exists("OLD"));
  files.crash();
  // The machine runs again with a count of its own.
  EXPECT_EQ(files.calls, 0);
  // The removal changed only the current entries. The synced ones still held OLD, so the crash
  // brings the name back with its bytes.
  EXPECT_EQ(files.bytes("OLD"), "old");
  char byte;
  // The file exists again, but a handle from before the crash stays dead; a test has to reopen its
  // directory and files to go on.
  size_t got = 0;
  EXPECT_FALSE(open->read_at(0, &byte, 1, &got));
  EXPECT_EQ(errno, EIO);
  EXPECT_FALSE(directory->sync());
  EXPECT_EQ(errno, EIO);
}

TEST(MemoryFileSystem, FaultsByCallAndPath) {
  MemoryFileSystem files;
  files.put("a/X", "x");
  files.put("a/Y", "y");
  files.put("b/X", "x");
  // With no skip or times given, this fault matches for as long as the test runs, which is why
  // both exchanges below fail.
  files.fail("exchange", "a/Y", EXDEV);
  // Skip 1, times 1: of the three syncs of "b" below, only the second fails.
  files.fail("sync_directory", "b", EIO, 1, 1);
  std::unique_ptr<Directory> a = files.open_directory("a");
  std::unique_ptr<Directory> b = files.open_directory("b");
  // Either name of an exchange matches; other names and calls go through.
  EXPECT_FALSE(a->exchange("X", "Y"));
  EXPECT_EQ(errno, EXDEV);
  EXPECT_FALSE(a->exchange("Y", "X"));
  EXPECT_EQ(files.bytes("a/X"), "x");
  EXPECT_TRUE(b->replace("X", "Z"));
  EXPECT_TRUE(a->sync());
  // The first matching call goes through, the next fails, the rest go.
  EXPECT_TRUE(b->sync());
  EXPECT_FALSE(b->sync());
  EXPECT_TRUE(b->sync());
  // Failed calls take a number like the others, while put() and bytes() leave no trace, as they
  // are the test's own look at the disk and not primitives.
  EXPECT_EQ(files.call_log,
            std::vector<std::string>(
                {"1 open_directory a", "2 open_directory b", "3 exchange a/X a/Y failed",
                 "4 exchange a/Y a/X failed", "5 replace b/X b/Z", "6 sync_directory a",
                 "7 sync_directory b", "8 sync_directory b failed", "9 sync_directory b"}));
}

// "The machine stops before call N": every call from N on fails, whatever
// it is, and nothing it would have done happens.
TEST(MemoryFileSystem, StopBeforeTheNthCall) {
  MemoryFileSystem files;
  std::unique_ptr<Directory> directory = files.open_directory(".");
  // Opening the directory was call 1, so creating the file is 2, the write 3 and the sync the
  // first to fail.
  files.stop_before_call = 4;
  std::unique_ptr<PlainFile> file = directory->create_file("NEW");  // 2
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(write_from_start(file.get(), "new"));  // 3
  EXPECT_FALSE(file->sync());                 // 4
  EXPECT_EQ(errno, EIO);
  EXPECT_FALSE(directory->sync());
  EXPECT_EQ(directory->create_file("OTHER"), nullptr);
  // Refused calls are counted too: the file's sync was 4, the directory's 5 and the second
  // create_file 6.
  EXPECT_EQ(files.calls, 6);
  // NEW is lost because its name was never synced. The crash also clears stop_before_call, so the
  // refusal that follows comes from the old directory handle and not from the stop.
  files.crash();
  EXPECT_EQ(files.files(), Files());
  // The directory is still there, once opened again.
  EXPECT_EQ(directory->create_file("AFTER"), nullptr);
  directory = files.open_directory(".");
  EXPECT_NE(directory->create_file("AFTER"), nullptr);
}

TEST(MemoryFileSystem, HardLinksAreOneFile) {
  MemoryFileSystem files;
  files.put("a/D.ANS", "old");
  // Directory "b" needs no setting up: naming it in a path is enough.
  ASSERT_TRUE(files.link("a/D.ANS", "b/COPY"));
  std::unique_ptr<Directory> a = files.open_directory("a");
  EntryFacts facts;
  ASSERT_TRUE(a->facts("D.ANS", &facts));
  EXPECT_EQ(facts.kind, EntryFacts::REGULAR);
  EXPECT_EQ(facts.link_count, 2u);
  EXPECT_EQ(facts.identity, files.identity_at("b/COPY"));
  bool readable = false;
  std::unique_ptr<PlainFile> file = a->open_for_rewrite("D.ANS", &readable);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(readable);
  // The rewrite goes through the file D.ANS already has, so it shows under the other name as well.
  // Cutting at 3 matches the length just written.
  EXPECT_TRUE(write_from_start(file.get(), "NEW") && file->truncate(3) && file->sync());
  EXPECT_EQ(files.bytes("b/COPY"), "NEW");
  // Another file renamed over one name leaves the other as it was.
  auto other = a->create_file("T");
  write_from_start(other.get(), "other");
  EXPECT_TRUE(a->replace("T", "D.ANS"));
  EXPECT_EQ(files.bytes("b/COPY"), "NEW");
  ASSERT_TRUE(a->facts("D.ANS", &facts));
  // D.ANS now names the file that was T, which has this one name; the old file lives on as b/COPY.
  EXPECT_EQ(facts.link_count, 1u);
}

TEST(MemoryFileSystem, NamingStepsAndTheirRefusals) {
  MemoryFileSystem files;
  files.put("OLD", "old");
  files.put("NEW", "new");
  std::unique_ptr<Directory> d = files.open_directory(".");
  // Taken before any name moves, since an identity belongs to the file and not to the name. The
  // old file is followed by it from OLD to BACKUP and then to FREE.
  FileIdentity old_identity = files.identity_at("OLD"), new_identity = files.identity_at("NEW");

  EXPECT_TRUE(d->exchange("NEW", "OLD"));
  EXPECT_EQ(files.bytes("OLD"), "new");
  EXPECT_EQ(files.bytes("NEW"), "old");
  // A second exchange undoes the first, so the steps below start again with "old" at OLD and "new"
  // at NEW.
  EXPECT_TRUE(d->exchange("NEW", "OLD"));
  EXPECT_FALSE(d->exchange("NEW", "MISSING"));
  EXPECT_EQ(errno, ENOENT);

  // The backup name must be free; nothing changes when it is not.
  EXPECT_FALSE(d->replace_keeping_old("NEW", "OLD", "NEW"));
  EXPECT_EQ(errno, EEXIST);
  // Three names take part and two remain: the old file moves from OLD to BACKUP, and the new one
  // leaves NEW for OLD.
  EXPECT_TRUE(d->replace_keeping_old("NEW", "OLD", "BACKUP"));
  EXPECT_EQ(files.files(), Files({{"BACKUP", "old"}, {"OLD", "new"}}));
  EXPECT_EQ(files.identity_at("BACKUP"), old_identity);

  // Unlike replace(), rename_new() will not take a name that is in use.
  EXPECT_FALSE(d->rename_new("BACKUP", "OLD"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(d->rename_new("BACKUP", "FREE"));

  // Only the file named: another one at the name stays.
  EXPECT_FALSE(d->remove_if_same("FREE", new_identity));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(d->remove_if_same("FREE", old_identity));
  // A name that is already absent counts as removed, so repeating the step succeeds.
  EXPECT_TRUE(d->remove_if_same("FREE", old_identity)) << "gone already";
  EXPECT_EQ(files.files(), Files({{"OLD", "new"}}));

  std::unique_ptr<PlainFile> unnamed = d->create_unnamed();
  ASSERT_NE(unnamed, nullptr);
  EXPECT_FALSE(d->name_unnamed(unnamed.get(), "OLD"));
  EXPECT_EQ(errno, EEXIST);
  // The refusal above left the file unnamed, so it can still be given a free name. That works
  // once: the next try fails although TWICE is free.
  EXPECT_TRUE(d->name_unnamed(unnamed.get(), "NAMED"));
  EXPECT_FALSE(d->name_unnamed(unnamed.get(), "TWICE"));
  EXPECT_EQ(d->create_file("OLD"), nullptr);
  EXPECT_EQ(errno, EEXIST);
}

// A directory can be told that its file system lacks a step: the call then
// fails with a reason that says so, and a directory that cannot be synced
// keeps its entries at once.
TEST(MemoryFileSystem, DirectoriesThatCannot) {
  MemoryFileSystem files;
  files.put("d/A", "a");
  files.put("d/B", "b");
  files.cannot_exchange.insert("d");
  files.no_unnamed_files.insert("d");
  files.cannot_sync_directory.insert("d");
  // The trailing slash is dropped when the directory is looked up, so the settings made for "d"
  // apply.
  std::unique_ptr<Directory> d = files.open_directory("d/");
  EXPECT_FALSE(d->exchange("A", "B"));
  EXPECT_TRUE(file_system_cannot(errno));
  EXPECT_EQ(d->create_unnamed(), nullptr);
  EXPECT_TRUE(file_system_cannot(errno));
  EXPECT_TRUE(d->replace("A", "B"));
  // The sync reports that it cannot be done, yet the replacement survives the crash, because in
  // such a directory each change of entries is durable at once.
  EXPECT_FALSE(d->sync());
  EXPECT_TRUE(file_system_cannot(errno));
  files.crash();
  EXPECT_EQ(files.files(), Files({{"d/B", "a"}}));
}

TEST(MemoryFileSystem, DevicesAndFilesThatMayNotBeRead) {
  MemoryFileSystem files;
  files.put_device("dev/tty");
  files.put("LOCKED", "secret");
  files.make_write_only("LOCKED");
  std::unique_ptr<Directory> dev = files.open_directory("dev");
  EntryFacts facts;
  ASSERT_TRUE(dev->facts("tty", &facts));
  EXPECT_EQ(facts.kind, EntryFacts::DEVICE_OR_PIPE);
  // The caller must pass the identity it saw in the facts. A device that doesn't match is refused
  // with EAGAIN, so a name that has changed hands since the look is not written to.
  EXPECT_EQ(dev->open_device("tty", FileIdentity{1, 1}), nullptr);
  EXPECT_EQ(errno, EAGAIN);
  std::unique_ptr<PlainFile> tty = dev->open_device("tty", facts.identity);
  ASSERT_NE(tty, nullptr);
  // These writes take no offset: each one adds to what the device has been given so far.
  EXPECT_TRUE(tty->write("ab", 2) && tty->write("c", 1));
  EXPECT_EQ(files.device_output("dev/tty"), "abc");
  EXPECT_FALSE(tty->sync());
  EXPECT_TRUE(file_system_cannot(errno));
  EXPECT_EQ(dev->open_file("tty", true), nullptr);

  std::unique_ptr<Directory> here = files.open_directory(".");
  EXPECT_EQ(here->open_file("LOCKED", true), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(files.open_input("LOCKED"), nullptr);
  // Starts as true so that the false checked below must have been set by the call.
  bool readable = true;
  std::unique_ptr<PlainFile> locked = here->open_for_rewrite("LOCKED", &readable);
  ASSERT_NE(locked, nullptr);
  EXPECT_FALSE(readable);
  EXPECT_EQ(read_all(locked.get()), "");
  // Six bytes over six, so nothing of "secret" is left without a truncate.
  EXPECT_TRUE(write_from_start(locked.get(), "SECRET"));
  EXPECT_EQ(files.bytes("LOCKED"), "SECRET");
}

TEST(MemoryFileSystem, ResolvedOutputTellsWhatStandsThere) {
  MemoryFileSystem files;
  files.put("a/D.ANS", "old");
  files.link("a/D.ANS", "a/SAME");
  files.put("a/sub/X", "x");
  ResolvedOutput resolved;
  ASSERT_TRUE(files.resolve_output("a/D.ANS", &resolved));
  EXPECT_EQ(resolved.name, "D.ANS");
  EXPECT_EQ(resolved.directory->path(), "a");
  EXPECT_EQ(resolved.facts.kind, EntryFacts::REGULAR);
  EXPECT_EQ(resolved.facts.link_count, 2u);
  EXPECT_FALSE(resolved.facts.name_is_fixed);
  // A fixed name does not make the lookup fail; it is only reported in the facts, for the caller
  // to choose another way of writing.
  files.fixed_names.insert("a/D.ANS");
  ASSERT_TRUE(files.resolve_output("a/D.ANS", &resolved));
  EXPECT_TRUE(resolved.facts.name_is_fixed);
  ASSERT_TRUE(files.resolve_output("a/sub/X", &resolved));
  EXPECT_EQ(resolved.directory->path(), "a/sub");
  EXPECT_EQ(resolved.facts.kind, EntryFacts::REGULAR);
  // A missing file is not an error here: the lookup succeeds with kind NONE, and a bare name
  // resolves to the directory ".".
  ASSERT_TRUE(files.resolve_output("NEW", &resolved));
  EXPECT_EQ(resolved.facts.kind, EntryFacts::NONE);
  EXPECT_EQ(resolved.directory->identity(), MemoryFileSystem::identity_of("."));
  // "a/sub" is a directory, made by the put of a/sub/X, and "a/" ends without a file name, so
  // neither can be a bulletin.
  for (const char* refused : {"a/sub", "a/", ""}) {
    EXPECT_FALSE(files.resolve_output(refused, &resolved)) << refused;
  }
  files.refused.insert("a/D.ANS");
  EXPECT_FALSE(files.resolve_output("a/D.ANS", &resolved));
  EXPECT_EQ(errno, EACCES);
}

// A killed run's temporaries go, unless a live run holds them.
TEST(MemoryFileSystem, SweepRemovesOnlyTemporariesNoRunHolds) {
  MemoryFileSystem files;
  std::unique_ptr<Directory> d = files.open_directory(".");
  std::string prefix = d->temporary_prefix_for("D.ANS");
  // Both names carry the prefix for D.ANS, so only the hold on the live one can tell them apart in
  // the sweep.
  std::string stale = fresh_temporary_name(prefix, 1), live = fresh_temporary_name(prefix, 2);
  files.put(stale, "stale");
  files.put("D.ANS", "bulletin");
  // Belongs to D.RIP, so a sweep for D.ANS has to leave it alone although nobody holds it.
  files.put(".D.RIP.keldaran-abcdef", "another bulletin's");
  std::unique_ptr<PlainFile> held = d->create_file(live.c_str());
  held->hold_as_live_temporary();
  d->sweep_temporaries_of("D.ANS");
  EXPECT_EQ(files.names("."), std::vector<std::string>({live, ".D.RIP.keldaran-abcdef", "D.ANS"}));
  // Closing the file gives up its hold, so the next sweep takes the file that the first one
  // spared.
  held.reset();
  d->sweep_temporaries_of("D.ANS");
  EXPECT_EQ(files.names("."), std::vector<std::string>({".D.RIP.keldaran-abcdef", "D.ANS"}));
}

TEST(MemoryFileSystem, ScratchFilesVanishInACrash) {
  MemoryFileSystem files;
  std::unique_ptr<PlainFile> scratch = files.open_scratch("TMPDIR");
  ASSERT_NE(scratch, nullptr);
  EXPECT_TRUE(write_from_start(scratch.get(), "scratch") && scratch->sync());
  EXPECT_EQ(read_all(scratch.get()), "scratch");
  // Set after the first write, so only the next one is measured against it: "full" needs 4 bytes
  // and 3 are left.
  files.write_capacity = 3;
  EXPECT_FALSE(scratch->write_at(0, "full", 4));
  EXPECT_EQ(errno, ENOSPC);
  // The scratch file was synced, but no directory entry holds it, so nothing of it remains.
  files.crash();
  EXPECT_EQ(files.files(), Files());
}

}  // namespace
