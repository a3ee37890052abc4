// Centring of a text in a field of fixed width, shared by the ANSI and ASCII
// bulletins: a run of spaces before the text and one after it fill the field.
#ifndef KELDARAN_BULLETINS_CENTRE_PAD_H_
#define KELDARAN_BULLETINS_CENTRE_PAD_H_

#include <cstdint>

constexpr int PAD_BUFFER_SIZE = 67;
constexpr int TEXT_FIELD_WIDTH = 65;
constexpr int NAME_FIELD_WIDTH = 30;

// The runs made by the latest centre_pad call, as zero-terminated strings of
// spaces. One pair for the whole run.
extern char left_pad[PAD_BUFFER_SIZE];
extern char right_pad[PAD_BUFFER_SIZE];

// Fills left_pad and right_pad so that left + |text_length| + right = |width|;
// of an odd surplus the right run gets the extra space. The caller keeps
// |text_length| within 0 and |width|.
void centre_pad(int16_t width, int16_t text_length);

// The columns the donator count and the space after it take in the footer:
// its decimal digits plus one.
int count_width(uint32_t donor_count);

// Copies into |label| (FOOTER_LABEL_MAX + 1 bytes) as much of |footer_label|
// as fits beside the count in the 65-column footer field. Up to 65,535
// donators that is the whole label.
void fit_footer_label(uint32_t donor_count, const char* footer_label, char* label);

#endif  // KELDARAN_BULLETINS_CENTRE_PAD_H_
