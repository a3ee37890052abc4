// The sysop's manual (doc/KELDARAN.DOC) and the manual page (doc/keldaran.1)
// held against the program: the manual's own format, its complete example
// configuration, the bulletin and the logs it shows, its tables of numbers,
// NONE rules and exit statuses, and the example scripts of both documents,
// each run through the built program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/cp437.h"

namespace {

namespace fs = std::filesystem;

const std::string SOURCE_DIR = KELDARAN_SOURCE_DIR;
const std::string MANUAL_PATH = SOURCE_DIR + "/doc/KELDARAN.DOC";
const std::string MANUAL_UTF8_PATH = SOURCE_DIR + "/doc/KELDARAN.DOC.utf8";
const std::string MAN_PAGE_PATH = SOURCE_DIR + "/doc/keldaran.1";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// Splits |text| at |line_end|; a last piece without one is kept too.
std::vector<std::string> split_lines(const std::string& text, const std::string& line_end) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(line_end, start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + line_end.size();
  }
  return lines;
}

std::string join(const std::vector<std::string>& lines, const std::string& line_end) {
  std::string text;
  for (const std::string& line : lines) text += line + line_end;
  return text;
}

const std::vector<std::string>& manual_lines() {
  static const std::vector<std::string> lines = split_lines(read_file(MANUAL_PATH), "\r\n");
  return lines;
}

// The lines the manual shows between its cut marks for |label|.
std::vector<std::string> cut_from_manual(const std::string& label) {
  const std::string begin = "-----8<----- " + label + " -----8<-----";
  const std::string end = "-----8<----- end of " + label + " -----8<-----";
  const std::vector<std::string>& lines = manual_lines();
  for (size_t i = 0; i < lines.size(); i++) {
    if (lines[i] != begin) continue;
    for (size_t j = i + 1; j < lines.size(); j++) {
      if (lines[j] == end)
        return std::vector<std::string>(lines.begin() + i + 1, lines.begin() + j);
    }
  }
  ADD_FAILURE() << "the manual has no block \"" << label << "\" between cut marks";
  return {};
}

// The manual's code page 437 text as UTF-8, for comparing with the plain
// log, which writes the screen's box characters that way. Only the bytes
// the manual uses are known here.
std::string cp437_to_utf8(const std::string& text) {
  static const struct {
    unsigned char byte;
    const char* utf8;
  } kGlyphs[] = {
      {0xD6, "\u2553"}, {0xC4, "\u2500"}, {0xB7, "\u2556"},
      {0xBA, "\u2551"}, {0xD3, "\u2559"}, {0xBD, "\u255C"},
  };
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const char* glyph = nullptr;
    for (const auto& known : kGlyphs) {
      if (known.byte == c) glyph = known.utf8;
    }
    EXPECT_NE(glyph, nullptr) << "no UTF-8 form known here for byte " << static_cast<int>(c);
    if (glyph != nullptr) out += glyph;
  }
  return out;
}

// A fresh directory, removed with its contents at the end of the test.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/keldaran-doc.XXXXXX";
    if (mkdtemp(pattern) == nullptr) ADD_FAILURE() << "mkdtemp: " << strerror(errno);
    path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string at(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(path_)) found.insert(entry.path().filename());
    return found;
  }

 private:
  std::string path_;
};

struct ProgramResult {
  int status = -1;  // exit status, or -1 when the program did not exit
  std::string output;
};

// Runs |argv| in |directory| with stdout and stderr captured, stdin empty and
// |environment| added to ours; kills it after a minute.
ProgramResult run(const std::string& directory, const std::vector<std::string>& argv,
                  const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  ProgramResult result;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(pipe_fds[1], STDERR_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (chdir(directory.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  char buffer[4096];
  for (;;) {
    pollfd waiting = {pipe_fds[0], POLLIN, 0};
    if (poll(&waiting, 1, 60000) <= 0) {
      ADD_FAILURE() << argv[0] << " ran for over a minute";
      kill(pid, SIGKILL);
      break;
    }
    ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    result.output.append(buffer, static_cast<size_t>(got));
  }
  close(pipe_fds[0]);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  return result;
}

ProgramResult run_keldaran(const std::string& directory, std::vector<std::string> arguments = {}) {
  arguments.insert(arguments.begin(), KELDARAN_BINARY);
  return run(directory, arguments);
}

// The manual's example configuration, as its lines stand between the cut
// marks, with a way to change one of its 48 values.
class ExampleConfig {
 public:
  ExampleConfig() : lines_(cut_from_manual("KELDARAN.CFG")) {}

  // Replaces value |number| (counted from 1, comments not counted).
  ExampleConfig& set(int number, const std::string& text) {
    int seen = 0;
    for (std::string& line : lines_) {
      if (!line.empty() && line[0] == ';') continue;
      if (++seen == number) {
        line = text;
        return *this;
      }
    }
    ADD_FAILURE() << "the example has no value " << number;
    return *this;
  }
  // Drops every line after value |number|.
  ExampleConfig& end_after(int number) {
    int seen = 0;
    for (size_t i = 0; i < lines_.size(); i++) {
      if (!lines_[i].empty() && lines_[i][0] == ';') continue;
      if (++seen == number) {
        lines_.resize(i + 1);
        return *this;
      }
    }
    ADD_FAILURE() << "the example has no value " << number;
    return *this;
  }
  // As the manual holds it: CR LF line ends, which the reader drops.
  std::string text() const { return join(lines_, "\r\n"); }

 private:
  std::vector<std::string> lines_;
};

struct ExampleUser {
  std::string name;
  int key;
  long donor_value;
  bool listed;
};

// The manual's example user file, read from its table: the name in the
// first 18 columns, then the key, the donor value and whether it is listed.
std::vector<ExampleUser> example_users() {
  std::vector<ExampleUser> users;
  std::vector<std::string> lines = cut_from_manual("example users");
  for (size_t i = 1; i < lines.size(); i++) {
    const std::string& line = lines[i];
    ExampleUser user;
    user.name = line.substr(0, 18);
    user.name.erase(user.name.find_last_not_of(' ') + 1);
    char verdict[16] = "";
    if (sscanf(line.c_str() + 18, "%d %ld %15s", &user.key, &user.donor_value, verdict) != 3) {
      ADD_FAILURE() << "cannot read the example user line: " << line;
      continue;
    }
    user.listed = strcmp(verdict, "listed") == 0;
    users.push_back(user);
  }
  return users;
}

// Writes the user file |name| in |directory| with make_user_file, from
// name|key|value lines.
void make_user_file(const ScratchDirectory& directory, const std::string& name,
                    const std::vector<std::string>& list) {
  write_file(directory.at(name + ".txt"), join(list, "\n"));
  ProgramResult made = run(directory.path(), {MAKE_USER_FILE_BINARY, name + ".txt", name});
  ASSERT_EQ(made.status, 0) << made.output;
  fs::remove(directory.at(name + ".txt"));
}

// A directory holding the manual's example configuration as KELDARAN.CFG
// and its example user file as CALLERS.DAT.
void set_up_example_board(const ScratchDirectory& board, const ExampleConfig& config) {
  write_file(board.at("KELDARAN.CFG"), config.text());
  std::vector<std::string> list;
  for (const ExampleUser& user : example_users()) {
    list.push_back(user.name + "|" + std::to_string(user.key) + "|" +
                   std::to_string(user.donor_value));
  }
  make_user_file(board, "CALLERS.DAT", list);
}

// A log's lines as the manual shows them: each line longer than 79
// characters broken at its last blank that leaves at most 79, and the
// board's directory written as /bbs.
std::vector<std::string> as_the_manual_shows(std::vector<std::string> log,
                                             const std::string& board_directory) {
  std::vector<std::string> shown;
  for (std::string& line : log) {
    for (size_t at = line.find(board_directory); at != std::string::npos;
         at = line.find(board_directory, at)) {
      line.replace(at, board_directory.size(), "/bbs");
    }
    // The box characters take three bytes each but one column.
    auto columns = [](const std::string& text) {
      size_t count = 0;
      for (unsigned char c : text) count += (c & 0xC0) != 0x80;
      return count;
    };
    while (columns(line) > 79) {
      size_t blank = line.rfind(' ', 79);
      if (blank == std::string::npos || blank == 0) break;
      shown.push_back(line.substr(0, blank));
      line = line.substr(blank + 1);
    }
    shown.push_back(line);
  }
  return shown;
}

bool starts_with(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(ManualFormat, CrLfLinesOfAtMost79ColumnsInCodePage437) {
  const std::string manual = read_file(MANUAL_PATH);
  ASSERT_FALSE(manual.empty()) << MANUAL_PATH;
  EXPECT_TRUE(ends_with(manual, "\r\n"));
  // The box characters the manual draws its pictures with, as single code
  // page 437 bytes; anything else above 0x7F (a UTF-8 sequence, say) would
  // show as rubbish on a PC.
  const std::string box_bytes = "\xB3\xBA\xBF\xC0\xC4\xD9\xDA\xD6\xB7\xD3\xBD";
  int line = 1;
  int column = 0;
  for (size_t i = 0; i < manual.size(); i++) {
    unsigned char c = static_cast<unsigned char>(manual[i]);
    if (c == '\r') {
      EXPECT_TRUE(i + 1 < manual.size() && manual[i + 1] == '\n') << "lone CR on line " << line;
      continue;
    }
    if (c == '\n') {
      EXPECT_TRUE(i > 0 && manual[i - 1] == '\r') << "LF without CR on line " << line;
      EXPECT_LE(column, 79) << "line " << line << " is " << column << " columns wide";
      line++;
      column = 0;
      continue;
    }
    column++;
    bool printable = c >= 0x20 && c < 0x7F;
    bool box = c >= 0x80 && box_bytes.find(static_cast<char>(c)) != std::string::npos;
    EXPECT_TRUE(printable || box) << "byte " << static_cast<int>(c) << " on line " << line;
  }
}

TEST(ManualExample, ConfigurationAndUserFileMakeTheBulletinsShown) {
  ScratchDirectory board;
  set_up_example_board(board, ExampleConfig());
  // With no argument, KELDARAN.CFG in the current directory is read.
  ProgramResult result = run_keldaran(board.path());
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(board.names(), (std::set<std::string>{"KELDARAN.CFG", "CALLERS.DAT", "DONORS.ANS",
                                                  "DONORS.ASC", "DONORS.RIP"}))
      << "a temporary file was left behind";

  const std::string ascii = read_file(board.at("DONORS.ASC"));
  EXPECT_EQ(ascii, join(cut_from_manual("DONORS.ASC"), "\r\n"));
  for (const ExampleUser& user : example_users()) {
    EXPECT_EQ(ascii.find(user.name) != std::string::npos, user.listed) << user.name;
  }

  // The ANSI bulletin: the header on its own line, the margin row in
  // ESC[40m, each pair as ESC[attribute;foreground;frame]m, every later line
  // starting with cursor up and 79 forward, no trailer and so no reset.
  const std::string header = "Our thanks to every caller who keeps this board running:";
  std::vector<std::string> ansi = split_lines(read_file(board.at("DONORS.ANS")), "\r\n");
  ASSERT_GE(ansi.size(), 3u);
  EXPECT_EQ(ansi[0], header);
  EXPECT_EQ(ansi[1], "\033[40m" + std::string(79, ' ') + "\033[40m");
  EXPECT_TRUE(starts_with(ansi[2], "\033[A\033[79C\033[40m    \033[1;36;44m\xDA")) << ansi[2];
  for (size_t i = 2; i < ansi.size(); i++) {
    EXPECT_TRUE(starts_with(ansi[i], "\033[A\033[79C")) << "line " << i + 1;
    EXPECT_TRUE(ends_with(ansi[i], "\033[40m")) << "line " << i + 1;
  }
  EXPECT_EQ(ansi.back(), "\033[A\033[79C\033[40m \033[40m");
  EXPECT_EQ(read_file(board.at("DONORS.ANS")).find("\033[0m"), std::string::npos);

  // The RIP bulletin: 1 and 33 become palette 14 (0E), background 44
  // becomes 1 (01); three names, so no page break.
  const std::string rip = read_file(board.at("DONORS.RIP"));
  EXPECT_TRUE(starts_with(rip, header + "\r\n!|1K|*|"));
  EXPECT_NE(rip.find("\r\n!|1B0000020074030E000F080100000F07000000|Y00000100|1U1E28822O0000"
                     "<>Alice Archer<>\r\n"),
            std::string::npos);
  EXPECT_NE(rip.find("|1U1E60FU680000<>3 Callers Have Donated<>\r\n"), std::string::npos);
  EXPECT_TRUE(ends_with(rip, "<>3 Callers Have Donated<>\r\n"));
  EXPECT_EQ(rip.find('\x10'), std::string::npos);
}

TEST(ManualExample, NightlyScriptKeepsTheLogShown) {
  ScratchDirectory board;
  set_up_example_board(board, ExampleConfig());
  write_file(board.at("nightly.sh"), join(cut_from_manual("nightly.sh"), "\n"));
  const std::string program_directory = fs::path(KELDARAN_BINARY).parent_path();
  const std::vector<std::pair<std::string, std::string>> environment = {
      {"BBS", board.path()}, {"PATH", program_directory + ":" + getenv("PATH")}};

  ProgramResult night = run(board.path(), {"/bin/sh", "nightly.sh"}, environment);
  ASSERT_EQ(night.status, 0) << night.output;
  std::vector<std::string> log = as_the_manual_shows(
      split_lines(read_file(board.at("logs/keldaran.log")), "\n"), board.path());
  std::vector<std::string> entry = cut_from_manual("keldaran.log");
  ASSERT_EQ(log.size(), 1 + entry.size()) << read_file(board.at("logs/keldaran.log"));
  EXPECT_FALSE(log[0].empty()) << "the script's date line";
  for (size_t i = 0; i < entry.size(); i++) {
    EXPECT_EQ(log[1 + i], cp437_to_utf8(entry[i])) << "log line " << i + 2;
  }

  // A night without the user file: the log tells, and the bulletins of the
  // night before stay.
  const std::string bulletins_before = read_file(board.at("DONORS.ANS")) +
                                       read_file(board.at("DONORS.ASC")) +
                                       read_file(board.at("DONORS.RIP"));
  fs::remove(board.at("CALLERS.DAT"));
  night = run(board.path(), {"/bin/sh", "nightly.sh"}, environment);
  ASSERT_EQ(night.status, 0) << night.output;
  std::vector<std::string> failed = cut_from_manual("keldaran.log, a failed night");
  log = as_the_manual_shows(split_lines(read_file(board.at("logs/keldaran.log")), "\n"),
                            board.path());
  ASSERT_EQ(log.size(), 2 + entry.size() + failed.size())
      << read_file(board.at("logs/keldaran.log"));
  size_t first = 2 + entry.size();
  for (size_t i = 0; i < failed.size(); i++) {
    EXPECT_EQ(log[first + i], cp437_to_utf8(failed[i])) << "log line " << first + i + 1;
  }
  EXPECT_EQ(read_file(board.at("DONORS.ANS")) + read_file(board.at("DONORS.ASC")) +
                read_file(board.at("DONORS.RIP")),
            bulletins_before);
}

// Each number of the manual's table, given as the first exclusion key, must
// exclude exactly the user whose key is the value the table gives.
TEST(ManualNumbers, EveryRowOfTheTableReadsAsShown) {
  const std::vector<std::string>& lines = manual_lines();
  const std::string heading = "   Line reads      Value       Line reads      Value";
  size_t at = 0;
  while (at < lines.size() && lines[at] != heading) at++;
  ASSERT_LT(at, lines.size()) << "the table of numbers is missing";
  std::vector<std::pair<std::string, int>> rows;
  for (size_t i = at + 1; i < lines.size() && !lines[i].empty(); i++) {
    const std::string& line = lines[i];
    ASSERT_GE(line.size(), 48u) << line;
    for (size_t column : {size_t{3}, size_t{31}}) {
      std::string text = line.substr(column, 16);
      text.erase(text.find_last_not_of(' ') + 1);
      rows.emplace_back(text, atoi(line.substr(column + 16, 12).c_str()));
    }
  }
  ASSERT_EQ(rows.size(), 12u);
  for (const auto& [text, value] : rows) {
    SCOPED_TRACE("line \"" + text + "\"");
    ScratchDirectory board;
    write_file(board.at("KELDARAN.CFG"), ExampleConfig().set(7, text).text());
    make_user_file(board, "CALLERS.DAT",
                   {"Matched|" + std::to_string(value) + "|1", "Unmatched|999|1"});
    ProgramResult result = run_keldaran(board.path());
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string ascii = read_file(board.at("DONORS.ASC"));
    EXPECT_EQ(ascii.find("Matched "), std::string::npos) << "the key did not read as " << value;
    EXPECT_NE(ascii.find(" 1 Callers Have Donated "), std::string::npos);
  }
}

TEST(ManualNoneRules, BulletinPathsHeadersAndTrailersAsDescribed) {
  const std::string frame_top = "   \xDA";
  struct Case {
    const char* what;
    std::function<void(ExampleConfig&)> change;
    std::function<void(const ScratchDirectory&)> check;
  };
  const Case cases[] = {
      {"an ASCII path of exactly NONE skips that bulletin",
       [](ExampleConfig& config) { config.set(5, "NONE"); },
       [](const ScratchDirectory& board) {
         EXPECT_FALSE(fs::exists(board.at("DONORS.ASC")));
         EXPECT_FALSE(fs::exists(board.at("NONE")));
         EXPECT_TRUE(fs::exists(board.at("DONORS.ANS")));
       }},
      {"a path of none in small letters is a file name",
       [](ExampleConfig& config) { config.set(5, "none"); },
       [&](const ScratchDirectory& board) {
         EXPECT_NE(read_file(board.at("none")).find(frame_top), std::string::npos);
       }},
      {"NONE followed by a blank is a file name",
       [](ExampleConfig& config) { config.set(6, "NONE "); },
       [](const ScratchDirectory& board) { EXPECT_TRUE(fs::exists(board.at("NONE "))); }},
      {"a header of nOnE is left out", [](ExampleConfig& config) { config.set(47, "nOnE"); },
       [&](const ScratchDirectory& board) {
         EXPECT_TRUE(starts_with(read_file(board.at("DONORS.ASC")), frame_top));
         EXPECT_TRUE(starts_with(read_file(board.at("DONORS.ANS")), "\033[40m "));
       }},
      {"a trailer is written last; in the ANSI bulletin a reset follows it",
       [](ExampleConfig& config) { config.set(48, "Bye now."); },
       [](const ScratchDirectory& board) {
         EXPECT_TRUE(ends_with(read_file(board.at("DONORS.ASC")), "\xD9\r\nBye now.\r\n"));
         EXPECT_TRUE(ends_with(read_file(board.at("DONORS.ANS")), "\r\nBye now.\r\n\033[0m"));
         EXPECT_TRUE(ends_with(read_file(board.at("DONORS.RIP")), "<>\r\nBye now.\r\n"));
       }},
      {"a header that ends the file without a line end runs on into the frame",
       [](ExampleConfig& config) { config.end_after(47); },
       [&](const ScratchDirectory& board) {
         const std::string ascii = read_file(board.at("DONORS.ASC"));
         EXPECT_TRUE(starts_with(
             ascii, "Our thanks to every caller who keeps this board running:" + frame_top))
             << ascii.substr(0, 80);
       }},
      {"a last colour line of 37 without a line end reads as 3",
       [](ExampleConfig& config) { config.end_after(46); },
       [](const ScratchDirectory& board) {
         // The footer's pair 28/29, then the 21 blanks before the count.
         EXPECT_NE(read_file(board.at("DONORS.ANS"))
                       .find("\033[1;3;44m" + std::string(21, ' ') + "3 Callers Have Donated"),
                   std::string::npos);
       }},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.what);
    ScratchDirectory board;
    ExampleConfig config;
    test_case.change(config);
    std::string text = config.text();
    // The last two cases end the file on their last value, with no line end.
    if (strstr(test_case.what, "without a line end")) text.resize(text.size() - 2);
    write_file(board.at("KELDARAN.CFG"), text);
    make_user_file(board, "CALLERS.DAT",
                   {"Alice Archer|10|25", "Carla Castillo|10|10", "Erin Ellsworth|10|5"});
    ProgramResult result = run_keldaran(board.path());
    ASSERT_EQ(result.status, 0) << result.output;
    test_case.check(board);
  }
}

// The exit statuses and messages of chapters 2 and 7. Before each run the
// board holds bulletins of an earlier run; after a failure they must be
// exactly as they were.
TEST(ManualExitStatus, EveryCaseEndsWithTheStatusAndMessageGiven) {
  struct Case {
    const char* what;
    std::function<void(const ScratchDirectory&, ExampleConfig&)> prepare;
    std::vector<std::string> arguments;
    int status;
    const char* message;  // part of the final screen
  };
  const auto no_change = [](const ScratchDirectory&, ExampleConfig&) {};
  const Case cases[] = {
      {"a run that goes through", no_change, {}, 0, "Checking User 3 to find"},
      {"all three bulletins NONE",
       [](const ScratchDirectory&, ExampleConfig& config) {
         config.set(4, "NONE").set(5, "NONE").set(6, "NONE");
       },
       {},
       0,
       "Checking User 3 to find"},
      {"no argument and KELDARAN.CFG spelled keldaran.cfg",
       [](const ScratchDirectory& board, ExampleConfig&) {
         fs::rename(board.at("KELDARAN.CFG"), board.at("keldaran.cfg"));
       },
       {},
       0,
       "Checking User 3 to find"},
      {"no argument and no KELDARAN.CFG: the usage screen",
       [](const ScratchDirectory& board, ExampleConfig&) { fs::remove(board.at("KELDARAN.CFG")); },
       {},
       1,
       "Cannot Open Config File Keldaran.cfg!"},
      {"a configuration file named that does not exist",
       no_change,
       {"MISSING.CFG"},
       1,
       "Error Opening MISSING.CFG file for Input ...... Aborting!"},
      {"no user file",
       [](const ScratchDirectory& board, ExampleConfig&) { fs::remove(board.at("CALLERS.DAT")); },
       {},
       1,
       "Error Opening CALLERS.DAT file for Input ...... Aborting!"},
      {"a bulletin in a directory that does not exist",
       [](const ScratchDirectory&, ExampleConfig& config) { config.set(6, "gone/DONORS.RIP"); },
       {},
       1,
       "Error Opening gone/DONORS.RIP file for Output ...... Aborting!"},
      {"an empty bulletin path",
       [](const ScratchDirectory&, ExampleConfig& config) { config.set(5, ""); },
       {},
       1,
       "Error Opening  file for Output ...... Aborting!"},
      {"a bulletin path naming the user file",
       [](const ScratchDirectory&, ExampleConfig& config) { config.set(6, "./CALLERS.DAT"); },
       {},
       1,
       "Error Opening ./CALLERS.DAT file for Output ...... Aborting!"},
      {"a bulletin path naming the configuration file",
       [](const ScratchDirectory&, ExampleConfig& config) { config.set(4, "KELDARAN.CFG"); },
       {},
       1,
       "Error Opening KELDARAN.CFG file for Output ...... Aborting!"},
      {"a user file that cannot be read (a process's own memory)",
       [](const ScratchDirectory&, ExampleConfig& config) { config.set(3, "/proc/self/mem"); },
       {},
       1,
       "Error Reading /proc/self/mem file ...... Aborting!"},
      {"a directory as the user file",
       [](const ScratchDirectory& board, ExampleConfig&) {
         fs::remove(board.at("CALLERS.DAT"));
         fs::create_directory(board.at("CALLERS.DAT"));
       },
       {},
       1,
       "Error Opening CALLERS.DAT file for Input ...... Aborting!"},
      {"a bulletin that cannot be written (a full disk)",
       [](const ScratchDirectory&, ExampleConfig& config) { config.set(5, "/dev/full"); },
       {},
       1,
       "Error Writing /dev/full file ...... Aborting!"},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.what);
    ScratchDirectory board;
    ExampleConfig config;
    write_file(board.at("KELDARAN.CFG"), config.text());
    make_user_file(board, "CALLERS.DAT",
                   {"Alice Archer|10|25", "Bob Baker|10|0", "Erin Ellsworth|10|5"});
    for (const char* name : {"DONORS.ANS", "DONORS.ASC", "DONORS.RIP"}) {
      write_file(board.at(name), std::string("an earlier ") + name + "\r\n");
    }
    test_case.prepare(board, config);
    if (fs::exists(board.at("KELDARAN.CFG"))) write_file(board.at("KELDARAN.CFG"), config.text());
    const std::set<std::string> names_before = board.names();
    const std::string user_file_before =
        fs::is_regular_file(board.at("CALLERS.DAT")) ? read_file(board.at("CALLERS.DAT")) : "";

    ProgramResult result = run_keldaran(board.path(), test_case.arguments);
    EXPECT_EQ(result.status, test_case.status) << result.output;
    EXPECT_NE(result.output.find(test_case.message), std::string::npos) << result.output;
    EXPECT_EQ(board.names(), names_before) << "files appeared or went";
    if (fs::is_regular_file(board.at("CALLERS.DAT"))) {
      EXPECT_EQ(read_file(board.at("CALLERS.DAT")), user_file_before);
    }
    for (const char* name : {"DONORS.ANS", "DONORS.ASC", "DONORS.RIP"}) {
      const std::string bulletin = read_file(board.at(name));
      bool old = bulletin == std::string("an earlier ") + name + "\r\n";
      // A success replaces every wanted bulletin; NONE ones stay as they were.
      bool wanted = test_case.status == 0 && strstr(test_case.what, "NONE") == nullptr;
      EXPECT_EQ(old, !wanted) << name << ": " << bulletin.substr(0, 60);
    }
  }
}

// The UTF-8 copy of the manual, for reading on Linux, must say what the
// code page 437 one says, with LF line ends.
TEST(ManualFormat, Utf8CopyHoldsTheSameText) {
  // Line by line: the PC shows a line feed byte as a glyph of its own.
  std::string expected;
  for (const std::string& line : manual_lines()) expected += cp437_text_to_utf8(line) + "\n";
  const std::string utf8 = read_file(MANUAL_UTF8_PATH);
  ASSERT_FALSE(utf8.empty()) << MANUAL_UTF8_PATH;
  EXPECT_EQ(utf8, expected);
}

TEST(ManPage, LintsCleanWithMandoc) {
  if (run("/", {"/bin/sh", "-c", "command -v mandoc"}).status != 0) {
    GTEST_SKIP() << "mandoc is not installed";
  }
  ProgramResult lint = run("/", {"/bin/sh", "-c", "mandoc -Tlint -W all \"$0\"", MAN_PAGE_PATH});
  EXPECT_EQ(lint.status, 0) << lint.output;
  EXPECT_EQ(lint.output, "");
  const std::string page = read_file(MAN_PAGE_PATH);
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES",
                              "EXIT STATUS", "EXAMPLES", "DIAGNOSTICS", "SEE ALSO"}) {
    EXPECT_NE(page.find(std::string("\n.Sh ") + section + "\n"), std::string::npos) << section;
  }
}

// The man page's example script, run on the manual's example board with
// /bbs standing for the board's directory.
TEST(ManPage, ExampleScriptRuns) {
  const std::string page = read_file(MAN_PAGE_PATH);
  size_t start = page.find(".Bd -literal");
  ASSERT_NE(start, std::string::npos);
  start = page.find('\n', start) + 1;
  size_t end = page.find("\n.Ed\n", start);
  ASSERT_NE(end, std::string::npos);
  std::string script = page.substr(start, end - start + 1);

  ScratchDirectory board;
  set_up_example_board(board, ExampleConfig());
  fs::create_directory(board.at("logs"));
  size_t bbs = script.find("cd /bbs ");
  ASSERT_NE(bbs, std::string::npos) << script;
  script.replace(bbs, 7, "cd " + board.path());
  write_file(board.at("example.sh"), script);
  const std::string program_directory = fs::path(KELDARAN_BINARY).parent_path();
  ProgramResult result = run(board.path(), {"/bin/sh", "example.sh"},
                             {{"PATH", program_directory + ":" + getenv("PATH")}});
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string log = read_file(board.at("logs/keldaran.log"));
  EXPECT_NE(log.find("Checking User 7 to find the best type of users!!!!\n"
                     "keldaran: 7 users read, 3 donators listed, 2 excluded; replaced "
                     "DONORS.ANS, DONORS.ASC, DONORS.RIP\n"
                     "Donator bulletins replaced.\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(read_file(board.at("DONORS.ASC")), join(cut_from_manual("DONORS.ASC"), "\r\n"));
}

}  // namespace
