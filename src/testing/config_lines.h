// The example board's 48 configuration values, one to a line, for the
// unit tests of the configuration's reader, checks and refusal.
#ifndef KELDARAN_TESTING_CONFIG_LINES_H_
#define KELDARAN_TESTING_CONFIG_LINES_H_

#include <string>
#include <vector>

// No comments: line N holds value N.
inline std::vector<std::string> clean_config_lines() {
  std::vector<std::string> lines = {"Friends Of The Board", "Callers Have Donated", "CALLERS.DAT",
                                    "DONORS.ANS",           "DONORS.ASC",           "DONORS.RIP"};
  lines.push_back("1");
  for (int i = 0; i < 9; i++) lines.push_back("255");
  for (const char* colour :
       {"40", "44", "1",  "36", "0",  "36", "1",  "33", "0",  "33", "1",  "32", "0",  "32", "1",
        "32", "0",  "32", "1",  "35", "0",  "35", "1",  "37", "1",  "33", "1",  "33", "1",  "37"}) {
    lines.push_back(colour);
  }
  lines.push_back("Our thanks to:");
  lines.push_back("none");
  return lines;
}

#endif  // KELDARAN_TESTING_CONFIG_LINES_H_
