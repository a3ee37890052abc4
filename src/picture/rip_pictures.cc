/*
 * Turns a RIP bulletin into numbered picture files and into lines that tell the user about them.
 * The scene drawer hands over one page at a time to a callback that encodes and writes it, and a
 * false return stops the drawing there. File names come from the bulletin's own name, while the
 * lines shown keep its full path.
 */
#include "picture/rip_pictures.h"

#include "config/config_check.h"
#include "picture/picture_file.h"
#include "platform/format_text.h"

bool write_rip_pictures(const std::string& rip_bytes, const std::string& out_prefix,
                        std::vector<std::string>* written, std::vector<SceneReport>* reports,
                        std::string* error) {
  written->clear();
  // Each page is written as soon as it ends, so that only one is held.
  return draw_rip_pages(
      rip_bytes,
      [&](const ScreenPicture& page) {
        // The count of pages already written gives the number, so the first page is 1.
        std::string path = format_text("%s-page%zu.%s", out_prefix.c_str(), written->size() + 1,
                                       PICTURE_FILE_EXTENSION);
        if (!write_picture_file(page, path, error)) return false;
        written->push_back(path);
        return true;
      },
      reports);
}

std::string picture_prefix(const char* rip_path) {
  std::string name = file_name_of(rip_path);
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
  // Reports and finished pages are passed on even after a failure; the failure's own message comes
  // last.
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
