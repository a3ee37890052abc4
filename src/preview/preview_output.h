// Where the drawings of --preview and --show go: standard output, a screen
// at a time through the sysop's pager when it is a terminal too short for
// them.
#ifndef KELDARAN_PREVIEW_PREVIEW_OUTPUT_H_
#define KELDARAN_PREVIEW_PREVIEW_OUTPUT_H_

#include <string>

#include "preview/picture_drawing.h"

// The drawing standard output takes now: in colour on a terminal that shows
// colours (not with NO_COLOR, nor a TERM of "dumb"), plain text in a pipe or
// a file; the terminal's width, when it says.
DrawingForm standard_output_drawing_form();

// The pager for a text wider or taller than the terminal: $PAGER when it is
// set, else "less -R" when less is installed ("less -R -S" on a terminal
// narrower than |columns_needed|, so that lines are not folded), else none
// (an empty text).
std::string pager_command(int terminal_columns, int columns_needed);

// Writes |text| to standard output; on a terminal with fewer rows than
// |text| has lines, through pager_command() when there is one.
void show_drawing(const std::string& text);

#endif  // KELDARAN_PREVIEW_PREVIEW_OUTPUT_H_
