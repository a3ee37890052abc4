/*
 * Encodes the picture wholly in memory and opens the destination only after that, so a failed
 * encoding leaves an old file at the path untouched. A failed write is different: opening has
 * already emptied the old file, and what was written is removed. Both failures come back as one
 * message that names the path.
 */
#include "picture/picture_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/config_check.h"
#include "platform/format_text.h"

namespace {

// Writes |bytes| to |path| as a new file or over an old one. False, with
// the reason in |error|, when it cannot; then no part-written file is left.
bool write_file(const std::string& path, const std::string& bytes, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = format_text("cannot write the picture %s: %s", quoted_value(path.c_str()).c_str(),
                         strerror(errno));
    return false;
  }
  size_t wrote = std::fwrite(bytes.data(), 1, bytes.size(), file);
  // The reason is taken before fclose, which may change errno. A failed close counts as a failed
  // write, since buffered bytes may go out only then.
  int write_error = wrote == bytes.size() ? 0 : errno;
  if (std::fclose(file) != 0 && write_error == 0) write_error = errno;
  if (wrote != bytes.size() || write_error != 0) {
    *error = format_text("cannot write the picture %s: %s", quoted_value(path.c_str()).c_str(),
                         strerror(write_error != 0 ? write_error : EIO));
    std::remove(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool write_picture_file(const ScreenPicture& picture, const std::string& path, std::string* error) {
  std::string bytes;
  std::string encode_error;
  if (!encode_picture(picture, &bytes, &encode_error)) {
    *error = format_text("cannot make the picture %s: %s", quoted_value(path.c_str()).c_str(),
                         encode_error.c_str());
    return false;
  }
  return write_file(path, bytes, error);
}

std::string file_name_of(const char* path) {
  std::string name = path;
  // A path that ends in a slash, such as "out/", gives an empty name.
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return name;
}
