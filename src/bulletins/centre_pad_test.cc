#include "bulletins/centre_pad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/config.h"

namespace {

// A pad buffer must hold exactly |count| spaces and then zero bytes to its
// end: nothing of an earlier, longer run may remain behind the terminator.
void expect_run(const char* pad, int count) {
  for (int i = 0; i < PAD_BUFFER_SIZE; i++) {
    ASSERT_EQ(pad[i], i < count ? ' ' : '\0') << "byte " << i << " of a run of " << count;
  }
}

TEST(CentrePadTest, SplitsTheSurplusWithTheExtraSpaceOnTheRight) {
  struct Case {
    int16_t width;
    int16_t text_length;
    int left;
    int right;
  };
  const Case cases[] = {
      {65, 9, 28, 28}, {65, 10, 27, 28}, {65, 0, 32, 33}, {65, 65, 0, 0},
      {30, 3, 13, 14}, {30, 8, 11, 11},  {30, 0, 15, 15}, {30, 30, 0, 0},
      {65, 63, 1, 1},  {65, 64, 0, 1},   {30, 29, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << ", text " << c.text_length);
    // Each row follows the widest centring there is, so that spaces left over
    // from it would show.
    centre_pad(TEXT_FIELD_WIDTH, 0);
    centre_pad(c.width, c.text_length);
    expect_run(left_pad, c.left);
    expect_run(right_pad, c.right);
  }
}

TEST(CentrePadTest, FooterFillsTheFieldExactly) {
  struct Case {
    uint32_t donor_count;
    int label_length;
    int count_width;  // digits and the space after them
    int kept_label;   // columns of the label that are written
    int left;
    int right;
  };
  const Case cases[] = {
      {0, 0, 2, 0, 31, 32},
      {9, 14, 2, 14, 24, 25},
      {10, 14, 3, 14, 24, 24},
      {99, 14, 3, 14, 24, 24},
      {100, 14, 4, 14, 23, 24},
      {9999, 14, 5, 14, 23, 23},
      {10000, 14, 6, 14, 22, 23},
      {65535, 14, 6, 14, 22, 23},
      {65535, 59, 6, 59, 0, 0},
      {65536, 59, 6, 59, 0, 0},
      {100000, 59, 7, 58, 0, 0},
      {100000, 10, 7, 10, 24, 24},
      {4294967295u, 59, 11, 54, 0, 0},
  };
  const std::string full_label(FOOTER_LABEL_MAX, 'L');
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.donor_count << " donators, label of " << c.label_length);
    EXPECT_EQ(count_width(c.donor_count), c.count_width);
    char label[FOOTER_LABEL_MAX + 1];
    fit_footer_label(c.donor_count, full_label.substr(0, c.label_length).c_str(), label);
    EXPECT_EQ(std::string(label), full_label.substr(0, c.kept_label));
    centre_pad(TEXT_FIELD_WIDTH, static_cast<int16_t>(strlen(label) + count_width(c.donor_count)));
    expect_run(left_pad, c.left);
    expect_run(right_pad, c.right);
    EXPECT_EQ(c.left + c.count_width + c.kept_label + c.right, TEXT_FIELD_WIDTH);
  }
}

}  // namespace
