#include "bulletins/ascii_bulletin.h"

#include <cstring>

#include "bulletins/box_rules.h"
#include "bulletins/centre_pad.h"
#include "config/none_text.h"

// Every line below is one literal that must stay byte for byte as it is;
// box characters are single code page 437 bytes (┌ DA, ┐ BF, └ C0, ┘ D9,
// │ B3). Each row is 76 columns: three spaces, then the outer frame in
// columns 4 to 76. The stream stores each "\n" as CR LF.

void AsciiBulletin::begin() {
  if (!is_none_text(config_.header_text)) out_->print("%s", config_.header_text);
  centre_pad(TEXT_FIELD_WIDTH, static_cast<int16_t>(strlen(config_.title)));
  // clang-format off
  // H1: the outer frame's top.
  out_->print("   \xDA" RULE_71 "\xBF\n");
  // H2: the title box's top.
  out_->print("   \xB3  \xDA" RULE_65 "\xBF  \xB3\n");
  // H3: the title, centred in 65 columns.
  out_->print("   \xB3  \xB3%s%s%s\xB3  \xB3\n", left_pad, config_.title, right_pad);
  // H4: the title box's bottom.
  out_->print("   \xB3  \xC0" RULE_65 "\xD9  \xB3\n");
  // H5: the tops of both name boxes.
  out_->print("   \xB3 \xDA" RULE_32 "\xBF \xDA" RULE_32 "\xBF \xB3\n");
  // clang-format on
  format_name_rows();
}

void AsciiBulletin::format_name_rows() {
  // N1: the left half of a name row; the row stays open for the right half.
  left_half_.format("   \xB3 \xB3 %s%s%s \xB3", "", NAME_HOLE, "");
  // N2: the right half, which ends the row.
  right_half_.format(" \xB3 %s%s%s \xB3 \xB3\n", "", NAME_HOLE, "");
}

void AsciiBulletin::add_name(const char* name) {
  centre_pad(NAME_FIELD_WIDTH, static_cast<int16_t>(strlen(name)));
  if (column_ == 0) {
    left_half_.write(out_, left_pad, name, right_pad);
    column_ = 1;
  } else {
    right_half_.write(out_, left_pad, name, right_pad);
    column_ = 0;
  }
}

void AsciiBulletin::finish(uint32_t donor_count) {
  // Past 65,535 donators the count takes more digits than the field was
  // planned for; the label gives way so the footer still fills 65 columns.
  char label[FOOTER_LABEL_MAX + 1];
  fit_footer_label(donor_count, config_.footer_label, label);
  centre_pad(TEXT_FIELD_WIDTH, static_cast<int16_t>(strlen(label) + count_width(donor_count)));
  // clang-format off
  if (column_ == 1) {
    // F0: an empty right half for a last row with only a left name (32 spaces).
    out_->print(" \xB3                                \xB3 \xB3\n");
    column_ = 0;
  }
  // F1: the bottoms of both name boxes.
  out_->print("   \xB3 \xC0" RULE_32 "\xD9 \xC0" RULE_32 "\xD9 \xB3\n");
  // F2: the footer box's top.
  out_->print("   \xB3  \xDA" RULE_65 "\xBF  \xB3\n");
  // F3: the donator count and the footer label, centred in 65 columns.
  out_->print("   \xB3  \xB3%s%u %s%s\xB3  \xB3\n", left_pad, donor_count, label, right_pad);
  // F4: the footer box's bottom.
  out_->print("   \xB3  \xC0" RULE_65 "\xD9  \xB3\n");
  // F5: the outer frame's bottom.
  out_->print("   \xC0" RULE_71 "\xD9\n");
  // clang-format on
  if (!is_none_text(config_.trailer_text)) out_->print("%s", config_.trailer_text);
}
