// In-memory files for tests and fuzzers: an input over a byte string, and an
// output that keeps what is written and can be told to fail.
#ifndef KELDARAN_TESTING_MEMORY_FILE_H_
#define KELDARAN_TESTING_MEMORY_FILE_H_

#include <cstring>
#include <string>

#include "platform/file_system.h"
#include "replace/output_file.h"

class MemoryInputFile : public InputFile {
 public:
  explicit MemoryInputFile(std::string bytes) : bytes_(std::move(bytes)) {}
  long read(void* buffer, size_t size) override {
    if (fail_at_offset_ != std::string::npos && position_ >= fail_at_offset_) return -1;
    size_t left = bytes_.size() - position_;
    if (size > left) size = left;
    if (size > max_read_) size = max_read_;
    // The bytes before a failing offset are still read.
    if (fail_at_offset_ != std::string::npos && size > fail_at_offset_ - position_) {
      size = fail_at_offset_ - position_;
    }
    memcpy(buffer, bytes_.data() + position_, size);
    position_ += size;
    return static_cast<long>(size);
  }
  FileIdentity identity() const override { return identity_; }
  bool rewind() override {
    position_ = 0;
    return true;
  }
  // Reads at or past |offset| fail.
  void fail_at(size_t offset) { fail_at_offset_ = offset; }
  // Hands out at most |size| bytes per read, as a pipe might.
  void limit_reads(size_t size) { max_read_ = size; }
  void set_identity(const FileIdentity& identity) { identity_ = identity; }

 private:
  std::string bytes_;
  size_t position_ = 0;
  size_t fail_at_offset_ = std::string::npos;
  size_t max_read_ = static_cast<size_t>(-1);
  FileIdentity identity_;
};

class MemoryOutputFile : public OutputFile {
 public:
  bool write(const char* data, size_t size) override {
    if (bytes_.size() + size > capacity_) return false;
    bytes_.append(data, size);
    return true;
  }
  bool close() override { return true; }
  bool commit() override {
    committed_ = true;
    return true;
  }
  bool undo() override {
    committed_ = false;
    return true;
  }
  bool sync_directory() override { return true; }
  FileIdentity directory() const override { return FileIdentity(); }
  void settle() override {}
  void discard() override {}
  bool rewritten_in_place() const override { return false; }
  const std::string& bytes() const { return bytes_; }
  bool committed() const { return committed_; }
  // Writes that would take the file past |capacity| bytes fail, as on a full disk.
  void set_capacity(size_t capacity) { capacity_ = capacity; }

 private:
  std::string bytes_;
  size_t capacity_ = static_cast<size_t>(-1);
  bool committed_ = false;
};

#endif  // KELDARAN_TESTING_MEMORY_FILE_H_
