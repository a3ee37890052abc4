#include "scan/scan_users.h"

#include <cstring>
#include <memory>

namespace {

// Small enough to stay in the processor's cache between the read that fills
// it and the scan that looks at it. A whole number of pages, so that every
// read starts on a page of the file; a record that spans two blocks is put
// together in the record buffer.
constexpr size_t BLOCK_SIZE = 128 * 1024;

// Hands out the user file record by record while reading it in large
// blocks. A record that lies whole in the block is looked at where it lies;
// one that spans two reads, or a short last one, is put together in the
// record buffer, which keeps the previous record's bytes behind the new ones.
class RecordReader {
 public:
  explicit RecordReader(InputFile* file) : file_(file) { memset(&record_, 0, sizeof record_); }

  // The next record, with its byte count in |*size| (fewer than a record
  // only at the end of the file). Null at the end, with |*size| 0, or on a
  // read error, with |*size| -1. The record stays valid until the next call.
  const UserRecord* next(long* size) {
    if (end_ - start_ >= USER_RECORD_SIZE) return take_whole_record(size);
    // The block is about to be read over: keep the record handed out last,
    // so that a record made of fewer bytes keeps its tail.
    if (last_ != &record_) {
      memcpy(&record_, last_, sizeof record_);
      last_ = &record_;
    }
    size_t have = 0;
    while (have < USER_RECORD_SIZE) {
      if (start_ == end_) {
        if (at_end_) break;
        long got = file_->read(block_, sizeof block_);
        if (got < 0) {
          *size = -1;
          return nullptr;
        }
        if (got == 0) {
          at_end_ = true;
          break;
        }
        start_ = 0;
        end_ = static_cast<size_t>(got);
        if (have == 0 && end_ >= USER_RECORD_SIZE) return take_whole_record(size);
      }
      size_t take = end_ - start_;
      if (take > USER_RECORD_SIZE - have) take = USER_RECORD_SIZE - have;
      memcpy(record_.bytes + have, block_ + start_, take);
      start_ += take;
      have += take;
    }
    *size = static_cast<long>(have);
    return have == 0 ? nullptr : &record_;
  }

 private:
  const UserRecord* take_whole_record(long* size) {
    // UserRecord is bytes alone, so any run of USER_RECORD_SIZE bytes of the
    // block is one.
    last_ = reinterpret_cast<const UserRecord*>(block_ + start_);
    start_ += USER_RECORD_SIZE;
    *size = USER_RECORD_SIZE;
    return last_;
  }

  InputFile* file_;
  size_t start_ = 0;
  size_t end_ = 0;
  bool at_end_ = false;
  // The record handed out last: in the block, or the record buffer.
  const UserRecord* last_ = &record_;
  UserRecord record_;
  alignas(4096) unsigned char block_[BLOCK_SIZE];
};

}  // namespace

ScanResult scan_users(InputFile* user_file, const Config& config, RecordCallback on_record,
                      DonorCallback on_donor, void* context, ExcludedCallback on_excluded) {
  ScanResult result = {0, 0, false, false, 0, 0};
  // The block buffer is large, so it lives on the heap; it is made once.
  std::unique_ptr<RecordReader> reader(new RecordReader(user_file));
  char name[NAME_LENGTH_MAX + 1];
  for (;;) {
    long got;
    const UserRecord* record = reader->next(&got);
    if (got < 0) {
      result.read_failed = true;
      break;
    }
    if (got == 0) break;
    if (got != USER_RECORD_SIZE) result.short_record_bytes = got;
    result.record_count++;
    on_record(context, result.record_count);
    // Most users are no donators, and the donor test is the cheaper one;
    // neither test has an effect beyond its answer, so their order is free.
    const int32_t value = donor_value(*record);
    if (value <= 0) continue;
    if (is_excluded_user(*record, config.excluded)) {
      result.excluded_count++;
      if (on_excluded != nullptr) {
        extract_name(*record, name);
        on_excluded(context, name, exclude_key(*record), value);
      }
      continue;
    }
    extract_name(*record, name);
    result.donor_count++;
    if (!on_donor(context, name, value)) {
      result.stopped = true;
      break;
    }
  }
  return result;
}
