// The console on Windows: standard output, a console window or not. A
// console that understands ECMA-48 sequences (Windows 10 and later) gets the
// shared TerminalConsole; an older one is drawn through the console API; a
// file or a pipe gets the LogConsole, with CR LF line ends as Windows text
// has them.
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/file_system.h"
#include "platform/screen_model.h"
#include "platform/signals_windows.h"
#include "platform/terminal_console.h"

namespace {

HANDLE standard_output = INVALID_HANDLE_VALUE;
bool standard_output_is_console = false;
bool virtual_terminal = false;
// The console as the shell left it, put back when the run ends.
DWORD original_mode = 0;
UINT original_code_page = 0;
WORD original_attributes = 7;

// Console output goes out as UTF-16: the UTF-8 that TerminalConsole makes
// then shows right whatever the code page, and a character is never split
// between two calls.
// The first failure of a write to standard output and standard error, as
// an errno value.
int output_error = 0;
int error_error = 0;

void note_write_failure(int* first) {
  if (*first == 0) *first = GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
}

bool write_console_utf8(HANDLE console, const char* data, size_t size) {
  wchar_t wide[2048];
  while (size > 0) {
    // Cut only before a lead byte, so each piece holds whole characters.
    size_t piece = size < sizeof wide / sizeof wide[0] ? size : sizeof wide / sizeof wide[0];
    while (piece < size && piece > 0 && (static_cast<unsigned char>(data[piece]) & 0xC0) == 0x80) {
      piece--;
    }
    int length = MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(piece), wide,
                                     static_cast<int>(sizeof wide / sizeof wide[0]));
    DWORD written = 0;
    if (length <= 0 ||
        !WriteConsoleW(console, wide, static_cast<DWORD>(length), &written, nullptr)) {
      return false;
    }
    data += piece;
    size -= piece;
  }
  return true;
}

// Writes all of |data| to a file or a pipe. False when a write fails.
bool write_all(HANDLE handle, const char* data, size_t size) {
  while (size > 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// A console gets UTF-16; a file or a pipe the UTF-8 bytes with each line
// ended in CR LF, as Windows text is, so that a log reads right in Notepad.
// |first| keeps the reason of the handle's first failed write.
void write_handle(HANDLE handle, bool is_console, const char* data, size_t size, int* first) {
  if (is_console) {
    if (!write_console_utf8(handle, data, size)) note_write_failure(first);
    return;
  }
  size_t start = 0;
  for (size_t i = 0; i < size; i++) {
    if (data[i] != '\n' || (i > 0 && data[i - 1] == '\r')) continue;
    if (!write_all(handle, data + start, i - start) || !write_all(handle, "\r", 1)) {
      note_write_failure(first);
      return;
    }
    start = i;
  }
  if (!write_all(handle, data + start, size - start)) note_write_failure(first);
}

void write_standard_output(const char* data, size_t size) {
  write_handle(standard_output, standard_output_is_console, data, size, &output_error);
}

// The console without colour, as NO_COLOR asks: set to anything but empty.
bool no_colour_wanted() {
  const char* value = getenv("NO_COLOR");
  return value != nullptr && value[0] != '\0';
}

int64_t tick_milliseconds() { return static_cast<int64_t>(GetTickCount64()); }

void restore_console() {
  if (!standard_output_is_console) return;
  SetConsoleMode(standard_output, original_mode);
  if (original_code_page != 0) SetConsoleOutputCP(original_code_page);
}

// Set by the first Ctrl-C or Ctrl-Break that came once every bulletin was
// in place.
std::atomic<bool> stopped_after_replacement{false};

// A run cut short by Ctrl-C, Ctrl-Break or a closed window leaves no
// temporary bulletin behind and no coloured prompt. A commit of the
// bulletins under way is let finish first, and none starts after, so the
// bulletins are all old or all new. Then the process ends as the system's
// own handler would end it, with STATUS_CONTROL_C_EXIT; it is ended
// outright, as the run's thread may be anywhere, holding any lock, and
// nothing is left that needs flushing. A first Ctrl-C or Ctrl-Break once
// every bulletin is in place leaves nothing to undo: the run goes on to
// its end, summary and all, and says it was stopped.
BOOL WINAPI on_console_control(DWORD event) {
  stop_held_steps();
  bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  if (interrupt && bulletins_were_replaced() && !stopped_after_replacement.exchange(true)) {
    release_console_control();
    return TRUE;
  }
  remove_pending_temporary_files();
  if (standard_output_is_console) {
    DWORD written = 0;
    if (virtual_terminal) {
      static const char RESET[] = "\033[0m\r\n";
      WriteConsoleA(standard_output, RESET, sizeof RESET - 1, &written, nullptr);
    } else {
      SetConsoleTextAttribute(standard_output, original_attributes);
      WriteConsoleW(standard_output, L"\r\n", 2, &written, nullptr);
    }
    restore_console();
  }
  const char* notice =
      bulletins_were_replaced()
          ? (interrupt ? "keldaran: stopped by Ctrl-C after every bulletin was replaced\n"
                       : "keldaran: stopped by the console closing after every bulletin was "
                         "replaced\n")
          : (interrupt ? "keldaran: stopped by Ctrl-C before the end of the run; unfinished "
                         "bulletins were removed\n"
                       : "keldaran: stopped by the console closing before the end of the run; "
                         "unfinished bulletins were removed\n");
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), notice, static_cast<DWORD>(strlen(notice)), &written,
            nullptr);
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

// The ECMA-48 console, which also gives the console back as it found it.
class VirtualTerminalConsole : public TerminalConsole {
 public:
  using TerminalConsole::TerminalConsole;
  void end_run() override {
    TerminalConsole::end_run();
    restore_console();
  }
};

// A console without ECMA-48 support, drawn cell by cell through the console
// API. The 80 x 25 screen sits at the top left of the window as it was when
// the run began. A ScreenModel keeps the cursor, so that wrapping and
// scrolling happen where a PC screen has them, whatever the window's size.
class ApiConsole : public Console {
 public:
  ApiConsole(const CONSOLE_SCREEN_BUFFER_INFO& info, bool colour)
      : colour_(colour),
        origin_{info.srWindow.Left, info.srWindow.Top},
        window_{static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)},
        background_(info.wAttributes & 0xF0) {
    // A buffer smaller than the screen would cut it off; make room if we may.
    COORD needed = {static_cast<SHORT>(origin_.X + CONSOLE_COLUMNS),
                    static_cast<SHORT>(origin_.Y + CONSOLE_ROWS)};
    if (info.dwSize.X < needed.X || info.dwSize.Y < needed.Y) {
      COORD size = {info.dwSize.X < needed.X ? needed.X : info.dwSize.X,
                    info.dwSize.Y < needed.Y ? needed.Y : info.dwSize.Y};
      SetConsoleScreenBufferSize(standard_output, size);
    }
    if (window_.X < CONSOLE_COLUMNS) window_.X = CONSOLE_COLUMNS;
    if (window_.Y < CONSOLE_ROWS) window_.Y = CONSOLE_ROWS;
    attributes_ = colour_ ? static_cast<WORD>(background_ | 7) : original_attributes;
  }

  void clear_screen() override {
    screen_.clear_screen();
    // The whole window, as a terminal's clear does.
    for (SHORT row = 0; row < window_.Y; row++) {
      COORD at = {origin_.X, static_cast<SHORT>(origin_.Y + row)};
      DWORD done = 0;
      FillConsoleOutputCharacterW(standard_output, L' ', window_.X, at, &done);
      FillConsoleOutputAttribute(standard_output, attributes_, window_.X, at, &done);
    }
    move_cursor();
  }

  void place_cursor(int column, int row) override {
    screen_.place_cursor(column, row);
    move_cursor();
  }

  void set_colour(int colour) override {
    screen_.set_colour(colour);
    if (!colour_) return;
    // Blink has no place in a console attribute (bit 7 brightens the
    // background instead), so only the foreground changes.
    attributes_ = static_cast<WORD>(background_ | (colour & 0x0F));
    SetConsoleTextAttribute(standard_output, attributes_);
  }

  void write_text(const char* text) override {
    // Glyphs gather in a run on one row and are written where the screen
    // model says; the console's own wrapping and scrolling never come in.
    wchar_t run[CONSOLE_COLUMNS];
    int run_length = 0;
    COORD run_start = cell(screen_.cursor_column(), screen_.cursor_row());
    for (const char* p = text; *p != '\0'; p++) {
      unsigned char byte = static_cast<unsigned char>(*p);
      bool at_bottom = screen_.cursor_row() == CONSOLE_ROWS;
      if (run_length == 0) run_start = cell(screen_.cursor_column(), screen_.cursor_row());
      bool wrapped = screen_.put(byte);
      if (byte == '\a' || byte == '\r' || byte == '\n') {
        flush_run(run, &run_length, run_start);
        if (byte == '\a') {
          // With processed output the console sounds BEL and shows nothing.
          DWORD written = 0;
          WriteConsoleW(standard_output, L"\a", 1, &written, nullptr);
        }
        if (byte == '\n' && at_bottom) scroll_up();
        continue;
      }
      run[run_length++] = static_cast<wchar_t>(cp437_code_point(byte));
      if (wrapped) {
        flush_run(run, &run_length, run_start);
        if (at_bottom) scroll_up();
      }
    }
    flush_run(run, &run_length, run_start);
    move_cursor();
  }

  void clear_to_end_of_row() override {
    screen_.clear_to_end_of_row();
    COORD at = cell(screen_.cursor_column(), screen_.cursor_row());
    DWORD count = static_cast<DWORD>(CONSOLE_COLUMNS - screen_.cursor_column() + 1);
    DWORD done = 0;
    FillConsoleOutputCharacterW(standard_output, L' ', count, at, &done);
    FillConsoleOutputAttribute(standard_output, attributes_, count, at, &done);
  }

  bool progress_due() override {
    if ((progress_calls_++ & 63) != 0) return false;
    int64_t now = tick_milliseconds();
    if (last_progress_ != INT64_MIN && now - last_progress_ < 33) return false;
    last_progress_ = now;
    return true;
  }

  // Puts back the shell's colours and the cursor at the start of the next
  // line.
  void end_run() override {
    SetConsoleTextAttribute(standard_output, original_attributes);
    // Below the cursor and every row drawn, as TerminalConsole::end_run.
    int row = screen_.last_used_row() > screen_.cursor_row() ? screen_.last_used_row()
                                                             : screen_.cursor_row();
    SetConsoleCursorPosition(standard_output, COORD{origin_.X, cell(1, row).Y});
    DWORD written = 0;
    WriteConsoleW(standard_output, L"\r\n", 2, &written, nullptr);
    restore_console();
  }

 private:
  COORD cell(int column, int row) const {
    return COORD{static_cast<SHORT>(origin_.X + column - 1),
                 static_cast<SHORT>(origin_.Y + row - 1)};
  }

  void move_cursor() {
    SetConsoleCursorPosition(standard_output, cell(screen_.cursor_column(), screen_.cursor_row()));
  }

  void flush_run(const wchar_t* run, int* length, COORD start) {
    if (*length == 0) return;
    DWORD done = 0;
    WriteConsoleOutputCharacterW(standard_output, run, static_cast<DWORD>(*length), start, &done);
    FillConsoleOutputAttribute(standard_output, attributes_, static_cast<DWORD>(*length), start,
                               &done);
    *length = 0;
  }

  // The 80 x 25 screen moves up one row; the new bottom row is blank.
  void scroll_up() {
    SMALL_RECT area = {origin_.X, origin_.Y, static_cast<SHORT>(origin_.X + CONSOLE_COLUMNS - 1),
                       static_cast<SHORT>(origin_.Y + CONSOLE_ROWS - 1)};
    CHAR_INFO fill;
    fill.Char.UnicodeChar = L' ';
    fill.Attributes = attributes_;
    COORD destination = {origin_.X, static_cast<SHORT>(origin_.Y - 1)};
    ScrollConsoleScreenBufferW(standard_output, &area, &area, destination, &fill);
  }

  bool colour_;
  ScreenModel screen_;
  COORD origin_;
  COORD window_;
  WORD background_;
  WORD attributes_;
  int64_t last_progress_ = INT64_MIN;
  unsigned progress_calls_ = 0;
};

// Some consoles take ENABLE_VIRTUAL_TERMINAL_PROCESSING and then print the
// sequences as text (wine's, for one). The cursor tells: ESC [ H must take
// it to the window's top left, where the run's first clear puts it anyway.
// When it did not, the stray characters are blanked and the cursor put back.
bool virtual_terminal_works() {
  CONSOLE_SCREEN_BUFFER_INFO before, after;
  if (!GetConsoleScreenBufferInfo(standard_output, &before)) return false;
  DWORD written = 0;
  if (!WriteConsoleW(standard_output, L"\033[H", 3, &written, nullptr)) return false;
  if (!GetConsoleScreenBufferInfo(standard_output, &after)) return false;
  COORD home = {before.srWindow.Left, before.srWindow.Top};
  if (after.dwCursorPosition.X == home.X && after.dwCursorPosition.Y == home.Y) return true;
  LONG moved = (after.dwCursorPosition.Y - before.dwCursorPosition.Y) * LONG{before.dwSize.X} +
               (after.dwCursorPosition.X - before.dwCursorPosition.X);
  if (moved > 0) {
    DWORD done = 0;
    FillConsoleOutputCharacterW(standard_output, L' ', static_cast<DWORD>(moved),
                                before.dwCursorPosition, &done);
  }
  SetConsoleCursorPosition(standard_output, before.dwCursorPosition);
  return false;
}

}  // namespace

std::unique_ptr<Console> make_console(bool quiet) {
  ConsoleOutput output = {write_standard_output, tick_milliseconds};
  standard_output = GetStdHandle(STD_OUTPUT_HANDLE);
  standard_output_is_console = GetConsoleMode(standard_output, &original_mode) != 0;
  SetConsoleCtrlHandler(on_console_control, TRUE);
  if (quiet) return std::make_unique<LogConsole>(output, true);
  if (!standard_output_is_console || too_narrow_for_console()) {
    return std::make_unique<LogConsole>(output);
  }
  bool colour = !no_colour_wanted();

  CONSOLE_SCREEN_BUFFER_INFO info = {};
  if (GetConsoleScreenBufferInfo(standard_output, &info)) {
    original_attributes = info.wAttributes;
  } else {
    // Nothing is known of the window: take the PC's own 80 x 25, grey on black.
    info.dwSize = COORD{CONSOLE_COLUMNS, CONSOLE_ROWS};
    info.srWindow = SMALL_RECT{0, 0, CONSOLE_COLUMNS - 1, CONSOLE_ROWS - 1};
    info.wAttributes = original_attributes;
  }
  original_code_page = GetConsoleOutputCP();
  virtual_terminal = SetConsoleMode(standard_output, original_mode | ENABLE_PROCESSED_OUTPUT |
                                                         ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
                     virtual_terminal_works();
  if (virtual_terminal) {
    SetConsoleOutputCP(CP_UTF8);
    return std::make_unique<VirtualTerminalConsole>(output, colour);
  }
  // Without ECMA-48 the console still needs processed output for the bell.
  SetConsoleMode(standard_output, original_mode | ENABLE_PROCESSED_OUTPUT);
  return std::make_unique<ApiConsole>(info, colour);
}

ConsoleForm standard_output_form() {
  DWORD mode = 0;
  // Windows consoles have no TERM to say they are dumb.
  return choose_console_form(GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0, false,
                             no_colour_wanted());
}

bool standard_output_size(int* columns, int* rows) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return false;
  *columns = info.srWindow.Right - info.srWindow.Left + 1;
  *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return *columns > 0 && *rows > 0;
}

bool prepare_standard_output_for_sequences() {
  standard_output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!GetConsoleMode(standard_output, &original_mode)) return false;
  standard_output_is_console = true;
  original_code_page = 0;
  CONSOLE_SCREEN_BUFFER_INFO before;
  if (!GetConsoleScreenBufferInfo(standard_output, &before)) return false;
  bool works = SetConsoleMode(standard_output, original_mode | ENABLE_PROCESSED_OUTPUT |
                                                   ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
               virtual_terminal_works();
  // The test took the cursor home; what is drawn goes where the prompt was.
  SetConsoleCursorPosition(standard_output, before.dwCursorPosition);
  if (!works) {
    SetConsoleMode(standard_output, original_mode);
    return false;
  }
  atexit(restore_console);
  return true;
}

void write_standard_output_text(const std::string& text) {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  write_handle(handle, GetConsoleMode(handle, &mode) != 0, text.data(), text.size(), &output_error);
}

void write_standard_error_text(const std::string& text) {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  write_handle(handle, GetConsoleMode(handle, &mode) != 0, text.data(), text.size(), &error_error);
}

int standard_output_write_error() { return output_error; }

std::string signal_after_replacement_name() {
  return stopped_after_replacement.load() ? "Ctrl-C" : std::string();
}

int standard_error_write_error() { return error_error; }
