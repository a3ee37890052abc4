// Fuzzes the user scan on arbitrary user-file bytes with an arbitrary
// configuration. The input's first byte picks how the file hands out its
// bytes and whether a read fails; the next two give the offset of that
// failure (see split_input for the rest). Checks that every record is
// counted and reported in order, that every name handed on is at most 30
// bytes with no control byte, and that the count is the number of names.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/load_config.h"
#include "fuzz_support.h"
#include "scan/scan_users.h"
#include "testing/memory_file.h"

namespace {

constexpr size_t SETTINGS_SIZE = 3;

struct Seen {
  uint32_t names = 0;
  int64_t last_record = 0;
};

void check_record_number(void* context, int64_t record_number) {
  Seen* seen = static_cast<Seen*>(context);
  FUZZ_CHECK(record_number == seen->last_record + 1);
  seen->last_record = record_number;
}

bool check_donor_name(void* context, const char* name, int32_t donor_value) {
  size_t length = strnlen(name, NAME_LENGTH_MAX + 1);
  FUZZ_CHECK(length <= NAME_LENGTH_MAX);
  FUZZ_CHECK(donor_value > 0);
  for (size_t i = 0; i < length; i++) {
    unsigned char byte = static_cast<unsigned char>(name[i]);
    FUZZ_CHECK(byte >= 0x20 && byte != 0x7F);
  }
  static_cast<Seen*>(context)->names++;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SplitInput input = split_input(data, size, SETTINGS_SIZE);
  const unsigned char choice = static_cast<unsigned char>(input.settings[0]);

  Config config;
  MemoryInputFile config_file(input.config);
  load_config(&config_file, &config);

  MemoryInputFile users(input.users);
  // Reads of 1 to 63 bytes, or of 1 to 63 records and a bit, or whole.
  size_t piece = choice & 0x3F;
  if (piece != 0) users.limit_reads((choice & 0x40) ? piece : piece * USER_RECORD_SIZE + 7);
  bool fails = (choice & 0x80) != 0;
  size_t fail_offset = static_cast<unsigned char>(input.settings[1]) |
                       static_cast<size_t>(static_cast<unsigned char>(input.settings[2])) << 8;
  if (fails) users.fail_at(fail_offset);

  Seen seen;
  ScanResult result = scan_users(&users, config, check_record_number, check_donor_name, &seen);

  FUZZ_CHECK(result.donor_count == seen.names);
  FUZZ_CHECK(result.record_count == seen.last_record);
  // The scan reads on to the end of the file, where the last read happens,
  // so a failure anywhere up to the end is seen.
  bool should_fail = fails && fail_offset <= input.users.size();
  FUZZ_CHECK(result.read_failed == should_fail);
  if (!should_fail) {
    int64_t records =
        static_cast<int64_t>((input.users.size() + USER_RECORD_SIZE - 1) / USER_RECORD_SIZE);
    FUZZ_CHECK(result.record_count == records);
  }
  FUZZ_CHECK(result.donor_count <= result.record_count);
  return 0;
}
