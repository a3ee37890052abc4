// A bulletin file seen as text: every LF written becomes CR LF, whatever the
// platform, and output goes to its sink (the bulletin's file, or memory) in
// large blocks.
#ifndef KELDARAN_BULLETINS_TEXT_STREAM_H_
#define KELDARAN_BULLETINS_TEXT_STREAM_H_

#include <cstddef>
#include <cstring>

#include "platform/byte_sink.h"
#include "platform/printf_format.h"

class TextStream {
 public:
  // |sink| must stay live while this stream is in use.
  explicit TextStream(ByteSink* sink) : sink_(sink) {}
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  // One formatted write of a literal: the bytes vsnprintf makes of it.
  void print(const char* format, ...) PRINTF_FORMAT(2, 3);
  // Writes the |size| bytes at |text|.
  void write(const char* text, size_t size) {
    // Most writes are a piece of a line, with no LF, that fits: kept inline,
    // they cost a scan and a copy.
    if (size <= BUFFER_SIZE - used_ && memchr(text, '\n', size) == nullptr) {
      memcpy(buffer_ + used_, text, size);
      used_ += size;
      return;
    }
    write_lines(text, size);
  }
  // Writes what is buffered. False if this or any earlier write failed; once
  // a write has failed nothing more reaches the file.
  bool flush();
  // True once a write to the file has failed or a print could not be made.
  bool failed() const { return failed_; }

  // Large enough that writes are few (about 30 a megabyte), small enough to
  // stay in the processor's first-level cache; a run that writes little
  // touches little of it.
  static constexpr size_t BUFFER_SIZE = 32 * 1024;

 private:
  // write for text that holds an LF or reaches past the buffer's end.
  void write_lines(const char* text, size_t size);
  // Copies bytes that hold no LF, as they are.
  void append_raw(const char* data, size_t size);

  ByteSink* sink_;
  bool failed_ = false;
  size_t used_ = 0;
  char buffer_[BUFFER_SIZE];
};

#endif  // KELDARAN_BULLETINS_TEXT_STREAM_H_
