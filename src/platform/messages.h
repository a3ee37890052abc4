// The lines the program adds for the sysop beside its console screen:
// warnings, the reason of a failure, the run's summary. They are gathered
// while the run goes and written when the console is done with: on a
// terminal after its last screen, once the console is reset; otherwise on
// standard error (main does that). The console's own bytes never change.
#ifndef KELDARAN_PLATFORM_MESSAGES_H_
#define KELDARAN_PLATFORM_MESSAGES_H_

#include <string>
#include <vector>

#include "platform/printf_format.h"

class Messages {
 public:
  // Adds one line: "keldaran: " and the formatted text, in UTF-8.
  void add(const char* format, ...) PRINTF_FORMAT(2, 3);
  // Adds |line| as it stands, without the program's name before it.
  void add_plain(const std::string& line) { lines_.push_back(line); }

  const std::vector<std::string>& lines() const { return lines_; }
  // Every line, each ended by a line feed.
  std::string text() const;

 private:
  std::vector<std::string> lines_;
};

#endif  // KELDARAN_PLATFORM_MESSAGES_H_
