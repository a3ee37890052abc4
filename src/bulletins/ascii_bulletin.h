// The plain form of the bulletin: 76-column rows of code page 437 box
// characters, no colour and no cursor movement.
#ifndef KELDARAN_BULLETINS_ASCII_BULLETIN_H_
#define KELDARAN_BULLETINS_ASCII_BULLETIN_H_

#include <cstdint>

#include "bulletins/bulletin_writer.h"
#include "bulletins/name_line.h"
#include "bulletins/text_stream.h"
#include "config/config.h"

class AsciiBulletin : public BulletinWriter {
 public:
  // |config| and |out| must stay live while this writer is in use.
  AsciiBulletin(const Config& config, TextStream* out) : config_(config), out_(out) {}

  void begin() override;
  void add_name(const char* name) override;
  void finish(uint32_t donor_count) override;

 private:
  // Formats the two halves of a name row once; add_name only puts a name in.
  void format_name_rows();

  const Config& config_;
  TextStream* out_;
  // 0: the next name opens a row in the left box. 1: the row holds a left
  // name and the next name completes it in the right box.
  int column_ = 0;
  NameLine left_half_;
  NameLine right_half_;
};

#endif  // KELDARAN_BULLETINS_ASCII_BULLETIN_H_
