/*
 * Runs a program in a forked child, either on a pseudo-terminal or with standard output on a pipe,
 * and replays terminal output through libvterm so that tests can ask what a screen would show.
 * Both ways of running end in collect(), which gathers the output under one deadline and reaps the
 * child. PtyScreen is separate from the runs: bytes go in through feed(), and its other methods
 * read the cells, cursor and pen as those bytes left them. Its columns and rows count from 1,
 * while libvterm counts from 0.
 */
#include "pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace pty_screen {
namespace {

// The monotonic clock keeps a change of the system time from moving a deadline. Fractions are cut
// off: 2 s and 345,678,901 ns give 2345.
int64_t now_milliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// In the child: move to |directory| and become |program|. Never returns.
[[noreturn]] void exec_program(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::string& directory) {
  // The directory changes before execv, so a relative program path is looked up from there. Status
  // 126 means the directory could not be entered, 127 that the program could not be started.
  if (chdir(directory.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// Reads |fd| until the writer side is gone (end of file, or EIO from a
// pseudo-terminal whose slave has been closed) or the deadline passes; then
// reaps |pid|, killing it first if it overran.
ScreenRun collect(pid_t pid, int fd, int timeout_seconds) {
  ScreenRun run;
  // One deadline covers the whole run, so a program that keeps writing cannot extend it. The
  // multiplication is done in 64 bits.
  int64_t deadline = now_milliseconds() + int64_t{timeout_seconds} * 1000;
  char buffer[65536];
  for (;;) {
    int64_t left = deadline - now_milliseconds();
    if (left <= 0) {
      run.timed_out = true;
      break;
    }
    pollfd poll_fd = {fd, POLLIN, 0};
    int ready = poll(&poll_fd, 1, static_cast<int>(left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) continue;  // the deadline check above ends it
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      run.output.append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;  // 0 or EIO: nobody writes any more
  }
  // The kill has to come before waitpid, which would otherwise block for as long as the
  // overrunning child lives.
  if (run.timed_out) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child either exits or dies of a signal, so just one of these two fields is set; an overrun
  // normally shows up as SIGKILL.
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal_number = WTERMSIG(status);
  close(fd);
  return run;
}

// The UTF-8 bytes of one code point.
void append_utf8(uint32_t code_point, std::string* out) {
  // The shortest form that fits is used. U+2500 takes the three-byte branch and becomes E2 94 80.
  if (code_point < 0x80) {
    *out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    *out += static_cast<char>(0xC0 | (code_point >> 6));
    *out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    *out += static_cast<char>(0xE0 | (code_point >> 12));
    *out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code_point >> 18));
    *out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

int palette_index(const VTermColor& colour) {
  // The default flag is tested first because libvterm keeps it alongside the colour's type. A
  // direct RGB colour has no index and gives -2.
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour)) return PALETTE_DEFAULT;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;
}

}  // namespace

ScreenRun run_in_pty(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& directory, int timeout_seconds,
                     const std::vector<std::string>& environment) {
  winsize size = {};
  size.ws_row = PTY_ROWS;
  size.ws_col = PTY_COLUMNS;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return ScreenRun{};
  if (pid == 0) {
    // These come before the caller's changes, so an entry in the environment list can still
    // override them.
    setenv("TERM", "xterm", 1);
    unsetenv("NO_COLOR");
    for (const std::string& change : environment) {
      // "NAME=value" sets a variable and a bare "NAME" removes it. The split is at the first
      // equals sign, so "A=b=c" sets A to "b=c".
      size_t equals = change.find('=');
      if (equals == std::string::npos) {
        unsetenv(change.c_str());
      } else {
        setenv(change.substr(0, equals).c_str(), change.substr(equals + 1).c_str(), 1);
      }
    }
    exec_program(program, arguments, directory);
  }
  return collect(pid, master, timeout_seconds);
}

ScreenRun run_with_pipe(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& directory, int timeout_seconds) {
  int fds[2];
  if (pipe(fds) != 0) return ScreenRun{};
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return ScreenRun{};
  }
  if (pid == 0) {
    // Only standard output reaches the pipe; input is empty and error messages are dropped.
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, STDIN_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    close(null_fd);
    exec_program(program, arguments, directory);
  }
  // The parent must give up its copy of the write end, or reading would never meet end of file
  // after the child is gone.
  close(fds[1]);
  return collect(pid, fds[0], timeout_seconds);
}

// Covers ASCII and six box-drawing characters; every other byte from 0x80 up becomes U+FFFD.
std::string pty_utf8_from_cp437(const std::string& cp437) {
  std::string out;
  for (unsigned char byte : cp437) {
    uint32_t code_point;
    switch (byte) {
      case 0xB7:
        code_point = 0x2556;
        break;  // ╖
      case 0xBA:
        code_point = 0x2551;
        break;  // ║
      case 0xBD:
        code_point = 0x255C;
        break;  // ╜
      case 0xC4:
        code_point = 0x2500;
        break;  // ─
      case 0xD3:
        code_point = 0x2559;
        break;  // ╙
      case 0xD6:
        code_point = 0x2553;
        break;  // ╓
      default:
        code_point = byte < 0x80 ? byte : 0xFFFD;
        break;
    }
    append_utf8(code_point, &out);
  }
  return out;
}

PtyScreen::PtyScreen() {
  terminal_ = vterm_new(PTY_ROWS, PTY_COLUMNS);
  vterm_set_utf8(terminal_, 1);
  state_ = vterm_obtain_state(terminal_);
  screen_ = vterm_obtain_screen(terminal_);
  vterm_screen_reset(screen_, 1);
}

// The state and screen belong to the terminal and are freed with it.
PtyScreen::~PtyScreen() { vterm_free(terminal_); }

// The parser keeps its place between calls, so an escape sequence may be split across two of them.
void PtyScreen::feed(const std::string& bytes) {
  vterm_input_write(terminal_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

VTermScreenCell PtyScreen::cell(int column, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

// Stops at the right edge, so the result may cover fewer than length cells. A cell never written
// counts as a space, and combining characters follow their base.
std::string PtyScreen::text(int column, int row, int length) const {
  std::string out;
  for (int at = column; at < column + length && at <= PTY_COLUMNS; at++) {
    VTermScreenCell here = cell(at, row);
    if (here.chars[0] == 0) {
      out += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && here.chars[i] != 0; i++) {
      append_utf8(here.chars[i], &out);
    }
  }
  return out;
}

std::string PtyScreen::row_text(int row) const {
  std::string out = text(1, row, PTY_COLUMNS);
  size_t end = out.find_last_not_of(' ');
  // A row of nothing but spaces gives an empty string.
  out.resize(end == std::string::npos ? 0 : end + 1);
  return out;
}

int PtyScreen::foreground_index(int column, int row) const {
  return palette_index(cell(column, row).fg);
}

// Does not go through palette_index(), which tests for the default foreground rather than the
// default background.
int PtyScreen::background_index(int column, int row) const {
  const VTermColor& colour = cell(column, row).bg;
  if (VTERM_COLOR_IS_DEFAULT_BG(&colour)) return PALETTE_DEFAULT;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;
}

bool PtyScreen::blink(int column, int row) const { return cell(column, row).attrs.blink != 0; }

int PtyScreen::cursor_column() const {
  VTermPos position;
  vterm_state_get_cursorpos(state_, &position);
  return position.col + 1;
}

int PtyScreen::cursor_row() const {
  VTermPos position;
  vterm_state_get_cursorpos(state_, &position);
  return position.row + 1;
}

// The pen is what the next character written would take, which can differ from the colour of any
// cell on screen.
int PtyScreen::pen_foreground_index() const {
  VTermValue value;
  vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &value);
  return palette_index(value.color);
}

bool PtyScreen::pen_blink() const {
  VTermValue value;
  vterm_state_get_penattr(state_, VTERM_ATTR_BLINK, &value);
  return value.boolean != 0;
}

// Counts raw bytes, so a BEL that ends an operating system command is counted too.
int count_bells(const std::string& bytes) {
  int bells = 0;
  for (char byte : bytes) {
    if (byte == '\a') bells++;
  }
  return bells;
}

// Returns the last complete colour sequence, escape included, or an empty string.
// "\033[1;33mA\033[2J" gives "\033[1;33m", since the later sequence ends in J; one cut off before
// its final byte is passed over.
std::string last_sgr(const std::string& bytes) {
  std::string found;
  for (size_t at = bytes.find("\033["); at != std::string::npos; at = bytes.find("\033[", at + 1)) {
    size_t end = at + 2;
    // Parameter bytes, then the final byte that names the sequence.
    while (end < bytes.size() &&
           (isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) {
      end++;
    }
    if (end < bytes.size() && bytes[end] == 'm') found = bytes.substr(at, end - at + 1);
  }
  return found;
}

}  // namespace pty_screen
