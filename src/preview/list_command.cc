/*
 * Builds the text or JSON report of what a run would list and write. The board's scan calls back
 * for record numbers, listed donors and excluded donors, and the callbacks add finished entries to
 * two strings in one shared Listing, because records come mixed while the report shows the two
 * groups apart. In the text form the listed names also feed bulletins made in memory, which are
 * afterwards compared with the files on disk. Nothing is added to the report until the scan has
 * succeeded, so a failure leaves it as it was.
 */
#include "preview/list_command.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/diagnostics.h"
#include "config/value_text.h"
#include "platform/cp437.h"
#include "platform/format_text.h"
#include "platform/path_probe.h"
#include "preview/preview_command.h"
#include "replace/bulletin_output.h"

namespace {

// The context of all three scan callbacks. The donor callbacks are given no record number, so they
// take the one last noted in record_number, which must be set before they are called. The pointer
// in making is borrowed, and null in the JSON form.
struct Listing {
  bool json = false;
  int64_t record_number = 0;
  std::string listed;
  std::string left_out;
  BulletinMaking* making = nullptr;
};

void note_record_number(void* context, int64_t record_number) {
  static_cast<Listing*>(context)->record_number = record_number;
}

// The name's CP437 bytes in hexadecimal, two digits to a byte.
void append_hex(const char* name, std::string* out) {
  static const char DIGITS[] = "0123456789ABCDEF";
  for (const char* at = name; *at != '\0'; at++) {
    // Where char is signed, a byte from 0x80 up would be negative and index outside DIGITS. As
    // unsigned, 0x82 gives the digits 8 and 2.
    unsigned char byte = static_cast<unsigned char>(*at);
    *out += DIGITS[byte >> 4];
    *out += DIGITS[byte & 0x0F];
  }
}

// One donator as a JSON object, after a comma when it is not the first.
void append_json_donator(int64_t record, const char* name, int32_t value, const int16_t* key,
                         std::string* out) {
  *out += out->empty() ? "\n    " : ",\n    ";
  // Holds only the fixed words and numbers: 11 characters, a number of up to 20 and 10 more make
  // 41 at the longest. The name has no such bound and is added to the string directly.
  char number[80];
  snprintf(number, sizeof number, "{\"record\": %" PRId64 ", \"name\": ", record);
  *out += number;
  *out += json_string(cp437_text_to_utf8(name));
  *out += ", \"cp437\": \"";
  append_hex(name, out);
  snprintf(number, sizeof number, "\", \"donation\": %" PRId32, value);
  *out += number;
  // Only excluded donators bring a key; for a listed one the pointer is null and the field is left
  // out.
  if (key != nullptr) {
    snprintf(number, sizeof number, ", \"key\": %d", *key);
    *out += number;
  }
  *out += '}';
}

bool list_donor(void* context, const char* name, int32_t value) {
  Listing* listing = static_cast<Listing*>(context);
  // Feeds the bulletins in memory in the order of the scan. Excluded donators are not added, so
  // the forecast compares the same names as the list shows.
  if (listing->making != nullptr) listing->making->add_name(name);
  if (listing->json) {
    append_json_donator(listing->record_number, name, value, nullptr, &listing->listed);
    return true;
  }
  // The widths match the report's heading and are minimums, so a longer number widens its row and
  // is not cut. Record 5 with 2147483647 gives nine blanks, 5, a blank and the ten digits.
  char columns[64];
  snprintf(columns, sizeof columns, "%10" PRId64 " %10" PRId32 "  ", listing->record_number, value);
  listing->listed += columns;
  listing->listed += cp437_text_to_utf8(name);
  listing->listed += '\n';
  return true;
}

void list_excluded(void* context, const char* name, int16_t exclude_key, int32_t value) {
  Listing* listing = static_cast<Listing*>(context);
  if (listing->json) {
    append_json_donator(listing->record_number, name, value, &exclude_key, &listing->left_out);
    return;
  }
  char columns[64];
  snprintf(columns, sizeof columns, "%10" PRId64 " %6d %10" PRId32 "  ", listing->record_number,
           exclude_key, value);
  listing->left_out += columns;
  listing->left_out += cp437_text_to_utf8(name);
  listing->left_out += '\n';
}

// What a run would do to the bulletin at |path|, whose new bytes are
// |bytes|: the words of the run's summary, as a forecast.
const char* forecast(FileSystem* file_system, const char* path, const std::string& bytes) {
  PathFacts kind = probe_path_kind(path);
  // A device or a pipe is written as the run goes, and never read here.
  if (kind.is_device || kind.is_pipe) return "would write to";
  // A different size already proves different contents, so the file need not be read. A negative
  // size proves nothing and goes on to the comparison.
  if (kind.is_regular && kind.size >= 0 && static_cast<uint64_t>(kind.size) != bytes.size()) {
    return "would replace";
  }
  errno = 0;
  std::unique_ptr<InputFile> old = file_system->open_input(path);
  // Only ENOENT means that there is no old file. After any other failure to open, the path counts
  // as taken, and the forecast is a replacement.
  if (!old) return errno == ENOENT ? "would create" : "would replace";
  return input_holds_bytes(old.get(), bytes.data(), bytes.size()) ? "unchanged" : "would replace";
}

// The names an ASCII bulletin lists, two to a row between the frame's
// rules, each centred in its field: "   |_|_NAME_|_|_NAME_|_|" (with the
// box's bytes). Empty when |bytes| holds no row of that form.
std::vector<std::string> ascii_bulletin_names(const std::string& bytes) {
  static const std::string LEFT = "   \xB3 \xB3 ", MIDDLE = " \xB3 \xB3 ", RIGHT = " \xB3 \xB3";
  constexpr size_t FIELD = 30;
  // The 7, 5 and 4 are the lengths of LEFT, MIDDLE and RIGHT, so a row has 76 bytes and its second
  // field starts at 42. A change to one of these strings must be made here too.
  constexpr size_t ROW = 7 + FIELD + 5 + FIELD + 4;
  std::vector<std::string> names;
  auto trimmed = [](std::string field) {
    size_t first = field.find_first_not_of(' ');
    // A blank field must stop here, as substr() throws when it is given npos as its start.
    if (first == std::string::npos) return std::string();
    return field.substr(first, field.find_last_not_of(' ') - first + 1);
  };
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find("\r\n", at);
    // A last row without CR LF runs to the end of the bytes; at then lies beyond them and ends the
    // loop.
    if (end == std::string::npos) end = bytes.size();
    std::string row = bytes.substr(at, end - at);
    at = end + 2;
    // The length is tested first, which keeps the fixed positions of the later comparisons inside
    // the row. Titles and rules of another shape are passed over here.
    if (row.size() != ROW || row.compare(0, LEFT.size(), LEFT) != 0 ||
        row.compare(7 + FIELD, MIDDLE.size(), MIDDLE) != 0 ||
        row.compare(ROW - RIGHT.size(), RIGHT.size(), RIGHT) != 0) {
      continue;
    }
    for (size_t start : {size_t{7}, 7 + FIELD + MIDDLE.size()}) {
      std::string name = trimmed(row.substr(start, FIELD));
      // A blank field, such as the second one after an odd number of names, is no name.
      if (!name.empty()) names.push_back(name);
    }
  }
  return names;
}

// Who comes and goes between the old ASCII bulletin at |path| and its new
// |bytes|: ": +1: LOU; -1: ANN; 2 -> 2 listed", or ": the same 2 names";
// empty when the old one is no bulletin of this form, or cannot be read.
std::string names_that_change(FileSystem* file_system, const char* path, const std::string& bytes) {
  errno = 0;
  std::unique_ptr<InputFile> old = file_system->open_input(path);
  if (!old) return std::string();
  std::string old_bytes;
  // A bulletin of a million names is some 40 MB; anything larger is none.
  BlockReading end =
      read_in_blocks(old.get(), 64u << 20, [&old_bytes](const char* data, size_t size) {
        old_bytes.append(data, size);
        return true;
      });
  if (end == BlockReading::TOO_LARGE) return std::string();
  std::vector<std::string> before = ascii_bulletin_names(old_bytes);
  std::vector<std::string> after = ascii_bulletin_names(bytes);
  // Without this, every name of the new bulletin would be told as coming when the old file has
  // another form.
  if (before.empty()) return std::string();
  std::map<std::string, long> count;
  // Counts each name up for the new bulletin and down for the old, so that duplicates are matched
  // one by one. Old ANN, BOB and new BOB, LOU leave ANN at -1, BOB at 0 and LOU at +1: ": +1: LOU;
  // -1: ANN; 2 -> 2 listed". The map gives the names in byte order, not bulletin order.
  for (const std::string& name : after) count[name]++;
  for (const std::string& name : before) count[name]--;
  std::string came, went;
  long coming = 0, going = 0;
  for (const auto& [name, change] : count) {
    for (long i = 0; i < change; i++, coming++) {
      came += (came.empty() ? "" : ", ") + cp437_text_to_utf8(name.c_str());
    }
    for (long i = 0; i < -change; i++, going++) {
      went += (went.empty() ? "" : ", ") + cp437_text_to_utf8(name.c_str());
    }
  }
  // Order is not compared, so a bulletin that only has its names rearranged ends here as well.
  if (coming == 0 && going == 0) return format_text(": the same %zu names", after.size());
  std::string text = ":";
  if (coming > 0) text += format_text(" +%ld: %s;", coming, came.c_str());
  if (going > 0) text += format_text(" -%ld: %s;", going, went.c_str());
  return text + format_text(" %zu -> %zu listed", before.size(), after.size());
}

}  // namespace

std::string json_string(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    // As a signed char, a UTF-8 byte such as 0xC3 would be negative and be escaped as a control
    // character.
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\u%04X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

int run_list(const char* config_path, FileSystem* file_system, std::string* report,
             Messages* messages, const ListRequest& request) {
  OpenedBoard board(file_system, messages, BoardUse::LOOK);
  if (!open_board_to_look(config_path, &board)) return 1;
  Listing listing;
  listing.json = request.json;
  // The bulletins a run would write, made as the list goes, to be compared
  // with those on disk.
  const bool all[BULLETIN_FORMS] = {true, true, true};
  std::unique_ptr<MemoryBulletins> bulletins = std::make_unique<MemoryBulletins>();
  // Declared after the bulletins it is given a pointer to, and so destroyed before them.
  std::unique_ptr<BulletinMaking> making;
  if (!request.json) {
    making = std::make_unique<BulletinMaking>(board.config(), all, bulletins.get());
    listing.making = making.get();
  }
  ScanResult scan;
  if (!board.scan(note_record_number, list_donor, list_excluded, &listing, &scan)) return 1;
  // A refusal does not end the listing: it changes the status and, in the text form, takes the
  // place of the bulletins' forecast.
  int status = board.run_would_refuse(request.forced) ? 1 : 0;
  if (request.json) {
    *report += "{\n  \"listed\": [" + listing.listed + (listing.listed.empty() ? "" : "\n  ") +
               "],\n  \"excluded\": [" + listing.left_out +
               (listing.left_out.empty() ? "" : "\n  ") + "],\n";
    *report += format_text("  \"totals\": {\"read\": %" PRId64 ", \"listed\": %" PRIu32
                           ", \"excluded\": %" PRId64 "},\n",
                           scan.record_count, scan.donor_count, scan.excluded_count);
    *report += format_text("  \"refused\": %s\n}\n", status != 0 ? "true" : "false");
    return status;
  }
  // Must follow the last name and come before the bytes are compared below, since it completes the
  // bulletins with the final count.
  making->finish(scan.donor_count);
  if (scan.donor_count == 0) {
    *report += "No donator would be listed.\n";
  } else {
    *report += "Listed, in bulletin order:\n    record   donation  name\n" + listing.listed;
  }
  if (scan.excluded_count == 0) {
    *report += "No donator is left out by an exclusion key.\n";
  } else {
    *report +=
        "Left out by an exclusion key:\n    record    key   donation  name\n" + listing.left_out;
  }
  const Config& config = board.config();
  const char* paths[BULLETIN_FORMS] = {config.ansi_path, config.ascii_path, config.rip_path};
  std::string changes;
  for (int form = 0; form < BULLETIN_FORMS; form++) {
    if (!bulletins->made[form]) continue;
    const char* what = forecast(file_system, paths[form], bulletins->bytes[form]);
    std::string names;
    // Names can be read back only from the ASCII form, and only a file about to be replaced has
    // old names to compare. The words are compared with strcmp(), as equal literals need not share
    // one address.
    if (form == static_cast<int>(BulletinForm::ASCII) && strcmp(what, "would replace") == 0) {
      names = names_that_change(file_system, paths[form], bulletins->bytes[form]);
    }
    changes += format_text("  %s %s%s\n", what, quoted_value(paths[form]).c_str(), names.c_str());
  }
  if (status != 0) {
    *report += "A run would refuse this board and change no bulletin.\n";
  } else if (!changes.empty()) {
    *report += "What a run would do to each bulletin:\n" + changes;
  }
  *report += scan_totals(scan) + "\n";
  return status;
}
