#include "scan/scan_users.h"

#include <cinttypes>
#include <cstring>
#include <memory>

namespace {

// Hands out the user file in records of up to USER_RECORD_SIZE bytes while
// reading it in large blocks.
class RecordReader {
 public:
  explicit RecordReader(InputFile* file) : file_(file) {}

  // Copies the next record's bytes to the start of |record|. Returns how many
  // (fewer than a record only at the end of the file), 0 at the end, or -1 on
  // a read error.
  long next(unsigned char* record) {
    size_t have = 0;
    while (have < USER_RECORD_SIZE) {
      if (start_ == end_) {
        if (at_end_) break;
        long got = file_->read(block_, sizeof block_);
        if (got < 0) return -1;
        if (got == 0) {
          at_end_ = true;
          break;
        }
        start_ = 0;
        end_ = static_cast<size_t>(got);
      }
      size_t take = end_ - start_;
      if (take > USER_RECORD_SIZE - have) take = USER_RECORD_SIZE - have;
      memcpy(record + have, block_ + start_, take);
      start_ += take;
      have += take;
    }
    return static_cast<long>(have);
  }

 private:
  InputFile* file_;
  size_t start_ = 0;
  size_t end_ = 0;
  bool at_end_ = false;
  unsigned char block_[256 * 1024 / USER_RECORD_SIZE * USER_RECORD_SIZE];
};

}  // namespace

void show_progress(Console* console, int64_t record_number, bool always) {
  if (!always && !console->progress_due()) return;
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

  ScanResult result = {0, 0, false};
  // The block buffer is large, so it lives on the heap; it is made once.
  std::unique_ptr<RecordReader> reader(new RecordReader(user_file));
  // The record is never cleared between reads: a short last record keeps
  // the tail of the one before it.
  UserRecord record;
  memset(&record, 0, sizeof record);
  int64_t shown = 0;
  char name[NAME_LENGTH_MAX + 1];
  for (;;) {
    long got = reader->next(record.bytes);
    if (got < 0) {
      result.read_failed = true;
      break;
    }
    if (got == 0) break;
    result.record_count++;
    if (console->progress_due()) {
      show_progress(console, result.record_count, true);
      shown = result.record_count;
    }
    if (is_excluded_user(record, config.excluded)) continue;
    if (!is_donor(record)) continue;
    extract_name(record, name);
    on_donor(context, name);
    result.donor_count++;
  }
  // However the updates were spaced, the last record's number is shown.
  if (shown != result.record_count) show_progress(console, result.record_count, true);
  return result;
}
