// The colour form of the bulletin: an 80-column block of ANSI escape
// sequences and code page 437 box characters in the configured colours.
#ifndef KELDARAN_BULLETINS_ANSI_BULLETIN_H_
#define KELDARAN_BULLETINS_ANSI_BULLETIN_H_

#include <cstdint>

#include "bulletins/bulletin_writer.h"
#include "bulletins/name_line.h"
#include "bulletins/text_stream.h"
#include "config/config.h"

class AnsiBulletin : public BulletinWriter {
 public:
  // |config| and |out| must stay live while this writer is in use.
  AnsiBulletin(const Config& config, TextStream* out) : config_(config), out_(out) {}

  void begin() override;
  void add_name(const char* name) override;
  void finish(uint32_t donor_count) override;

 private:
  // Formats the two halves of a name row, whose colours are the same for
  // every row.
  void format_name_rows();

  const Config& config_;
  TextStream* out_;
  // 0: the next name opens a row in the left box; 1: the open row holds a
  // left name and the next one goes into the right box.
  int column_ = 0;
  NameLine left_half_;
  NameLine right_half_;
};

#endif  // KELDARAN_BULLETINS_ANSI_BULLETIN_H_
