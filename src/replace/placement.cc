#include "replace/placement.h"

#include <cerrno>

PlacementChoice choose_placement(const EntryFacts& facts, bool is_input) {
  PlacementChoice choice;
  switch (facts.kind) {
    case EntryFacts::NONE:
      choice.way = PlacementChoice::NEW_FILE;
      return choice;
    case EntryFacts::DIRECTORY:
      choice.reason = "it is a directory";
      choice.error = EISDIR;
      return choice;
    case EntryFacts::LINK:
      // The walk follows the links it may; one left is not ours to follow.
      choice.reason = "it is a link";
      choice.error = ELOOP;
      return choice;
    default:
      break;
  }
  if (is_input) {
    choice.reason = "it is one of the run's input files";
    choice.error = EEXIST;
    return choice;
  }
  if (facts.kind != EntryFacts::REGULAR) {
    choice.way = PlacementChoice::WRITE_DIRECTLY;
    choice.reason = "it is a device or a pipe";
    return choice;
  }
  if (facts.link_count > 1) {
    choice.way = PlacementChoice::REWRITE_IN_PLACE;
    choice.reason = "it has other names";
    return choice;
  }
  if (facts.name_is_fixed) {
    choice.way = PlacementChoice::REWRITE_IN_PLACE;
    choice.reason = "its name cannot be renamed over";
    return choice;
  }
  choice.way = PlacementChoice::REPLACE_WHOLE;
  return choice;
}

bool rewrite_in_place_instead(int error) {
  return error == EACCES || error == EPERM || error == ENOTSUP || error == EROFS;
}
