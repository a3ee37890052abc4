// The way a bulletin path is written, from what stands there.
#include "replace/placement.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// The defaults describe the plainest entry, a file with one name that may be renamed over, so each
// case spells out just the facts it turns on.
EntryFacts facts_of(EntryFacts::Kind kind, uint64_t links = 1, bool fixed = false) {
  EntryFacts facts;
  facts.kind = kind;
  facts.link_count = links;
  facts.name_is_fixed = fixed;
  // Any identity will do here, since choose_placement() does not read it.
  facts.identity = {7, 9};
  return facts;
}

// The input rows pin the order of the checks: "a linked input" has 3 links and still gets EEXIST,
// so testing the link count before |is_input| would turn that refusal into a rewrite in place.
TEST(PlacementTest, WayFollowsWhatStandsAtThePath) {
  const struct {
    const char* what;
    EntryFacts facts;
    bool is_input;
    PlacementChoice::Way way;
    int error;
  } cases[] = {
      {"nothing", facts_of(EntryFacts::NONE, 0), false, PlacementChoice::NEW_FILE, 0},
      {"one name", facts_of(EntryFacts::REGULAR), false, PlacementChoice::REPLACE_WHOLE, 0},
      {"hard-linked", facts_of(EntryFacts::REGULAR, 2), false, PlacementChoice::REWRITE_IN_PLACE,
       0},
      {"fixed name", facts_of(EntryFacts::REGULAR, 1, true), false,
       PlacementChoice::REWRITE_IN_PLACE, 0},
      {"device", facts_of(EntryFacts::DEVICE_OR_PIPE), false, PlacementChoice::WRITE_DIRECTLY, 0},
      {"socket", facts_of(EntryFacts::OTHER), false, PlacementChoice::WRITE_DIRECTLY, 0},
      {"directory", facts_of(EntryFacts::DIRECTORY), false, PlacementChoice::REFUSE, EISDIR},
      {"link left", facts_of(EntryFacts::LINK), false, PlacementChoice::REFUSE, ELOOP},
      {"the user file", facts_of(EntryFacts::REGULAR), true, PlacementChoice::REFUSE, EEXIST},
      {"a linked input", facts_of(EntryFacts::REGULAR, 3), true, PlacementChoice::REFUSE, EEXIST},
      {"an input device", facts_of(EntryFacts::DEVICE_OR_PIPE), true, PlacementChoice::REFUSE,
       EEXIST},
  };
  for (const auto& c : cases) {
    PlacementChoice choice = choose_placement(c.facts, c.is_input);
    EXPECT_EQ(choice.way, c.way) << c.what;
    // Checked for accepted ways too: they must leave the error at 0.
    EXPECT_EQ(choice.error, c.error) << c.what;
  }
}

TEST(PlacementTest, OnlyAnOldFileThatCannotBeMatchedFallsBackToARewrite) {
  for (int error : {EACCES, EPERM, ENOTSUP, EROFS}) EXPECT_TRUE(rewrite_in_place_instead(error));
  // These errors must fail the open; none of them may be taken as a reason to write over the old
  // file's bytes.
  for (int error : {ENOSPC, EIO, EEXIST, ENOENT}) EXPECT_FALSE(rewrite_in_place_instead(error));
}

}  // namespace
