#include "preview/list_command.h"

#include <cinttypes>

#include "board/board.h"
#include "board/diagnostics.h"
#include "platform/cp437.h"
#include "platform/format_text.h"

namespace {

struct Listing {
  int64_t record_number = 0;
  std::string listed;
  std::string left_out;
};

void note_record_number(void* context, int64_t record_number) {
  static_cast<Listing*>(context)->record_number = record_number;
}

bool list_donor(void* context, const char* name) {
  Listing* listing = static_cast<Listing*>(context);
  listing->listed += format_text("%10" PRId64 "  ", listing->record_number);
  listing->listed += cp437_text_to_utf8(name);
  listing->listed += '\n';
  return true;
}

void list_excluded(void* context, const char* name, int16_t exclude_key) {
  Listing* listing = static_cast<Listing*>(context);
  listing->left_out += format_text("%10" PRId64 " %6d  ", listing->record_number, exclude_key);
  listing->left_out += cp437_text_to_utf8(name);
  listing->left_out += '\n';
}

}  // namespace

int run_list(const char* config_path, FileSystem* file_system, std::string* report,
             Messages* messages) {
  OpenedBoard board(file_system, messages, BoardUse::LOOK);
  if (!open_board_to_look(config_path, &board)) return 1;
  Listing listing;
  ScanResult scan;
  if (!board.scan(note_record_number, list_donor, list_excluded, &listing, &scan)) return 1;
  if (scan.donor_count == 0) {
    *report += "No donator would be listed.\n";
  } else {
    *report += "Listed, in bulletin order:\n    record  name\n" + listing.listed;
  }
  if (scan.excluded_count == 0) {
    *report += "No donator is left out by an exclusion key.\n";
  } else {
    *report += "Left out by an exclusion key:\n    record    key  name\n" + listing.left_out;
  }
  *report += scan_totals(scan) + "\n";
  return 0;
}
