#include "scan/scan_users.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/memory_file.h"

namespace {

// A record with the three fields set and every other byte |fill|.
std::string make_record(const std::string& name, int16_t exclude_key, int32_t donor_value,
                        int name_length = -1, unsigned char fill = 0) {
  std::string record(USER_RECORD_SIZE, static_cast<char>(fill));
  record[0] = static_cast<char>(name_length < 0 ? static_cast<int>(name.size()) : name_length);
  record.replace(1, name.size(), name);
  uint16_t key = static_cast<uint16_t>(exclude_key);
  record[EXCLUDE_KEY_OFFSET] = static_cast<char>(key & 0xFF);
  record[EXCLUDE_KEY_OFFSET + 1] = static_cast<char>(key >> 8);
  uint32_t value = static_cast<uint32_t>(donor_value);
  for (int i = 0; i < 4; i++) record[DONOR_VALUE_OFFSET + i] = static_cast<char>(value >> (8 * i));
  return record;
}

Config config_excluding(std::vector<int16_t> keys) {
  Config config;
  memset(&config, 0, sizeof config);
  // Unlisted keys are set to one no test record uses, unless the case is
  // about missing keys (then the caller passes fewer and the rest stay 0).
  for (int i = 0; i < EXCLUDED_COUNT; i++) config.excluded[i] = 999;
  for (size_t i = 0; i < keys.size(); i++) config.excluded[i] = keys[i];
  return config;
}

struct Scan {
  ScanResult result;
  std::vector<std::string> names;
  // The numbers the scan reported, one for each record it read.
  std::vector<int64_t> records;
};

void note_record(void* context, int64_t record_number) {
  static_cast<Scan*>(context)->records.push_back(record_number);
}

bool collect(void* context, const char* name, int32_t) {
  static_cast<Scan*>(context)->names.push_back(name);
  return true;
}

// 1, 2, ..., |count|.
std::vector<int64_t> numbers_up_to(int64_t count) {
  std::vector<int64_t> numbers;
  for (int64_t n = 1; n <= count; n++) numbers.push_back(n);
  return numbers;
}

void run_scan(const std::string& bytes, const Config& config, Scan* scan, size_t read_limit = 0) {
  MemoryInputFile file(bytes);
  if (read_limit > 0) file.limit_reads(read_limit);
  scan->result = scan_users(&file, config, note_record, collect, scan);
}

TEST(ScanUsers, DonorValueDecidesWhoIsListed) {
  struct Case {
    const char* what;
    int32_t donor_value;
    bool listed;
  };
  const Case cases[] = {
      {"one is a donator", 1, true},
      {"zero is not", 0, false},
      {"minus one (FF FF FF FF) is not", -1, false},
      {"65536, low word 0 and high word 1, is", 65536, true},
      {"the most negative value, 00 00 00 80, is not", INT32_MIN, false},
      {"the largest value is", INT32_MAX, true},
  };
  for (const Case& c : cases) {
    Scan scan;
    run_scan(make_record("ANN", 5, c.donor_value), config_excluding({}), &scan);
    EXPECT_EQ(scan.result.donor_count, c.listed ? 1u : 0u) << c.what;
    EXPECT_EQ(scan.names.size(), c.listed ? 1u : 0u) << c.what;
  }
}

TEST(ScanUsers, ExclusionComparesSixteenBitKeys) {
  struct Case {
    const char* what;
    std::vector<int16_t> excluded;
    int16_t key;
    bool listed;
  };
  // The configuration stores 65535 as -1, so both spellings exclude 0xFFFF.
  const Case cases[] = {
      {"key matches entry 0", {7}, 7, false},
      {"key matches entry 9", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, false},
      {"no entry matches", {1, 2, 3}, 4, true},
      {"configured -1 matches FF FF", {-1}, -1, false},
      {"missing keys are 0 and exclude key 0", {}, 0, true},
  };
  for (const Case& c : cases) {
    Scan scan;
    run_scan(make_record("BOB", c.key, 10), config_excluding(c.excluded), &scan);
    EXPECT_EQ(scan.names.size(), c.listed ? 1u : 0u) << c.what;
    EXPECT_EQ(scan.result.record_count, 1) << c.what;
  }
  // A configuration that gives fewer than ten keys leaves the rest at 0.
  Config few;
  memset(&few, 0, sizeof few);
  few.excluded[0] = 3;
  Scan scan;
  run_scan(make_record("KEY0", 0, 10) + make_record("KEY5", 5, 10), few, &scan);
  EXPECT_EQ(scan.names, std::vector<std::string>({"KEY5"}));
}

TEST(ScanUsers, NamesAreCopiedSafely) {
  struct Case {
    const char* what;
    std::string name_bytes;
    int length_byte;
    std::string expected;
  };
  const Case cases[] = {
      {"plain name", "CAROLINE", 8, "CAROLINE"},
      {"length 0 gives the empty name", "IGNORED", 0, ""},
      {"length byte 200 is negative: empty", "IGNORED", 200, ""},
      {"length byte 128 is negative: empty", "IGNORED", 128, ""},
      {"a zero byte ends the name", std::string("AB\0CD", 5), 5, "AB"},
      {"only as many bytes as the length says", "ALEXANDRA", 4, "ALEX"},
      {"30 characters pass whole", std::string(30, 'N'), 30, std::string(30, 'N')},
      {"longer names are cut to 30", std::string(31, 'L') + "XYZ", 34, std::string(30, 'L')},
      {"length 127 reads no further than the record", std::string(127, 'Q'), 127,
       std::string(30, 'Q')},
      {"control bytes and DEL become ?", "A\x1B[2JB\r\n\a\x7F", 10, "A?[2JB????"},
      {"code page 437 letters are kept", "Gr\x94nberg", 8, "Gr\x94nberg"},
  };
  for (const Case& c : cases) {
    Scan scan;
    run_scan(make_record(c.name_bytes, 5, 1, c.length_byte), config_excluding({}), &scan);
    ASSERT_EQ(scan.names.size(), 1u) << c.what;
    EXPECT_EQ(scan.names[0], c.expected) << c.what;
  }
}

TEST(ScanUsers, RecordsAreCountedAndShortLastRecordKeepsPreviousTail) {
  std::string first = make_record("ABCDEFGH", 5, 1);
  std::string second = make_record("XY", 5, 1);
  // The short third record brings only its first 3 bytes: length 2, "PQ".
  // Its donor value and key still come from the second record.
  std::string third_head = std::string("\x02PQ", 3);
  struct Case {
    const char* what;
    std::string bytes;
    int64_t records;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"empty file", "", 0, {}},
      {"exactly two records", first + second, 2, {"ABCDEFGH", "XY"}},
      {"two records and 3 bytes", first + second + third_head, 3, {"ABCDEFGH", "XY", "PQ"}},
      {"one byte alone: the rest of the buffer is zero", std::string("\x01", 1), 1, {}},
      {"314 bytes of a donator: its value is whole, so it counts",
       make_record("ZED", 5, 1).substr(0, 314),
       1,
       {"ZED"}},
  };
  for (const Case& c : cases) {
    for (size_t limit : {size_t(0), size_t(100), size_t(1)}) {
      Scan scan;
      run_scan(c.bytes, config_excluding({}), &scan, limit);
      EXPECT_EQ(scan.result.record_count, c.records) << c.what << " reads of " << limit;
      EXPECT_EQ(scan.records, numbers_up_to(c.records)) << c.what << " reads of " << limit;
      EXPECT_EQ(scan.names, c.names) << c.what << " reads of " << limit;
      EXPECT_EQ(scan.result.donor_count, c.names.size()) << c.what;
      EXPECT_FALSE(scan.result.read_failed) << c.what;
    }
  }
  // A short record after a longer name keeps the old name's bytes too.
  Scan scan;
  run_scan(first + std::string("\x05", 1), config_excluding({}), &scan);
  EXPECT_EQ(scan.names, std::vector<std::string>({"ABCDEFGH", "ABCDE"}));
}

TEST(ScanUsers, FilesOfManyBlocksAreReadWhole) {
  // The file is read in blocks that do not hold a whole number of records,
  // so some records span two blocks. Every record is a donator named by its
  // number; the short last one brings its length byte and one character and
  // keeps the rest of the record before it.
  const int records = 3000;
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 1; i <= records; i++) {
    std::string name = std::to_string(i);
    bytes += make_record(name, 5, i);
    expected.push_back(name);
  }
  bytes += std::string("\x03Z", 2);
  // Record 3000's name is "3000": the short record keeps its "00".
  expected.push_back("Z00");
  for (size_t limit : {size_t(0), size_t(100000), size_t(4096 + 7)}) {
    Scan scan;
    run_scan(bytes, config_excluding({}), &scan, limit);
    EXPECT_EQ(scan.result.record_count, records + 1) << "reads of " << limit;
    EXPECT_TRUE(scan.names == expected) << "reads of " << limit;
    EXPECT_FALSE(scan.result.read_failed);
  }
}

TEST(ScanUsers, ReadErrorEndsTheScanAndIsReported) {
  std::string bytes = make_record("ONE", 5, 1) + make_record("TWO", 5, 1);
  MemoryInputFile file(bytes);
  file.fail_at(USER_RECORD_SIZE + 10);
  file.limit_reads(USER_RECORD_SIZE + 10);
  Scan scan;
  scan.result = scan_users(&file, config_excluding({}), note_record, collect, &scan);
  EXPECT_TRUE(scan.result.read_failed);
  EXPECT_EQ(scan.names, std::vector<std::string>({"ONE"}));
  EXPECT_EQ(scan.records, numbers_up_to(1));
}

}  // namespace
