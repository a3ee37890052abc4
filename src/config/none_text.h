// The word NONE in the configuration: the value it stands for is not
// wanted, and the run leaves out what the value would give.
#ifndef KELDARAN_CONFIG_NONE_TEXT_H_
#define KELDARAN_CONFIG_NONE_TEXT_H_

// True when a header or trailer text, less its final line feed if it has
// one, is the word NONE in any mix of upper- and lower-case letters. Such a
// text is not written.
bool is_none_text(const char* text);

// True when a bulletin path is exactly "NONE": that bulletin is not wanted.
// Any other spelling ("none", "NONE ") is a file name.
bool is_none_path(const char* path);

#endif  // KELDARAN_CONFIG_NONE_TEXT_H_
