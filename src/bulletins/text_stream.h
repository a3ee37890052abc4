// A bulletin file seen as text: every LF written becomes CR LF, whatever the
// platform, and output goes to the file in large blocks.
#ifndef KELDARAN_BULLETINS_TEXT_STREAM_H_
#define KELDARAN_BULLETINS_TEXT_STREAM_H_

#include <cstdarg>
#include <cstddef>
#include <memory>

#include "platform/printf_format.h"

class OutputFile;

class TextStream {
 public:
  // |file| must stay live while this stream is in use.
  explicit TextStream(OutputFile* file);
  ~TextStream();
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  // One formatted write of a literal. The bytes are those vsnprintf would
  // make. Positional arguments ("%1$d") and %n are not understood: they
  // mark the stream failed.
  void print(const char* format, ...) PRINTF_FORMAT(2, 3);
  // Writes what is buffered. False if this or any earlier write failed.
  bool flush();
  bool failed() const { return failed_; }

  // Large enough that writes are few (about 30 a megabyte), small enough to
  // stay in the processor's first-level cache; a run that writes little
  // touches little of it.
  static constexpr size_t BUFFER_SIZE = 32 * 1024;

 private:
  // Room for the digits and sign of any number, and for a CR LF pair.
  static constexpr size_t NUMBER_ROOM = 32;

  struct LiteralCache;
  struct CachedLiteral;

  // The literal at |format| taken apart, or null when it is not.
  const CachedLiteral* find_literal(const char* format);
  // Takes |format| apart into the cache. False, with nothing kept, when it
  // holds other conversions or the cache is full.
  bool take_apart(const char* format, CachedLiteral* literal);
  void print_pieces(const CachedLiteral& literal, va_list* args);
  // Reads |format| byte by byte, making each conversion as it comes.
  void interpret(const char* format, va_list* args);
  // Copies a literal into the buffer up to its end or its next "%", each LF
  // as CR LF. Returns where it stopped, with at least NUMBER_ROOM bytes free
  // in the buffer.
  const char* copy_literal(const char* text);
  // Copies |text| into the buffer, each LF as CR LF.
  void append(const char* text, size_t size);
  // Copies a "%s" value; a null goes the way snprintf shows it. False, with
  // the stream failed, if that fails.
  bool append_string(const char* value);
  // A number in decimal ('d', 'u') or hex ('x', 'X'), at least |width|
  // bytes, padded as the "-" and "0" flags say.
  void append_integer(unsigned long long magnitude, bool negative, char conversion, size_t width,
                      bool left, bool zero);
  // Copies bytes that hold no LF, as they are.
  void append_raw(const char* data, size_t size);
  void append_fill(char fill, size_t count);

  OutputFile* file_;
  std::unique_ptr<LiteralCache> cache_;
  bool failed_ = false;
  size_t used_ = 0;
  char buffer_[BUFFER_SIZE];
};

#endif  // KELDARAN_BULLETINS_TEXT_STREAM_H_
