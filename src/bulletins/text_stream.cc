#include "bulletins/text_stream.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "platform/file_system.h"

TextStream::TextStream(OutputFile* file) : file_(file) {}

void TextStream::print(const char* format, ...) {
  // Every literal with its fills fits here; a longer result (it cannot come
  // from the fixed literals and the limited config values) takes the heap.
  char small[2048];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    failed_ = true;
    return;
  }
  if (static_cast<size_t>(length) < sizeof small) {
    append(small, static_cast<size_t>(length));
    return;
  }
  std::unique_ptr<char[]> large(new char[static_cast<size_t>(length) + 1]);
  va_start(args, format);
  vsnprintf(large.get(), static_cast<size_t>(length) + 1, format, args);
  va_end(args);
  append(large.get(), static_cast<size_t>(length));
}

void TextStream::append(const char* text, size_t size) {
  for (size_t i = 0; i < size; i++) {
    // Room for a CR LF pair.
    if (used_ + 2 > BUFFER_SIZE) flush();
    if (text[i] == '\n') buffer_[used_++] = '\r';
    buffer_[used_++] = text[i];
  }
}

bool TextStream::flush() {
  if (used_ > 0 && !failed_) {
    if (!file_->write(buffer_, used_)) failed_ = true;
  }
  used_ = 0;
  return !failed_;
}
