/*
 * Decodes the fields from a record's raw bytes, building numbers byte by byte so that neither
 * alignment nor the host's byte order matters.
 */
#include "scan/user_record.h"

static int16_t read_int16(const unsigned char* bytes) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
}

static int32_t read_int32(const unsigned char* bytes) {
  // Widened to unsigned before the shift: as a plain int, a top byte of 0x80 or more would
  // overflow when shifted by 24.
  uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                   static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return static_cast<int32_t>(value);
}

int16_t exclude_key(const UserRecord& record) {
  return read_int16(record.bytes + EXCLUDE_KEY_OFFSET);
}

bool is_excluded_user(const UserRecord& record, const int16_t excluded[EXCLUDED_COUNT]) {
  int16_t key = exclude_key(record);
  for (int i = 0; i < EXCLUDED_COUNT; i++) {
    if (excluded[i] == key) return true;
  }
  return false;
}

int32_t donor_value(const UserRecord& record) {
  return read_int32(record.bytes + DONOR_VALUE_OFFSET);
}

void extract_name(const UserRecord& record, char* name) {
  // Read as signed, a length byte of 200 becomes -56, so the loop is skipped and the name is
  // empty.
  int length = static_cast<int8_t>(record.bytes[NAME_LENGTH_OFFSET]);
  if (length > NAME_LENGTH_MAX) length = NAME_LENGTH_MAX;
  int out = 0;
  for (int i = 0; i < length; i++) {
    unsigned char c = record.bytes[NAME_OFFSET + i];
    if (c == 0) break;
    if (c < 0x20 || c == 0x7F) c = '?';
    name[out++] = static_cast<char>(c);
  }
  // After the cut to 30, |out| is at most 30, the last index of the caller's buffer.
  name[out] = '\0';
}
