// Where a stream's bytes go: the one call a writer of text needs. A
// bulletin's output file is one (the run's, which then puts it in place);
// so is a piece of memory that only collects them (--preview).
#ifndef KELDARAN_PLATFORM_BYTE_SINK_H_
#define KELDARAN_PLATFORM_BYTE_SINK_H_

#include <cstddef>

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all |size| bytes at |data|. False on failure.
  virtual bool write(const char* data, size_t size) = 0;
};

#endif  // KELDARAN_PLATFORM_BYTE_SINK_H_
