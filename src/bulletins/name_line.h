// A line of a bulletin in which only a name and its pads change from one
// donator to the next. A writer formats it once, in begin, from the line's
// whole literal with NAME_HOLE as the fill of the name; add_name then writes
// the bytes before the hole, the name with its pads, and the bytes after it.
#ifndef KELDARAN_BULLETINS_NAME_LINE_H_
#define KELDARAN_BULLETINS_NAME_LINE_H_

#include <cstddef>

#include "bulletins/text_stream.h"
#include "platform/printf_format.h"

// The fill that marks where the name goes: a byte that no literal and no
// number of a bulletin holds.
inline constexpr char NAME_HOLE[] = "\x01";

class NameLine {
 public:
  // Adds to the line the bytes vsnprintf makes of |format|. Of all the fills
  // of one line exactly one is NAME_HOLE. Throws std::logic_error when a
  // second hole comes or the line outgrows SIZE: a fault of the writer's
  // code, which the configuration cannot cause.
  void format(const char* format, ...) PRINTF_FORMAT(2, 3);
  // Writes the line to |out| with |left_pad|, |name| and |right_pad| in its
  // hole. Throws std::logic_error if the line was given no hole.
  void write(TextStream* out, const char* left_pad, const char* name, const char* right_pad) const;

  // Room for the longest name line: 15 colour numbers of up to six bytes
  // each ("-32768") and the bytes of its literal.
  static constexpr size_t SIZE = 256;

 private:
  char text_[SIZE];
  size_t size_ = 0;
  size_t hole_ = SIZE;  // where the name goes; SIZE until the hole is seen
};

#endif  // KELDARAN_BULLETINS_NAME_LINE_H_
