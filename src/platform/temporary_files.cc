// The registry of temporary names, their form, and the sweep of leftovers.
//
// Each slot of the registry is in one of four states:
//
//   FREE      no name. add() may claim it (FREE -> FILLING); nobody else
//             touches it. The signal handler skips it.
//   FILLING   add() is writing the directory and the name; only add() may
//             change it (-> ACTIVE). The signal handler skips it: the file
//             is not made yet, since callers hold the signals back around
//             the registration and the creation.
//   ACTIVE    the name may exist and must not outlive the run. The owner's
//             drop() lets it go (ACTIVE -> FREE) once the file is committed
//             or removed; the signal handler's remove_all() claims it
//             (ACTIVE -> REMOVING), removes the name and frees it.
//   REMOVING  the signal handler is removing the name; only it may change
//             it (-> FREE). drop() leaves it alone.
//
// Every change is one atomic exchange, so that a handler on a thread of its
// own (the Windows console control handler) and one that interrupts the
// owner (a POSIX signal) see a slot whole. The handler never allocates: the
// names live in the slots.
#include "platform/temporary_files.h"

#include <cstring>

#include "platform/file_system.h"

namespace {

enum SlotState : int { FREE = 0, FILLING = 1, ACTIVE = 2, REMOVING = 3 };

constexpr char TEMPORARY_MARK[] = ".keldaran-";

constinit TemporaryRegistry run_registry(remove_registered_temporary);

}  // namespace

int TemporaryRegistry::add(intptr_t where, const char* name) {
  size_t length = strlen(name);
  if (length >= NAME_MAX_BYTES) return -1;
  for (int i = 0; i < SLOTS; i++) {
    int expected = FREE;
    if (!slots_[i].state.compare_exchange_strong(expected, FILLING)) continue;
    slots_[i].where = where;
    memcpy(slots_[i].name, name, length + 1);
    slots_[i].state.store(ACTIVE);
    return i;
  }
  return -1;
}

void TemporaryRegistry::drop(int slot) {
  if (slot < 0 || slot >= SLOTS) return;
  int expected = ACTIVE;
  slots_[slot].state.compare_exchange_strong(expected, FREE);
}

void TemporaryRegistry::remove_all() {
  for (Slot& slot : slots_) {
    int expected = ACTIVE;
    if (!slot.state.compare_exchange_strong(expected, REMOVING)) continue;
    remover_(slot.where, slot.name);
    slot.state.store(FREE);
  }
}

TemporaryRegistry& temporary_registry() { return run_registry; }

void remove_pending_temporary_files() { run_registry.remove_all(); }

size_t temporary_name_overhead() { return 1 + (sizeof TEMPORARY_MARK - 1) + TEMPORARY_LETTERS; }

std::string temporary_prefix(const std::string& base, size_t room,
                             bool (*is_lead_byte)(unsigned char)) {
  size_t length = 0;
  while (length < base.size()) {
    size_t step = is_lead_byte && is_lead_byte(static_cast<unsigned char>(base[length])) ? 2 : 1;
    if (length + step > room || length + step > base.size()) break;
    length += step;
  }
  std::string prefix = ".";
  prefix.append(base, 0, length);
  prefix += TEMPORARY_MARK;
  return prefix;
}

void fresh_letters(char* out, size_t count, uint64_t seed) {
  static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static uint64_t state = 0;
  state = state * 6364136223846793005ULL + 1442695040888963407ULL + seed;
  uint64_t bits = state;
  for (size_t i = 0; i < count; i++) {
    out[i] = LETTERS[bits % (sizeof LETTERS - 1)];
    bits /= (sizeof LETTERS - 1);
    if (bits == 0) bits = state ^ (state >> 29) ^ static_cast<uint64_t>(i + 1) * 2654435761ULL;
  }
  out[count] = '\0';
}

std::string fresh_temporary_name(const std::string& prefix, uint64_t seed) {
  char letters[TEMPORARY_LETTERS + 1];
  fresh_letters(letters, TEMPORARY_LETTERS, seed);
  return prefix + letters;
}

bool is_temporary_of(const char* name, const std::string& prefix) {
  return strlen(name) == prefix.size() + TEMPORARY_LETTERS &&
         strncmp(name, prefix.c_str(), prefix.size()) == 0;
}

int remove_stale_temporaries(SweptDirectory* directory, const std::string& prefix) {
  std::vector<std::string> names;
  if (!directory->list(prefix, &names)) return 0;
  int removed = 0;
  for (const std::string& name : names) {
    if (!is_temporary_of(name.c_str(), prefix)) continue;
    std::unique_ptr<SweptFile> file = directory->open(name.c_str());
    if (file && file->is_own_regular_file() && file->take_lock() && file->remove()) removed++;
  }
  return removed;
}
