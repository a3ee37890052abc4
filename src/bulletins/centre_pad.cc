/*
 * Computes the spaces that centre a text in its field; for the footer, fit_footer_label must cut
 * the label first, as centre_pad needs the final length, and the shared pads must be used before
 * the next centre_pad call replaces them.
 */
#include "bulletins/centre_pad.h"

#include <cstring>

#include "config/config.h"

char left_pad[PAD_BUFFER_SIZE];
char right_pad[PAD_BUFFER_SIZE];

void centre_pad(int16_t width, int16_t text_length) {
  memset(right_pad, 0, sizeof right_pad);
  memset(left_pad, 0, sizeof left_pad);
  int16_t surplus = static_cast<int16_t>(width - text_length);
  int16_t left_run = static_cast<int16_t>(surplus / 2);
  // Takes what the halving drops: width 65 and a text of 10 leave 55, split into 27 and 28.
  int16_t right_run = static_cast<int16_t>(surplus - left_run);
  // A caller outside the field's bounds gets no spaces rather than a write
  // past the buffers.
  if (right_run > 0 && right_run < PAD_BUFFER_SIZE) memset(right_pad, ' ', right_run);
  if (left_run > 0 && left_run < PAD_BUFFER_SIZE) memset(left_pad, ' ', left_run);
}

int count_width(uint32_t donor_count) {
  int digits = 1;
  while (donor_count >= 10) {
    donor_count /= 10;
    digits++;
  }
  return digits + 1;
}

void fit_footer_label(uint32_t donor_count, const char* footer_label, char* label) {
  // A count of ten digits takes 11 columns with its space, which leaves 54.
  size_t room = static_cast<size_t>(TEXT_FIELD_WIDTH - count_width(donor_count));
  if (room > FOOTER_LABEL_MAX) room = FOOTER_LABEL_MAX;
  size_t length = strnlen(footer_label, FOOTER_LABEL_MAX);
  if (length > room) length = room;
  memcpy(label, footer_label, length);
  label[length] = '\0';
}
