#include "bulletins/rip_bulletin.h"

#include "bulletins/rip_palette.h"
#include "config/config_values.h"
#include "config/none_text.h"

namespace {

// The opening of each name button's line, by slot: the button style (label
// colour, then face colour), the font and the button's corners. The literals
// differ only in the corners and must stay byte for byte as they are.
constexpr const char* NAME_BUTTON[NAMES_PER_PAGE] = {
    "!|1B000002007403%02X000F08%02X00000F07000000|Y00000100|1U1E28822O0000",
    "!|1B000002007403%02X000F08%02X00000F07000000|Y00000100|1U9628FU2O0000",
    "!|1B000002007403%02X000F08%02X00000F07000000|Y00000100|1U1E2O82340000",
    "!|1B000002007403%02X000F08%02X00000F07000000|Y00000100|1U962OFU340000",
    "!|1B000002007403%02X000F08%02X00000F07000000|Y00000100|1U1E34823K0000",
    "!|1B000002007403%02X000F08%02X00000F07000000|Y00000100|1U9634FU3K0000",
    "!|1B000002007403%02X000F08%02X00000F07000000|Y00000100|1U1E3K82400000",
    "!|1B000002007403%02X000F08%02X00000F07000000|Y00000100|1U963KFU400000",
    "!|1B000002007403%02X000F08%02X00000F07000000|Y00000100|1U1E40824G0000",
    "!|1B000002007403%02X000F08%02X00000F07000000|Y00000100|1U9640FU4G0000",
    "!|1B000002007403%02X000F08%02X00000F07000000|Y00000100|1U1E4G824W0000",
    "!|1B000002007403%02X000F08%02X00000F07000000|Y00000100|1U964GFU4W0000",
    "!|1B000002007403%02X000F08%02X00000F07000000|Y00000100|1U1E4W825C0000",
    "!|1B000002007403%02X000F08%02X00000F07000000|Y00000100|1U964WFU5C0000",
};

// True when |format| holds exactly two conversions, both "%02X". The name
// button literals are picked from a table, out of the compiler's printf
// checking, so this stands in for it.
constexpr bool has_two_colour_conversions(const char* format) {
  int colours = 0;
  for (int i = 0; format[i] != '\0'; i++) {
    if (format[i] != '%') continue;
    if (format[i + 1] != '0' || format[i + 2] != '2' || format[i + 3] != 'X') return false;
    colours++;
  }
  return colours == 2;
}

constexpr bool all_name_buttons_take_two_colours() {
  for (const char* format : NAME_BUTTON) {
    if (!has_two_colour_conversions(format)) return false;
  }
  return true;
}
static_assert(all_name_buttons_take_two_colours());

// A name holds at most 30 bytes; escaping can double each of them.
constexpr int NAME_BYTES_MAX = 30;
constexpr int ESCAPED_NAME_SIZE = 2 * NAME_BYTES_MAX + 1;

// Copies |name| into |escaped| (ESCAPED_NAME_SIZE bytes) with a backslash
// before every backslash, "|" and "!", which a RIPscrip terminal would
// otherwise read as an escape, a command or a new command line. Every other
// byte is kept. Bytes past the first 30 of |name| are dropped.
void escape_name(const char* name, char* escaped) {
  int used = 0;
  for (int i = 0; i < NAME_BYTES_MAX && name[i] != '\0'; i++) {
    char c = name[i];
    if (c == '\\' || c == '|' || c == '!') escaped[used++] = '\\';
    escaped[used++] = c;
  }
  escaped[used] = '\0';
}

}  // namespace

void RipBulletin::begin() {
  map_rip_colours(config_.colour_code, rip_colour_);
  if (!is_none_text(config_.header_text)) out_->print("%s", config_.header_text);

  // The heading literals must stay byte for byte as they are; they are kept
  // whole, one line of the file each, except the frame line, which takes
  // three writes: outer frame and title box, the two name boxes, the footer
  // box.
  // clang-format off
  // Margin, shadow and panel.
  out_->print("!|1K|*|w0010271610|W00|=00000001|S01%02X|B0008HR8O|S0100|B1414H888|S01%02X|B0K0OGO7S\n",
              rip_colour_[MARGIN_BACKGROUND], rip_colour_[FRAME_BACKGROUND]);
  out_->print("!|c%02X|L0U0W0U6O|L0U0WGE0W|c%02X|LGE0WGE6O|LGE6O0U6O|c%02X|L1414141S|L1414G414|c%02X|LG414G41S|LG41S141S",
              rip_colour_[OUTER_FRAME_TOP_LEFT_FOREGROUND],
              rip_colour_[OUTER_FRAME_RIGHT_BOTTOM_FOREGROUND],
              rip_colour_[TITLE_BOX_TOP_LEFT_FOREGROUND],
              rip_colour_[TITLE_BOX_RIGHT_BOTTOM_FOREGROUND]);
  out_->print("|c%02X|L1420145K|L14208C20|c%02X|L8C208C5K|L8C5K145K|c%02X|L8W208W5K|L8W20G420|c%02X|LG420G45K|LG45K8W5K",
              rip_colour_[LEFT_NAME_BOX_TOP_LEFT_FOREGROUND],
              rip_colour_[LEFT_NAME_BOX_RIGHT_BOTTOM_FOREGROUND],
              rip_colour_[RIGHT_NAME_BOX_TOP_LEFT_FOREGROUND],
              rip_colour_[RIGHT_NAME_BOX_RIGHT_BOTTOM_FOREGROUND]);
  out_->print("|c%02X|L145S146G|L145SG45S|c%02X|LG45SG46G|LG46G146G\n",
              rip_colour_[FOOTER_BOX_TOP_LEFT_FOREGROUND],
              rip_colour_[FOOTER_BOX_RIGHT_BOTTOM_FOREGROUND]);
  // Title button: its style and the font, then the button.
  out_->print("!|1B000002007403%02X000F08%02X00000F07000000|Y00000100\n",
              rip_colour_[TITLE_TEXT_FOREGROUND], rip_colour_[FRAME_BACKGROUND]);
  out_->print("!|1U1E1CFU1K0000<>%s<>\n", config_.title);
  // Wells around the command buttons: top and left edges, then right and
  // bottom edges, in the footer box's two edge colours the other way round.
  out_->print("!|c%02X|L0U6W0U7K|L0U6W506W|L6E6W6E7K|L6E6WAU6W|LC86WC87K|LC86WGE6W\n",
              rip_colour_[FOOTER_BOX_RIGHT_BOTTOM_FOREGROUND]);
  out_->print("!|c%02X|L506W507K|L0U7K507K|LAU6WAU7K|L6E7KAU7K|LGE6WGE7K|LC87KGE7K\n",
              rip_colour_[FOOTER_BOX_TOP_LEFT_FOREGROUND]);
  // Command-button style and the buttons Enter, Non-Stop and Stop.
  out_->print("!|1B00000200ZM03%02X000F08%02X00020E07000000|1U0X6Z4W7I1X20<><E>nter<>^M|1U6I6YAR7I2600<><N>on-Stop<>N|1UCB6YGC7I2B00<><S>top<>S\n",
              rip_colour_[TITLE_TEXT_FOREGROUND], rip_colour_[FRAME_BACKGROUND]);
  // clang-format on
  format_name_buttons();
}

void RipBulletin::format_name_buttons() {
  for (int16_t slot = 0; slot < NAMES_PER_PAGE; slot++) {
    int16_t label_colour =
        slot % 2 == 0 ? rip_colour_[LEFT_NAMES_FOREGROUND] : rip_colour_[RIGHT_NAMES_FOREGROUND];
    // The literal comes from the table, checked above for its two "%02X".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    name_button_[slot].format(NAME_BUTTON[slot], label_colour, rip_colour_[FRAME_BACKGROUND]);
#pragma GCC diagnostic pop
    name_button_[slot].format("<>%s<>\n", NAME_HOLE);
  }
}

void RipBulletin::add_name(const char* name) {
  char escaped[ESCAPED_NAME_SIZE];
  escape_name(name, escaped);
  name_button_[slot_].write(out_, "", escaped, "");

  slot_++;
  if (slot_ >= NAMES_PER_PAGE) {
    // The page is full: clear both name columns so the next name starts at
    // the top left.
    slot_ = 0;
    out_->print("\x10\n");
    out_->print("!|B1E28825C|B9628FU5C\n");
  }
}

void RipBulletin::finish(uint32_t donor_count) {
  // clang-format off
  out_->print("!|1B000002007403%02X000F08%02X00000F07000000|Y00000100|1U1E60FU680000<>%u %s<>\n",
              rip_colour_[FOOTER_TEXT_FOREGROUND], rip_colour_[FRAME_BACKGROUND], donor_count,
              config_.footer_label);
  // clang-format on
  if (!is_none_text(config_.trailer_text)) out_->print("%s", config_.trailer_text);
}
