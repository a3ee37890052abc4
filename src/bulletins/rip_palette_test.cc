/*
 * Runs map_rip_colours over a table of whole colour schemes and compares every entry of the result
 * with the palette index expected there. One test walks the table; a row needs nothing from the
 * rows before it. The output starts as -1, so an entry the conversion never wrote shows as a
 * mismatch instead of passing for a 0. Input and output are both one entry longer than a scheme:
 * the spare input would be converted by a walk that ran on, and the spare output would show a
 * write past the end.
 */
#include "bulletins/rip_palette.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Input and expectation share positions: entry i of rip_colour is what entry i of colour_code
// turns into. An attribute's own entry is 0 and the colour stands in the entry after it. The codes
// 0, 33 give 0, 6, since 33 is the fourth foreground and NORMAL_INDEX[3] is 6; the codes 1, 33
// give 0, 14 from BRIGHT_INDEX[3].
struct SchemeCase {
  // Shown with each failure of the row, so it has to say which rule the row proves.
  const char* shows;
  // One more entry than the scheme holds: the walk must never read or
  // write entry 30. The codes there are a bright attribute's foreground,
  // so a walk that ran past the end would convert it.
  std::array<int16_t, COLOUR_CODE_COUNT + 1> colour_code;
  // Zeros are compared like colours, so a row also proves which entries must stay unconverted.
  std::array<int16_t, COLOUR_CODE_COUNT> rip_colour;
};

// clang-format off
const SchemeCase SCHEME_CASES[] = {
  {"the standard scheme: backgrounds in 0 and 1, bright white in every odd entry",
   {40, 44,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,
              1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37, 37},
   { 0,  1,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,
              0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15}},
  {"attribute 0 with foreground 33 is 6, attribute 1 with it 14",
   {40, 44,  0, 33,  1, 33,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,
              1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37, 37},
   { 0,  1,  0,  6,  0, 14,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,
              0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15}},
  {"every foreground in its normal and bright form, red and blue swapped",
   {41, 46,  0, 30,  0, 31,  0, 32,  0, 34,  0, 35,  0, 36,  0, 37,
              1, 30,  1, 31,  1, 32,  1, 34,  1, 35,  1, 36,  1, 37, 37},
   { 4,  3,  0,  0,  0,  4,  0,  2,  0,  1,  0,  5,  0,  3,  0,  7,
              0,  8,  0, 12,  0, 10,  0,  9,  0, 13,  0, 11,  0, 15}},
  {"backgrounds stand alone wherever they are; 47 is 7, never bright",
   {40, 41, 42, 43, 44, 45, 46, 47, 40, 41, 42, 43, 44, 45, 46, 47,
             40, 41, 42, 43, 44, 45, 46, 47, 40, 41, 42, 43, 47, 47, 37},
   { 0,  4,  2,  6,  1,  5,  3,  7,  0,  4,  2,  6,  1,  5,  3,  7,
              0,  4,  2,  6,  1,  5,  3,  7,  0,  4,  2,  6,  7,  7}},
  {"no colour section: every attribute 0 pairs with a 0, which is no foreground",
   { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
              0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 37},
   { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
              0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}},
  {"codes 90-97 and 100-107 are not recognised",
   {100, 107, 1, 90,  0, 97,  1, 93,  1, 37,  1, 37,  1, 37,  1, 37,
              1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37, 37},
   { 0,  0,  0,  0,  0,  0,  0,  0,  0, 15,  0, 15,  0, 15,  0, 15,
              0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15}},
  {"a background where an attribute belongs lands in that even entry; "
   "the foreground after it stands alone",
   {40, 44, 42, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,
              1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37, 37},
   { 0,  1,  2,  0,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,
              0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15}},
  {"an attribute line missing: later pairs land one entry early, and the "
   "attribute left in entry 29 is walked alone",
   {40, 44, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1,
             37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37},
   { 0,  1,  0,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0,
             15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0}},
  {"attributes 5 and 7 stand alone, and so do their foregrounds",
   {40, 44,  5, 37,  7, 33,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,
              1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37, 37},
   { 0,  1,  0,  0,  0,  0,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,
              0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15}},
  {"an attribute in entry 0 takes entry 1's background as its foreground: both stay 0",
   { 1, 44,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,
              1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37, 37},
   { 0,  0,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,
              0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15}},
  {"an attribute in entry 1 takes entry 2's attribute: entries 1 and 3 stay 0",
   {42,  0,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,
              1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37, 37},
   { 2,  0,  0,  0,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,
              0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15}},
  {"after an attribute, 38, 29 or a background is no foreground; "
   "39 and 48 are no background",
   {39, 48,  1, 38,  0, 29,  1, 47,  1, 37,  1, 37,  1, 37,  1, 37,
              1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37,  1, 37, 37},
   { 0,  0,  0,  0,  0,  0,  0,  0,  0, 15,  0, 15,  0, 15,  0, 15,
              0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15,  0, 15}},
};
// clang-format on

TEST(MapRipColours, ConvertsByValueIntoTheEntryTheValueCameFrom) {
  for (const SchemeCase& scheme : SCHEME_CASES) {
    SCOPED_TRACE(scheme.shows);
    // Entry 30 is a guard: it must come back as it went in.
    std::array<int16_t, COLOUR_CODE_COUNT + 1> rip_colour;
    // No palette index is negative, so -1 cannot be mistaken for a result, not even for the 0 of
    // an unconverted entry.
    rip_colour.fill(-1);
    // Only pointers are passed, so the bound of the walk comes from COLOUR_CODE_COUNT and not from
    // these longer arrays. In the row with an attribute line missing, entry 29 holds attribute 1
    // and entry 30 holds 37: a walk that did not stop at 29 would put 15 in entry 30.
    map_rip_colours(scheme.colour_code.data(), rip_colour.data());
    for (int i = 0; i < COLOUR_CODE_COUNT; i++) {
      // EXPECT rather than ASSERT: the loop goes on after a mismatch, so a shifted conversion
      // shows all its wrong entries at once.
      EXPECT_EQ(rip_colour[i], scheme.rip_colour[i]) << "entry " << i;
    }
    EXPECT_EQ(rip_colour[COLOUR_CODE_COUNT], -1) << "written past the scheme";
  }
}

}  // namespace
