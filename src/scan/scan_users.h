// The user scan: reads the user file record by record, tells its caller of
// each record it reads and hands every donator's name on.
#ifndef KELDARAN_SCAN_SCAN_USERS_H_
#define KELDARAN_SCAN_SCAN_USERS_H_

#include <cstdint>

#include "config/config.h"
#include "platform/file_system.h"
#include "scan/user_record.h"

// Called for every record read, with its number (1 for the first), before
// the record is examined. It comes once a record, so it must be cheap.
using RecordCallback = void (*)(void* context, int64_t record_number);

// Called once for each donator, in the order of the records, with the name
// and the donation value (above 0). Returning false stops the scan there.
using DonorCallback = bool (*)(void* context, const char* name, int32_t donor_value);

// Called once for each donator left out by an exclusion key, with the name
// as a bulletin would have written it, the key that matched and the
// donation value.
using ExcludedCallback = void (*)(void* context, const char* name, int16_t exclude_key,
                                  int32_t donor_value);

struct ScanResult {
  uint32_t donor_count;     // donators handed to the callback
  int64_t record_count;     // records examined
  bool read_failed;         // the scan ended on a read error, not at the end
  bool stopped;             // the callback stopped the scan
  int64_t excluded_count;   // donators left out by their exclusion key
  long short_record_bytes;  // bytes of a last record shorter than a record; 0 if none
};

// Reads |user_file| from its current position to its end, and calls
// |on_record| and |on_donor| with |context| as it goes. A last record
// shorter than USER_RECORD_SIZE keeps the previous record's bytes behind the
// new ones. |on_excluded| may be null. Leaves the file open.
ScanResult scan_users(InputFile* user_file, const Config& config, RecordCallback on_record,
                      DonorCallback on_donor, void* context,
                      ExcludedCallback on_excluded = nullptr);

#endif  // KELDARAN_SCAN_SCAN_USERS_H_
