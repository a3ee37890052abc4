// The temporary files of a run, the same on every platform: the registry of
// names that a fatal signal must remove, how a temporary is named, and which
// leftovers of an earlier run may be swept away. They sit in the platform
// layer beneath the file systems, whose Directory::add_pending() and
// Directory::sweep_temporaries_of() stand on them; each platform's file
// system keeps only the steps these need of it (remove a name, open a
// leftover, test its lock), given here as small interfaces.
#ifndef KELDARAN_PLATFORM_TEMPORARY_FILES_H_
#define KELDARAN_PLATFORM_TEMPORARY_FILES_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A fixed set of slots, each naming one temporary file that must not
// outlive the run: a temporary bulletin not yet committed, a backup not yet
// settled. A signal handler removes them without allocating; see
// temporary_files.cc for the states of a slot and who may change them.
class TemporaryRegistry {
 public:
  static constexpr int SLOTS = 8;
  static constexpr size_t NAME_MAX_BYTES = 1024;

  // Removes |name| in |where| (a directory handle, or nothing where |name|
  // is a whole path). Called from a signal handler: it must be safe there.
  using Remover = void (*)(intptr_t where, const char* name);

  constexpr explicit TemporaryRegistry(Remover remover) : remover_(remover) {}
  TemporaryRegistry(const TemporaryRegistry&) = delete;
  TemporaryRegistry& operator=(const TemporaryRegistry&) = delete;

  // Registers |name| in |where| before the file is made; returns its slot,
  // or -1 when every slot is taken or the name does not fit. Callers hold
  // the fatal signals back around the registration and the creation, so
  // that no name is ever made without its slot.
  int add(intptr_t where, const char* name);
  // Forgets the name of |slot| without removing it (it was committed, or
  // removed by its owner). Does nothing for -1 or a slot already let go.
  void drop(int slot);
  // Removes every registered name and frees its slot. Safe in a signal
  // handler.
  void remove_all();

 private:
  struct Slot {
    std::atomic<int> state{0};
    intptr_t where = 0;
    char name[NAME_MAX_BYTES] = {};
  };
  Remover remover_;
  Slot slots_[SLOTS];
};

// The run's own registry, whose remover is the platform's
// remove_registered_temporary().
TemporaryRegistry& temporary_registry();

// Removes |name| in |where| for the registry; defined by each platform.
void remove_registered_temporary(intptr_t where, const char* name);

// -- Names --------------------------------------------------------------------
// A bulletin's temporary files are "." + its name + ".keldaran-" and six
// letters, beside it.
constexpr size_t TEMPORARY_LETTERS = 6;

// The bytes a temporary's name adds to the bulletin's name.
size_t temporary_name_overhead();

// The prefix of |base|'s temporaries, |base| cut to at most |room| bytes so
// that the name still fits; never inside a double-byte character when
// |is_lead_byte| tells them.
std::string temporary_prefix(const std::string& base, size_t room,
                             bool (*is_lead_byte)(unsigned char) = nullptr);

// |prefix| and fresh letters, mixed from |seed| (the time and the process);
// the exclusive create settles a clash.
std::string fresh_temporary_name(const std::string& prefix, uint64_t seed);
// |count| fresh letters into |out| (|count| + 1 bytes).
void fresh_letters(char* out, size_t count, uint64_t seed);

// True when |name| has the form of a temporary of |prefix|.
bool is_temporary_of(const char* name, const std::string& prefix);

// -- Sweeping an earlier run's leftovers ---------------------------------------
// A leftover opened for the sweep, without following a link.
class SweptFile {
 public:
  virtual ~SweptFile() = default;
  // A regular file, and this user's.
  virtual bool is_own_regular_file() = 0;
  // Takes the lock a live run holds on its temporaries; false when it is
  // held.
  virtual bool take_lock() = 0;
  // Removes the name while it still names this file.
  virtual bool remove() = 0;
};

class SweptDirectory {
 public:
  virtual ~SweptDirectory() = default;
  // The names of the directory's entries that may be files, at least all
  // of those that start with |prefix|.
  virtual bool list(const std::string& prefix, std::vector<std::string>* names) = 0;
  // Null when |name| cannot be opened (gone, a link, held by a live run
  // where holding it keeps others out).
  virtual std::unique_ptr<SweptFile> open(const char* name) = 0;
};

// Removes the temporaries of |prefix| in |directory| that earlier runs,
// killed outright, left behind: files of this user whose lock no live run
// holds, of this bulletin's own form only. Returns how many it removed.
int remove_stale_temporaries(SweptDirectory* directory, const std::string& prefix);

#endif  // KELDARAN_PLATFORM_TEMPORARY_FILES_H_
