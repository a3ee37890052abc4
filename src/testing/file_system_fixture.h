// A test of the machine's own file system: a fresh directory under the
// system's temporary directory for each test, removed with everything in it
// afterwards (read-only files and attributes included), and helpers to
// write, read and list its files and to write a whole output. Shared by the
// platform-neutral and the Windows-only file system tests.
#ifndef KELDARAN_TESTING_FILE_SYSTEM_FIXTURE_H_
#define KELDARAN_TESTING_FILE_SYSTEM_FIXTURE_H_

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "replace/bulletin_output.h"

class FileSystemFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // A name of its own for each test process: several builds' tests may
    // run at once on one machine.
    directory_ = std::filesystem::temp_directory_path() /
                 (std::string("keldaran-fs-") + test->test_suite_name() + "-" + test->name() + "-" +
                  std::to_string(std::random_device()()));
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    file_system_ = make_file_system();
  }

  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(directory_, ignored)) {
#ifdef _WIN32
      SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(directory_, ignored);
  }

  std::string path(const char* name) const { return (directory_ / name).string(); }

  std::string read(const char* name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  void write(const char* name, const std::string& bytes) const {
    std::ofstream out(path(name), std::ios::binary);
    out << bytes;
  }

  // Every name in the directory, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // Writes |bytes| into a fresh output for |name| and closes it.
  std::unique_ptr<OutputFile> written_output(const char* name, const std::string& bytes) {
    std::unique_ptr<OutputFile> output =
        open_bulletin_output(file_system_.get(), path(name).c_str(), nullptr, 0);
    EXPECT_NE(output, nullptr);
    if (!output) return nullptr;
    EXPECT_TRUE(output->write(bytes.data(), bytes.size()));
    EXPECT_TRUE(output->close());
    return output;
  }

  // The identity of |name| as the file system gives it for an open input.
  FileIdentity identity_of(const char* name) {
    std::unique_ptr<InputFile> input = file_system_->open_input(path(name).c_str());
    EXPECT_NE(input, nullptr);
    return input ? input->identity() : FileIdentity();
  }

  std::filesystem::path directory_;
  std::unique_ptr<FileSystem> file_system_;
};

#endif  // KELDARAN_TESTING_FILE_SYSTEM_FIXTURE_H_
