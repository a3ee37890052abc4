/*
 * Numbers the pages that a page drawer hands back, writes those in the asked range to picture
 * files, and words the outcome. Blocks go from feed() to the drawer, which calls write_page() from
 * inside that call as pages end. Reports, written paths and the failure gather in Parts until
 * finish(), called once after the last block, turns them into text and messages.
 */
#include "picture/rip_pictures.h"

#include <utility>

#include "config/config_check.h"
#include "picture/picture_file.h"
#include "platform/format_text.h"

struct RipPictures::Parts {
  Parts(const char* path, const std::string& picture_stem, const PageRange& range)
      : rip_path(path),
        stem(picture_stem),
        pages(range),
        drawer([this](const ScreenPicture& page) { return write_page(page); }, &reports,
               range.last) {}

  bool write_page(const ScreenPicture& page) {
    // Counts skipped pages too, so the number is the page's place in the bulletin.
    size_t number = ++pages_drawn;
    // True keeps the drawer going, since later pages build on the screen this one leaves. The
    // range's end needs no test here: the drawer stops handing over pages after |range.last|.
    if (number < pages.first) return true;
    std::string path = format_text("%s-page%zu.%s", stem.c_str(), number, PICTURE_FILE_EXTENSION);
    if (!write_picture_file(page, path, &error)) {
      failed = true;
      return false;
    }
    written.push_back({number, path});
    return true;
  }

  // The line of what was drawn of |page_count| pages: how many, which are
  // pictured, where, and how to get the others.
  std::string summary(size_t page_count) const {
    std::string shown_path = visible_text(rip_path);
    std::string count = format_text("%s: %zu %s", shown_path.c_str(), page_count,
                                    page_count == 1 ? "page" : "pages");
    // Reached only without a failure, so nothing written means the range starts past the last
    // page.
    if (written.empty()) {
      return count + "; " + range_text(pages.first, pages.last) +
             (pages.first == pages.last ? " is" : " are") + " not in it, so no picture was drawn";
    }
    // Pages are written in order without gaps, so the two ends describe them all.
    size_t first = written.front().first, last = written.back().first;
    std::string names = visible_text(written.front().second.c_str());
    if (last > first) names += " to " + visible_text(written.back().second.c_str());
    std::string which = first == 1 && last == page_count
                            ? (page_count == 1 ? "its picture" : "pictures of them all")
                        : !pages.asked ? format_text("pictures of the first %zu only", last)
                                       : "pictures of " + range_text(first, last);
    std::string line = count + "; " + which + ", in the current directory: " + names;
    // Asked for 3 to 9 of 5 pages, this adds "pages 6 to 9 are not in it"; an open-ended range has
    // no such end to miss.
    if (pages.asked && pages.last != SIZE_MAX && pages.last > page_count) {
      line += "; " + range_text(page_count + 1, pages.last) +
              (page_count + 1 == pages.last ? " is" : " are") + " not in it";
    }
    if (last < page_count) {
      // Offers the next batch, cut at the last page: after 50 of 120 pages "51-100", after 50 of
      // 51 just "51".
      size_t next_last = last + RIP_PAGES_DRAWN < page_count ? last + RIP_PAGES_DRAWN : page_count;
      line += format_text(" (--pages=%s or --pages=all draws more)",
                          next_last > last + 1 ? format_text("%zu-%zu", last + 1, next_last).c_str()
                                               : format_text("%zu", next_last).c_str());
    }
    return line;
  }

  static std::string range_text(size_t first, size_t last) {
    if (last == SIZE_MAX) return format_text("from page %zu on", first);
    if (first == last) return format_text("page %zu", first);
    return format_text("pages %zu to %zu", first, last);
  }

  const char* rip_path;
  std::string stem;
  PageRange pages;
  std::vector<SceneReport> reports;
  size_t pages_drawn = 0;
  std::vector<std::pair<size_t, std::string>> written;  // page number, picture
  bool failed = false;
  std::string error;
  // Declared last because its constructor clears |reports|, which must already exist.
  RipPageDrawer drawer;
};

RipPictures::RipPictures(const char* rip_path, const std::string& stem, const PageRange& pages)
    : parts_(std::make_unique<Parts>(rip_path, stem, pages)) {}

// Defined here, where Parts is complete, as unique_ptr needs to delete it.
RipPictures::~RipPictures() = default;

bool RipPictures::feed(const char* data, size_t size) {
  return !parts_->failed && parts_->drawer.feed(data, size);
}

bool RipPictures::finish(bool complete, std::string* text, Messages* messages) {
  Parts& parts = *parts_;
  // Ends the page under way, which may call write_page() and set |failed|, so that is tested again
  // below.
  if (!parts.failed) parts.drawer.finish();
  std::string shown_path = visible_text(parts.rip_path);
  for (const SceneReport& report : parts.reports) {
    messages->add("%s:%d: %s", shown_path.c_str(), report.line, report.what.c_str());
  }
  for (const auto& [page, path] : parts.written) {
    *text += format_text("%s, page %zu: %s\n", shown_path.c_str(), page,
                         visible_text(path.c_str()).c_str());
  }
  if (parts.failed) {
    messages->add("%s", parts.error.c_str());
    return false;
  }
  if (!complete) return false;
  messages->add("%s", parts.summary(parts.drawer.pages_ended()).c_str());
  return !parts.written.empty();
}

bool draw_rip_pictures(const std::string& bytes, const char* rip_path, const std::string& stem,
                       const PageRange& pages, std::string* text, Messages* messages) {
  RipPictures pictures(rip_path, stem, pages);
  // The result can be ignored: finish() sees a failure through |failed|.
  pictures.feed(bytes.data(), bytes.size());
  return pictures.finish(true, text, messages);
}
