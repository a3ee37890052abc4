#include "bulletins/name_line.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Writes a zero-terminated text; an empty one, as a pad often is, costs
// nothing.
void write_text(TextStream* out, const char* text) {
  if (*text != '\0') out->write(text, strlen(text));
}

}  // namespace

void NameLine::format(const char* format, ...) {
  char* start = text_ + size_;
  size_t room = SIZE - size_;
  va_list args;
  va_start(args, format);
  int length = vsnprintf(start, room, format, args);
  va_end(args);
  if (length < 0 || static_cast<size_t>(length) >= room) {
    throw std::logic_error("a bulletin's name line outgrows its buffer");
  }
  size_t size = static_cast<size_t>(length);
  char* hole = static_cast<char*>(memchr(start, NAME_HOLE[0], size));
  if (hole != nullptr) {
    size_t after = size - static_cast<size_t>(hole - start) - 1;
    if (hole_ != SIZE || memchr(hole + 1, NAME_HOLE[0], after) != nullptr) {
      throw std::logic_error("a bulletin's name line has two places for the name");
    }
    // The marking byte goes; the name takes its place when the line is written.
    memmove(hole, hole + 1, after);
    hole_ = static_cast<size_t>(hole - text_);
    size--;
  }
  size_ += size;
}

void NameLine::write(TextStream* out, const char* left_pad, const char* name,
                     const char* right_pad) const {
  if (hole_ == SIZE) throw std::logic_error("a bulletin's name line has no place for the name");
  out->write(text_, hole_);
  write_text(out, left_pad);
  write_text(out, name);
  write_text(out, right_pad);
  out->write(text_ + hole_, size_ - hole_);
}
