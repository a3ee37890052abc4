// The interface the three bulletin forms implement. The run calls begin once,
// right after the bulletin's file is opened; add_name once for each donator,
// in user-file order; finish once, after the last record.
#ifndef KELDARAN_BULLETINS_BULLETIN_WRITER_H_
#define KELDARAN_BULLETINS_BULLETIN_WRITER_H_

#include <cstdint>

class BulletinWriter {
 public:
  virtual ~BulletinWriter() = default;

  // Writes the header text (unless it is NONE) and the bulletin's heading.
  virtual void begin() = 0;
  // Writes one donator. |name| is a zero-terminated text of 0 to 30
  // code page 437 bytes, none of them a control byte.
  virtual void add_name(const char* name) = 0;
  // Writes the footer with |donor_count|, then the trailer text (unless NONE).
  virtual void finish(uint32_t donor_count) = 0;
};

#endif  // KELDARAN_BULLETINS_BULLETIN_WRITER_H_
