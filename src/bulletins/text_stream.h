// A bulletin file seen as text: every LF written becomes CR LF, whatever the
// platform, and output goes to the file in large blocks.
#ifndef KELDARAN_BULLETINS_TEXT_STREAM_H_
#define KELDARAN_BULLETINS_TEXT_STREAM_H_

#include <cstddef>

class OutputFile;

class TextStream {
 public:
  // |file| must stay live while this stream is in use.
  explicit TextStream(OutputFile* file);
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  // One formatted write of a literal.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Writes what is buffered. False if this or any earlier write failed.
  bool flush();
  bool failed() const { return failed_; }

 private:
  void append(const char* text, size_t size);

  static constexpr size_t BUFFER_SIZE = 64 * 1024;
  OutputFile* file_;
  bool failed_ = false;
  size_t used_ = 0;
  char buffer_[BUFFER_SIZE];
};

#endif  // KELDARAN_BULLETINS_TEXT_STREAM_H_
