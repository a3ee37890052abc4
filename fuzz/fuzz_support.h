// What the fuzz targets share: a check that stops the run loudly, and the
// split of one input into its settings, a configuration file and a user
// file.
#ifndef KELDARAN_FUZZ_FUZZ_SUPPORT_H_
#define KELDARAN_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// A broken invariant is a finding: say which, and abort so that libFuzzer
// (or the corpus replayer) keeps the input that did it.
#define FUZZ_CHECK(condition)                                                           \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition); \
      abort();                                                                          \
    }                                                                                   \
  } while (0)

// One input cut into parts: |settings_size| bytes of settings for the
// target, then a two-byte little-endian length of the configuration file,
// then that file (cut short if the input is), then the user file.
struct SplitInput {
  std::string settings;
  std::string config;
  std::string users;
};

inline SplitInput split_input(const uint8_t* data, size_t size, size_t settings_size) {
  SplitInput split;
  const char* bytes = reinterpret_cast<const char*>(data);
  size_t used = settings_size < size ? settings_size : size;
  split.settings.assign(bytes, used);
  split.settings.resize(settings_size, '\0');
  size_t config_size = 0;
  if (size >= used + 2) {
    config_size = data[used] | static_cast<size_t>(data[used + 1]) << 8;
    used += 2;
  } else {
    used = size;
  }
  if (config_size > size - used) config_size = size - used;
  split.config.assign(bytes + used, config_size);
  used += config_size;
  split.users.assign(bytes + used, size - used);
  return split;
}

#endif  // KELDARAN_FUZZ_FUZZ_SUPPORT_H_
