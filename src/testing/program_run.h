// The one way the whole-program tests start a program: the built keldaran,
// the user-file generator or a shell, in a directory of its own, as an
// operator would. Standard input is empty and standard output and error are
// read apart, or all three are an 80 x 25 pseudo-terminal; the run may have
// a file-size or memory limit, another user, another environment, or a
// wrapper (strace, unshare, /usr/bin/time) that runs it. A time limit turns
// a hung run into a failed test instead of a stalled one.
#ifndef KELDARAN_TESTING_PROGRAM_RUN_H_
#define KELDARAN_TESTING_PROGRAM_RUN_H_

#include <sys/types.h>

#include <string>
#include <vector>

// Everything here sits in its own namespace: the whole-program tests link
// into one binary.
namespace run_harness {

// The unprivileged user the runs drop to when the tests run as root, where
// permission bits would not stop a write.
constexpr uid_t UNPRIVILEGED_ID = 65534;

// The size of the pseudo-terminal a run may be given: a PC's text screen.
constexpr int TERMINAL_ROWS = 25;
constexpr int TERMINAL_COLUMNS = 80;

// A fresh directory under /tmp, removed with everything in it when the
// object goes. The program runs with work() as its current directory;
// files a test keeps out of the run's sight go beside it, as "../NAME".
class RunDirectory {
 public:
  RunDirectory();
  ~RunDirectory();
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;

  const std::string& work() const { return work_; }
  // |name| relative to work().
  std::string at(const std::string& name) const { return work_ + "/" + name; }

  void write(const std::string& name, const std::string& bytes, int mode = 0644) const;
  // The file's bytes, or "<missing NAME>" when it cannot be read.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  void make_directory(const std::string& name, int mode = 0755) const;
  // Every entry under work(), as paths relative to it, sorted; directories
  // are listed too. What runs keep from run to run is left out: the lock
  // files of their directories (.keldaran.lock) and the spare commit record
  // beside the configuration (.NAME.keldaran-journal-spare).
  std::vector<std::string> entries() const;
  // Entries left behind by an unfinished bulletin: names starting with "."
  // and holding ".keldaran-", in any directory under work().
  std::vector<std::string> temporaries() const;
  // Gives work() and everything in it to UNPRIVILEGED_ID, keeping the
  // permission bits, so that a run as that user meets the bits and not the
  // ownership.
  void hand_to_unprivileged_user() const;

 private:
  std::string root_;
  std::string work_;
};

struct RunOptions {
  // The program to run: the built keldaran when empty. A name without a
  // slash, here or as the first word of |wrapper|, is looked for in
  // /usr/bin, /bin, /usr/sbin and /sbin.
  std::string program;
  std::vector<std::string> arguments;
  // Standard input, output and error on a fresh TERMINAL_COLUMNS x
  // TERMINAL_ROWS pseudo-terminal with the usual line settings, instead of
  // /dev/null and two pipes. The program then sees TERM=xterm and no
  // NO_COLOR, whatever the tests run with, before |environment| applies.
  bool pseudo_terminal = false;
  // The pseudo-terminal's size, when it is not a PC's text screen.
  int terminal_rows = TERMINAL_ROWS;
  int terminal_columns = TERMINAL_COLUMNS;
  // Changes to the program's environment: "NAME=VALUE" sets a variable in
  // place of an inherited one, a bare "NAME" removes it.
  std::vector<std::string> environment;
  // RLIMIT_FSIZE in bytes for the run, with SIGXFSZ ignored; -1 for none.
  long long file_size_limit = -1;
  // RLIMIT_AS in bytes for the run; -1 for none.
  long long address_space_limit = -1;
  // When the tests run as root, run the program through setpriv as
  // UNPRIVILEGED_ID; otherwise the program runs as the test's own user.
  bool unprivileged = false;
  // Another user, group and supplementary groups to run as (through
  // setpriv, when the tests run as root); 0 for no change.
  uid_t user = 0;
  gid_t group = 0;
  std::vector<gid_t> groups;
  // Words put before the program's own: a command that runs it (strace,
  // unshare, sh -c '... exec "$0" "$@"').
  std::vector<std::string> wrapper;
  // Signals the program starts with ignored, as under nohup or as a
  // script's background job.
  std::vector<int> ignored_signals;
  int umask = 022;
  // When set, standard output is this file, opened for appending, instead
  // of the pipe that |output| is read from.
  std::string output_file;
  int timeout_ms = 60000;
};

struct RunResult {
  bool exited = false;  // ended through exit; |status| holds its status
  int status = -1;
  bool signalled = false;  // ended by |signal_number|
  int signal_number = 0;
  bool timed_out = false;  // killed by the harness after the time limit
  // Everything written to standard output, or on a pseudo-terminal every
  // byte the program sent it, as it came.
  std::string output;
  // Everything written to standard error; empty on a pseudo-terminal.
  std::string errors;

  // Row |row| (from 1) of the final screen as printed to a non-terminal,
  // trailing blanks removed; empty past the last row.
  std::string row(int row) const;
  // Exit status 1, 0, ... or a description of how the run ended otherwise,
  // for messages.
  std::string describe() const;
  // The lines of standard error, without their line feeds.
  std::vector<std::string> error_lines() const;
  // True when a line of standard error holds |text|.
  bool has_line_holding(const std::string& text) const;
};

// A started run, still going until wait() or finished() says otherwise.
class ProgramRun {
 public:
  ProgramRun(const RunDirectory& directory, const RunOptions& options);
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  pid_t pid() const { return pid_; }
  // True once the process has ended (it is then reaped).
  bool finished();
  void send_signal(int signal_number) const;
  // The temporary bulletins the program holds open in |directory|, named
  // or not (an unnamed one shows in /proc as "DIR/#INODE (deleted)").
  int open_temporaries(const RunDirectory& directory) const;
  // The program itself: the started process, or where a wrapper such as
  // strace runs it as a child, that child.
  pid_t program_pid() const;
  // Waits for the end, reading the output, up to the time limit.
  RunResult wait();

 private:
  pid_t pid_ = -1;
  int output_fd_ = -1;
  int error_fd_ = -1;
  int timeout_ms_;
  bool reaped_ = false;
  int wait_status_ = 0;
};

// Starts the program and waits for it.
RunResult run_program(const RunDirectory& directory, const RunOptions& options);
// The built keldaran with |arguments| and nothing else set.
RunResult run_built_keldaran(const RunDirectory& directory,
                             const std::vector<std::string>& arguments);

// True when the tests can run the program as UNPRIVILEGED_ID, or need not
// because they do not run as root.
bool can_run_unprivileged();
bool running_as_root();
// True when |shell_command| runs and exits with status 0: a way to ask
// whether this machine has a tool or allows a setup.
bool command_works(const std::string& shell_command);

// A run through strace that makes one system call fail or wait, as its
// "-e inject=" option |what| says. A sanitizer build's leak check cannot
// work under a tracer, so it is turned off for that run.
void run_under_strace(RunOptions* options, const std::string& what);
bool can_strace();
// True when a run can have mounts of its own (root and unshare -m).
bool can_unshare();
// Settings that make the run meet a file system without unnamed temporary
// files or atomic exchange, through the preloaded shim beside the tests.
std::vector<std::string> plain_rename_environment();

// True when the run ended through exit with |status|.
inline bool exited_with(const RunResult& result, int status) {
  return result.exited && result.status == status;
}

}  // namespace run_harness

// True in a build with the address sanitizer, whose shadow memory needs
// more address space than any limit a test would set (address_space_limit).
#if defined(__SANITIZE_ADDRESS__)
#define KELDARAN_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELDARAN_ADDRESS_SANITIZED 1
#endif
#endif
#ifndef KELDARAN_ADDRESS_SANITIZED
#define KELDARAN_ADDRESS_SANITIZED 0
#endif

// Skips the rest of a test that needs what this machine may lack, saying
// why.
#define REQUIRE(condition, why) \
  if (!(condition)) GTEST_SKIP() << why

#endif  // KELDARAN_TESTING_PROGRAM_RUN_H_
