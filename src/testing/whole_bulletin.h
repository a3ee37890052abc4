// Helpers shared by the writers' tests: a configuration holding given texts,
// and a whole bulletin written into memory through a writer's three calls.
#ifndef KELDARAN_TESTING_WHOLE_BULLETIN_H_
#define KELDARAN_TESTING_WHOLE_BULLETIN_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bulletins/text_stream.h"
#include "config/config.h"
#include "testing/memory_file.h"

// A configuration with these texts, every other value empty or 0.
inline Config config_with_texts(const std::string& title, const std::string& footer_label,
                                const std::string& header_text, const std::string& trailer_text) {
  Config config{};
  snprintf(config.title, sizeof config.title, "%s", title.c_str());
  snprintf(config.footer_label, sizeof config.footer_label, "%s", footer_label.c_str());
  snprintf(config.header_text, sizeof config.header_text, "%s", header_text.c_str());
  snprintf(config.trailer_text, sizeof config.trailer_text, "%s", trailer_text.c_str());
  return config;
}

// The whole file a run writes with |Writer|: begin, every name, finish with
// |donor_count|.
template <class Writer>
std::string write_whole_bulletin(const Config& config, const std::vector<std::string>& names,
                                 uint32_t donor_count) {
  MemoryOutputFile file;
  TextStream out(&file);
  Writer writer(config, &out);
  writer.begin();
  for (const std::string& name : names) writer.add_name(name.c_str());
  writer.finish(donor_count);
  out.flush();
  return file.bytes();
}

#endif  // KELDARAN_TESTING_WHOLE_BULLETIN_H_
