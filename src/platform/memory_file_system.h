// A file system held in memory, for tests and fuzzers: files are byte
// strings by path, every open is logged, and opens or writes can be made to
// fail.
#ifndef KELDARAN_PLATFORM_MEMORY_FILE_SYSTEM_H_
#define KELDARAN_PLATFORM_MEMORY_FILE_SYSTEM_H_

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/memory_file.h"

class MemoryFileSystem : public FileSystem {
 public:
  // The files as they stand: inputs as given, bulletins once committed.
  std::map<std::string, std::string> files;
  // "read PATH" and "write PATH", in the order of the opens.
  std::vector<std::string> log;
  // Paths whose opens fail.
  std::set<std::string> refused;
  // Total bytes that writes may put into all outputs before they fail.
  size_t write_capacity = static_cast<size_t>(-1);

  std::unique_ptr<InputFile> open_input(const char* path) override {
    log.push_back(std::string("read ") + path);
    auto found = files.find(path);
    if (found == files.end() || refused.count(path)) return nullptr;
    return std::make_unique<MemoryInputFile>(found->second);
  }

  std::unique_ptr<OutputFile> create_output(const char* path) override {
    log.push_back(std::string("write ") + path);
    if (refused.count(path) || path[0] == '\0') return nullptr;
    return std::make_unique<Output>(this, path);
  }

  bool find_name_ignoring_case(const char* name, char* found, size_t size) override {
    for (const auto& file : files) {
      if (file.first.size() + 1 > size || !equal_ignoring_case(file.first, name)) continue;
      memcpy(found, file.first.c_str(), file.first.size() + 1);
      return true;
    }
    return false;
  }

  bool same_file(const char* a, const char* b) override {
    return strcmp(a, b) == 0 && files.count(a) > 0;
  }

 private:
  class Output : public OutputFile {
   public:
    Output(MemoryFileSystem* owner, std::string path) : owner_(owner), path_(std::move(path)) {}
    bool write(const char* data, size_t size) override {
      if (size > owner_->write_capacity) {
        owner_->write_capacity = 0;
        return false;
      }
      owner_->write_capacity -= size;
      bytes_.append(data, size);
      return true;
    }
    bool close() override { return true; }
    bool commit() override {
      owner_->files[path_] = bytes_;
      return true;
    }
    void discard() override {}

   private:
    MemoryFileSystem* owner_;
    std::string path_;
    std::string bytes_;
  };

  static bool equal_ignoring_case(const std::string& a, const char* b) {
    if (a.size() != strlen(b)) return false;
    for (size_t i = 0; i < a.size(); i++) {
      if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
        return false;
    }
    return true;
  }
};

#endif  // KELDARAN_PLATFORM_MEMORY_FILE_SYSTEM_H_
