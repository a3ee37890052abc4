#include "picture/rip_pictures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/config_check.h"
#include "picture/picture_file.h"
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

bool write_rip_pictures(const std::string& rip_bytes, const std::string& out_prefix,
                        std::vector<std::string>* written, std::vector<SceneReport>* reports,
                        std::string* error) {
  RipScene scene = draw_rip_scene(rip_bytes);
  *reports = scene.reports;
  written->clear();
  for (size_t page = 0; page < scene.pages.size(); page++) {
    std::string path =
        format_text("%s-page%zu.%s", out_prefix.c_str(), page + 1, PICTURE_FILE_EXTENSION);
    std::string bytes;
    std::string encode_error;
    if (!encode_picture(scene.pages[page], &bytes, &encode_error)) {
      *error = format_text("cannot make the picture %s: %s", quoted_value(path.c_str()).c_str(),
                           encode_error.c_str());
      return false;
    }
    if (!write_file(path, bytes, error)) return false;
    written->push_back(path);
  }
  return true;
}

std::string picture_prefix(const char* rip_path) {
  std::string name = rip_path;
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name.empty() ? "RIP" : name;
}

bool draw_rip_pictures(const std::string& bytes, const char* rip_path, std::string* text,
                       Messages* messages) {
  std::vector<std::string> written;
  std::vector<SceneReport> reports;
  std::string error;
  bool wrote = write_rip_pictures(bytes, picture_prefix(rip_path), &written, &reports, &error);
  std::string shown_path = visible_text(rip_path);
  for (const SceneReport& report : reports) {
    messages->add("%s:%d: %s", shown_path.c_str(), report.line, report.what.c_str());
  }
  for (size_t page = 0; page < written.size(); page++) {
    *text += format_text("%s, page %zu: %s\n", shown_path.c_str(), page + 1,
                         visible_text(written[page].c_str()).c_str());
  }
  if (!wrote) messages->add("%s", error.c_str());
  return wrote;
}
