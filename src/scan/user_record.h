// One record of the board's user file and the three fields read from it.
#ifndef KELDARAN_SCAN_USER_RECORD_H_
#define KELDARAN_SCAN_USER_RECORD_H_

#include <cstdint>

#include "config/config.h"

constexpr int USER_RECORD_SIZE = 315;
// Names reach the bulletins cut to this many characters: the width of a
// name field.
constexpr int NAME_LENGTH_MAX = 30;

// Byte offsets of the fields used. Numbers are little-endian.
constexpr int NAME_LENGTH_OFFSET = 0;    // int8, negative counts as 0
constexpr int NAME_OFFSET = 1;           // the name's bytes, no terminator
constexpr int EXCLUDE_KEY_OFFSET = 114;  // int16
constexpr int DONOR_VALUE_OFFSET = 152;  // int32

struct UserRecord {
  unsigned char bytes[USER_RECORD_SIZE];
};

// The record's exclude_key, a signed 16-bit number.
int16_t exclude_key(const UserRecord& record);

// True when the record's exclude_key equals one of the ten excluded keys,
// compared as 16-bit values.
bool is_excluded_user(const UserRecord& record, const int16_t excluded[EXCLUDED_COUNT]);

// The record's donor_value, a signed 32-bit number; the user is a
// donator when it is above 0.
int32_t donor_value(const UserRecord& record);

// Copies the record's name into |name| (NAME_LENGTH_MAX + 1 bytes) as a
// zero-terminated text: at most its first 30 characters, ending before any
// zero byte, with every byte below 0x20 and the byte 0x7F written as "?" so
// that a name cannot carry escape sequences or line ends into a bulletin.
void extract_name(const UserRecord& record, char* name);

#endif  // KELDARAN_SCAN_USER_RECORD_H_
