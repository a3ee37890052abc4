#include "scan/scan_users.h"

#include <cinttypes>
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

void show_progress(Console* console, int64_t record_number) {
  console->place_cursor(19, 13);
  console->print("%" PRId64 " to find the best type of users!!!!", record_number);
}

ScanResult scan_users(InputFile* user_file, const Config& config, Console* console,
                      DonorCallback on_donor, void* context) {
  console->set_colour(14);
  console->place_cursor(1, 13);
  console->clear_to_end_of_row();
  console->place_cursor(1, 14);
  console->clear_to_end_of_row();
  console->place_cursor(5, 13);
  console->print("Checking User ");

  ScanResult result = {0, 0, false, false, 0, 0};
  // The block buffer is large, so it lives on the heap; it is made once.
  std::unique_ptr<RecordReader> reader(new RecordReader(user_file));
  int64_t shown = 0;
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
    if (console->progress_due()) {
      show_progress(console, result.record_count);
      shown = result.record_count;
    }
    // Most users are no donators, and the donor test is the cheaper one;
    // neither test has an effect beyond its answer, so their order is free.
    if (!is_donor(*record)) continue;
    if (is_excluded_user(*record, config.excluded)) {
      result.excluded_count++;
      continue;
    }
    extract_name(*record, name);
    result.donor_count++;
    if (!on_donor(context, name)) {
      result.stopped = true;
      break;
    }
  }
  // However the updates were spaced, the last record's number is shown.
  if (shown != result.record_count) show_progress(console, result.record_count);
  return result;
}
