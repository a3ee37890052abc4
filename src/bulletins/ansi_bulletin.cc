#include "bulletins/ansi_bulletin.h"

#include <cstring>

#include "bulletins/box_rules.h"
#include "bulletins/centre_pad.h"
#include "config/config_values.h"
#include "config/none_text.h"

// Every line below is one literal that must stay byte for byte as it is;
// box characters are single code page 437 bytes (┌ DA, ┐ BF, └ C0, ┘ D9,
// │ B3). The first line paints row 1 from column 1; every later line starts
// with cursor up and 79 columns forward, so that its first margin space
// lands in column 80 of the row above and the terminal's wrap takes the
// rest to the next row.
//
// The colours: "\033[%dm" takes the margin background; "\033[%d;%d;%dm"
// takes a pair's attribute and foreground, then the frame background last.
// Every number goes out as configured.

// The three numbers of a pair's "\033[%d;%d;%dm": the attribute and the
// foreground of the pair that paints |part|, then the frame background.
#define PAIR(part) colour[part##_ATTRIBUTE], colour[part##_FOREGROUND], colour[FRAME_BACKGROUND]

void AnsiBulletin::begin() {
  const int16_t* colour = config_.colour_code;
  if (!is_none_text(config_.header_text)) out_->print("%s", config_.header_text);
  centre_pad(TEXT_FIELD_WIDTH, static_cast<int16_t>(strlen(config_.title)));
  // clang-format off
  // H1: row 1 in the margin (79 spaces).
  out_->print("\033[%dm"
              "                                        "
              "                                       "
              "\033[40m\n",
              colour[MARGIN_BACKGROUND]);
  // H2: the outer frame's top, then the margin in columns 77-79.
  out_->print("\033[A\033[79C\033[%dm    \033[%d;%d;%dm\xDA" RULE_71
              "\033[%d;%d;%dm\xBF\033[%dm   \033[40m\n",
              colour[MARGIN_BACKGROUND], PAIR(OUTER_FRAME_TOP_LEFT), PAIR(OUTER_FRAME_RIGHT_BOTTOM),
              colour[MARGIN_BACKGROUND]);
  // H3: the title box's top.
  out_->print("\033[A\033[79C\033[%dm    \033[%d;%d;%dm\xB3  \033[%d;%d;%dm\xDA" RULE_65
              "\033[%d;%d;%dm\xBF  \033[%d;%d;%dm\xB3\033[2C\033[%dm \033[40m\n",
              colour[MARGIN_BACKGROUND], PAIR(OUTER_FRAME_TOP_LEFT), PAIR(TITLE_BOX_TOP_LEFT),
              PAIR(TITLE_BOX_RIGHT_BOTTOM), PAIR(OUTER_FRAME_RIGHT_BOTTOM),
              colour[MARGIN_BACKGROUND]);
  // H4: the title, centred in its 65 columns.
  out_->print("\033[A\033[79C\033[%dm    \033[%d;%d;%dm\xB3  \033[%d;%d;%dm\xB3\033[%d;%d;%dm%s%s%s"
              "\033[%d;%d;%dm\xB3  \033[%d;%d;%dm\xB3\033[2C\033[%dm \033[40m\n",
              colour[MARGIN_BACKGROUND], PAIR(OUTER_FRAME_TOP_LEFT), PAIR(TITLE_BOX_TOP_LEFT),
              PAIR(TITLE_TEXT), left_pad, config_.title, right_pad, PAIR(TITLE_BOX_RIGHT_BOTTOM),
              PAIR(OUTER_FRAME_RIGHT_BOTTOM), colour[MARGIN_BACKGROUND]);
  // H5: the title box's bottom.
  out_->print("\033[A\033[79C\033[%dm    \033[%d;%d;%dm\xB3  \033[%d;%d;%dm\xC0\033[%d;%d;%dm" RULE_65
              "\xD9  \033[%d;%d;%dm\xB3\033[2C\033[%dm \033[40m\n",
              colour[MARGIN_BACKGROUND], PAIR(OUTER_FRAME_TOP_LEFT), PAIR(TITLE_BOX_TOP_LEFT),
              PAIR(TITLE_BOX_RIGHT_BOTTOM), PAIR(OUTER_FRAME_RIGHT_BOTTOM),
              colour[MARGIN_BACKGROUND]);
  // H6: the tops of both name boxes.
  out_->print("\033[A\033[79C\033[%dm    \033[%d;%d;%dm\xB3 \033[%d;%d;%dm\xDA" RULE_32
              "\033[%d;%d;%dm\xBF \033[%d;%d;%dm\xDA" RULE_32
              "\033[%d;%d;%dm\xBF \033[%d;%d;%dm\xB3\033[2C\033[%dm \033[40m\n",
              colour[MARGIN_BACKGROUND], PAIR(OUTER_FRAME_TOP_LEFT), PAIR(LEFT_NAME_BOX_TOP_LEFT),
              PAIR(LEFT_NAME_BOX_RIGHT_BOTTOM), PAIR(RIGHT_NAME_BOX_TOP_LEFT),
              PAIR(RIGHT_NAME_BOX_RIGHT_BOTTOM), PAIR(OUTER_FRAME_RIGHT_BOTTOM),
              colour[MARGIN_BACKGROUND]);
  // clang-format on
  format_name_rows();
}

void AnsiBulletin::format_name_rows() {
  const int16_t* colour = config_.colour_code;
  // The name and its pads are the only fills that change from row to row;
  // add_name puts them in the hole.
  // clang-format off
  // N1: the left half of a name row; the row stays open for the right half.
  left_half_.format("\033[A\033[79C\033[%dm    \033[%d;%d;%dm\xB3 \033[%d;%d;%dm\xB3 \033[%d;%d;%dm%s%s%s ",
                    colour[MARGIN_BACKGROUND], PAIR(OUTER_FRAME_TOP_LEFT),
                    PAIR(LEFT_NAME_BOX_TOP_LEFT), PAIR(LEFT_NAMES), "", NAME_HOLE, "");
  // N2: the right half, which ends the row.
  right_half_.format("\033[%d;%d;%dm\xB3 \033[%d;%d;%dm\xB3 \033[%d;%d;%dm%s%s%s "
                     "\033[%d;%d;%dm\xB3 \033[%d;%d;%dm\xB3\033[2C\033[%dm \033[40m\n",
                     PAIR(LEFT_NAME_BOX_RIGHT_BOTTOM), PAIR(RIGHT_NAME_BOX_TOP_LEFT),
                     PAIR(RIGHT_NAMES), "", NAME_HOLE, "", PAIR(RIGHT_NAME_BOX_RIGHT_BOTTOM),
                     PAIR(OUTER_FRAME_RIGHT_BOTTOM), colour[MARGIN_BACKGROUND]);
  // clang-format on
}

void AnsiBulletin::add_name(const char* name) {
  centre_pad(NAME_FIELD_WIDTH, static_cast<int16_t>(strlen(name)));
  if (column_ == 0) {
    left_half_.write(out_, left_pad, name, right_pad);
    column_ = 1;
  } else {
    right_half_.write(out_, left_pad, name, right_pad);
    column_ = 0;
  }
}

void AnsiBulletin::finish(uint32_t donor_count) {
  const int16_t* colour = config_.colour_code;
  // Past 65,535 donators the count takes more digits than the field was
  // planned for; the label gives way so the footer still fills 65 columns.
  char label[FOOTER_LABEL_MAX + 1];
  fit_footer_label(donor_count, config_.footer_label, label);
  centre_pad(TEXT_FIELD_WIDTH, static_cast<int16_t>(strlen(label) + count_width(donor_count)));
  // clang-format off
  if (column_ == 1) {
    // F0: an empty right half for a last row with only a left name (32 spaces).
    out_->print("\033[%d;%d;%dm\xB3 \033[%d;%d;%dm\xB3"
                "                                "
                "\033[%d;%d;%dm\xB3 \033[%d;%d;%dm\xB3\033[2C\033[%dm \033[40m\n",
                PAIR(LEFT_NAME_BOX_RIGHT_BOTTOM), PAIR(RIGHT_NAME_BOX_TOP_LEFT),
                PAIR(RIGHT_NAME_BOX_RIGHT_BOTTOM), PAIR(OUTER_FRAME_RIGHT_BOTTOM),
                colour[MARGIN_BACKGROUND]);
    column_ = 0;
  }
  // F1: the bottoms of both name boxes.
  out_->print("\033[A\033[79C\033[%dm    \033[%d;%d;%dm\xB3 \033[%d;%d;%dm\xC0\033[%d;%d;%dm" RULE_32
              "\xD9 \033[%d;%d;%dm\xC0\033[%d;%d;%dm" RULE_32
              "\xD9 \033[%d;%d;%dm\xB3\033[2C\033[%dm \033[40m\n",
              colour[MARGIN_BACKGROUND], PAIR(OUTER_FRAME_TOP_LEFT), PAIR(LEFT_NAME_BOX_TOP_LEFT),
              PAIR(LEFT_NAME_BOX_RIGHT_BOTTOM), PAIR(RIGHT_NAME_BOX_TOP_LEFT),
              PAIR(RIGHT_NAME_BOX_RIGHT_BOTTOM), PAIR(OUTER_FRAME_RIGHT_BOTTOM),
              colour[MARGIN_BACKGROUND]);
  // F2: the footer box's top.
  out_->print("\033[A\033[79C\033[%dm    \033[%d;%d;%dm\xB3  \033[%d;%d;%dm\xDA" RULE_65
              "\033[%d;%d;%dm\xBF  \033[%d;%d;%dm\xB3\033[2C\033[%dm \033[40m\n",
              colour[MARGIN_BACKGROUND], PAIR(OUTER_FRAME_TOP_LEFT), PAIR(FOOTER_BOX_TOP_LEFT),
              PAIR(FOOTER_BOX_RIGHT_BOTTOM), PAIR(OUTER_FRAME_RIGHT_BOTTOM),
              colour[MARGIN_BACKGROUND]);
  // F3: the donator count and the footer label, centred in 65 columns.
  out_->print("\033[A\033[79C\033[%dm    \033[%d;%d;%dm\xB3  \033[%d;%d;%dm\xB3\033[%d;%d;%dm%s%u %s%s"
              "\033[%d;%d;%dm\xB3  \033[%d;%d;%dm\xB3\033[2C\033[%dm \033[40m\n",
              colour[MARGIN_BACKGROUND], PAIR(OUTER_FRAME_TOP_LEFT), PAIR(FOOTER_BOX_TOP_LEFT),
              PAIR(FOOTER_TEXT), left_pad, donor_count, label, right_pad,
              PAIR(FOOTER_BOX_RIGHT_BOTTOM), PAIR(OUTER_FRAME_RIGHT_BOTTOM),
              colour[MARGIN_BACKGROUND]);
  // F4: the footer box's bottom.
  out_->print("\033[A\033[79C\033[%dm    \033[%d;%d;%dm\xB3  \033[%d;%d;%dm\xC0\033[%d;%d;%dm" RULE_65
              "\xD9  \033[%d;%d;%dm\xB3\033[2C\033[%dm \033[40m\n",
              colour[MARGIN_BACKGROUND], PAIR(OUTER_FRAME_TOP_LEFT), PAIR(FOOTER_BOX_TOP_LEFT),
              PAIR(FOOTER_BOX_RIGHT_BOTTOM), PAIR(OUTER_FRAME_RIGHT_BOTTOM),
              colour[MARGIN_BACKGROUND]);
  // F5: the outer frame's bottom.
  out_->print("\033[A\033[79C\033[%dm    \033[%d;%d;%dm\xC0\033[%d;%d;%dm" RULE_71
              "\xD9\033[2C\033[%dm \033[40m\n",
              colour[MARGIN_BACKGROUND], PAIR(OUTER_FRAME_TOP_LEFT), PAIR(OUTER_FRAME_RIGHT_BOTTOM),
              colour[MARGIN_BACKGROUND]);
  // F6: the margin in columns 1-9 and 79 (10 spaces); columns 10-78 are
  // passed over.
  out_->print("\033[A\033[79C\033[%dm          \033[69C \033[40m\n", colour[MARGIN_BACKGROUND]);
  // F7: a last row of margin (80 spaces).
  out_->print("\033[A\033[79C\033[%dm"
              "                                        "
              "                                        "
              "\033[40m\n",
              colour[MARGIN_BACKGROUND]);
  // F8: column 80 of the last row.
  out_->print("\033[A\033[79C\033[%dm \033[40m\n", colour[MARGIN_BACKGROUND]);
  // clang-format on
  // A trailer that is written resets the attributes after it; without one
  // the file ends with the last row.
  if (!is_none_text(config_.trailer_text)) out_->print("%s\033[0m", config_.trailer_text);
}

#undef PAIR
