#include "bulletins/text_stream.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

void TextStream::print(const char* format, ...) {
  // Every line of the bulletins fits here, a header or trailer text too; a
  // longer one takes the heap.
  char small[1024];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    failed_ = true;
    return;
  }
  size_t size = static_cast<size_t>(length);
  if (size < sizeof small) {
    write(small, size);
    return;
  }
  std::unique_ptr<char[]> large(new char[size + 1]);
  va_start(args, format);
  vsnprintf(large.get(), size + 1, format, args);
  va_end(args);
  write(large.get(), size);
}

void TextStream::write_lines(const char* text, size_t size) {
  for (;;) {
    const char* newline = static_cast<const char*>(memchr(text, '\n', size));
    if (newline == nullptr) {
      append_raw(text, size);
      return;
    }
    size_t run = static_cast<size_t>(newline - text);
    append_raw(text, run);
    // A CR LF pair is never split between two writes of the file.
    if (BUFFER_SIZE - used_ < 2) flush();
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
    text += run + 1;
    size -= run + 1;
  }
}

void TextStream::append_raw(const char* data, size_t size) {
  while (size > BUFFER_SIZE - used_) {
    size_t room = BUFFER_SIZE - used_;
    memcpy(buffer_ + used_, data, room);
    used_ += room;
    data += room;
    size -= room;
    flush();
  }
  memcpy(buffer_ + used_, data, size);
  used_ += size;
}

bool TextStream::flush() {
  if (used_ > 0 && !failed_) {
    if (!sink_->write(buffer_, used_)) failed_ = true;
  }
  used_ = 0;
  return !failed_;
}
