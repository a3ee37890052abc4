// The graphics form of the bulletin: a RIPscrip 1.54 scene with the names
// on buttons, 14 to a page.
#ifndef KELDARAN_BULLETINS_RIP_BULLETIN_H_
#define KELDARAN_BULLETINS_RIP_BULLETIN_H_

#include <cstdint>

#include "bulletins/bulletin_writer.h"
#include "bulletins/name_line.h"
#include "bulletins/text_stream.h"
#include "config/config.h"

// Names on a page: seven rows of two name buttons.
constexpr int16_t NAMES_PER_PAGE = 14;

class RipBulletin : public BulletinWriter {
 public:
  // |config| and |out| must stay live while this writer is in use.
  RipBulletin(const Config& config, TextStream* out) : config_(config), out_(out) {}

  void begin() override;
  void add_name(const char* name) override;
  void finish(uint32_t donor_count) override;

 private:
  // Formats each slot's name button line, whose colours are the same on
  // every page.
  void format_name_buttons();

  const Config& config_;
  TextStream* out_;
  // Palette indices of the colour scheme, filled by begin.
  int16_t rip_colour_[COLOUR_CODE_COUNT] = {};
  // Place of the next name on the page: even slots left, odd slots right,
  // row slot / 2 from the top.
  int16_t slot_ = 0;
  NameLine name_button_[NAMES_PER_PAGE];
};

#endif  // KELDARAN_BULLETINS_RIP_BULLETIN_H_
