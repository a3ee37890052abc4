// One record of a user file, made byte by byte for the tests: the unit
// tests' boards and the whole-program tests' (boards.h) alike.
#ifndef KELDARAN_TESTING_USER_RECORD_BYTES_H_
#define KELDARAN_TESTING_USER_RECORD_BYTES_H_

#include <cstdint>
#include <string>

// One 315-byte user record: the name's length in byte 0, the name from
// byte 1, exclude_key (int16) at 114 and donor_value (int32) at 152, both
// little-endian; every other byte zero.
inline std::string user_record_bytes(const std::string& name, int16_t exclude_key,
                                     int32_t donor_value) {
  std::string record(315, '\0');
  record[0] = static_cast<char>(name.size());
  record.replace(1, name.size(), name);
  uint16_t key = static_cast<uint16_t>(exclude_key);
  record[114] = static_cast<char>(key & 0xFF);
  record[115] = static_cast<char>(key >> 8);
  uint32_t value = static_cast<uint32_t>(donor_value);
  for (int i = 0; i < 4; i++) record[152 + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return record;
}

#endif  // KELDARAN_TESTING_USER_RECORD_BYTES_H_
