#include "replace/placement.h"

#include <cerrno>

PlacementChoice choose_placement(const EntryFacts& facts, bool is_input) {
  PlacementChoice choice;
  switch (facts.kind) {
    case EntryFacts::NONE:
      choice.way = PlacementChoice::NEW_FILE;
      return choice;
    case EntryFacts::DIRECTORY:
      choice.error = EISDIR;
      return choice;
    case EntryFacts::LINK:
      // The walk follows the links it may; one left is not ours to follow.
      choice.error = ELOOP;
      return choice;
    default:
      break;
  }
  if (is_input) {
    // The user file or the configuration: never overwritten.
    choice.error = EEXIST;
    return choice;
  }
  if (facts.kind != EntryFacts::REGULAR) {
    choice.way = PlacementChoice::WRITE_DIRECTLY;
    // A device or a pipe cannot be replaced.
    return choice;
  }
  if (facts.link_count > 1) {
    choice.way = PlacementChoice::REWRITE_IN_PLACE;
    // Its other names must go on naming the bulletin.
    return choice;
  }
  if (facts.name_is_fixed) {
    choice.way = PlacementChoice::REWRITE_IN_PLACE;
    // A mount point, or a name this user may not rename over.
    return choice;
  }
  choice.way = PlacementChoice::REPLACE_WHOLE;
  return choice;
}

bool rewrite_in_place_instead(int error) {
  return error == EACCES || error == EPERM || error == ENOTSUP || error == EROFS;
}
