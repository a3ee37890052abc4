// Runs the built program as an operator would: in a directory of its own,
// with its standard output captured, optionally under a file-size limit or
// as an unprivileged user, and with a time limit so that a hung run fails
// the test instead of stalling it.
#ifndef KELDARAN_TESTS_RUN_HARNESS_H_
#define KELDARAN_TESTS_RUN_HARNESS_H_

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Everything here sits in its own namespace: other whole-program tests link
// into the same binary.
namespace run_harness {

// The unprivileged user the runs drop to when the tests run as root, where
// permission bits would not stop a write.
constexpr uid_t UNPRIVILEGED_ID = 65534;

// A fresh directory under /tmp, removed with everything in it when the
// object goes. The program runs with work() as its current directory.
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
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  void make_directory(const std::string& name, int mode = 0755) const;
  // Every entry under work(), as paths relative to it, sorted; directories
  // are listed too.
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
  // The program to run; the built keldaran when empty.
  std::string program;
  std::vector<std::string> arguments;
  // RLIMIT_FSIZE in bytes for the run, with SIGXFSZ ignored; -1 for none.
  long long file_size_limit = -1;
  // When the tests run as root, run the program through setpriv as
  // UNPRIVILEGED_ID; otherwise the program runs as the test's own user.
  bool unprivileged = false;
  int umask = 022;
  int timeout_ms = 60000;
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
  // Settings added to the program's environment, as NAME=VALUE; each takes
  // the place of an inherited one of the same name.
  std::vector<std::string> environment;
  // When set, standard output is this file, opened for appending, instead
  // of the pipe that |output| is read from.
  std::string output_file;
  // RLIMIT_AS in bytes for the run; -1 for none.
  long long address_space_limit = -1;
};

struct RunResult {
  bool exited = false;  // ended through exit; |status| holds its status
  int status = -1;
  bool signalled = false;  // ended by |signal_number|
  int signal_number = 0;
  bool timed_out = false;  // killed by the harness after the time limit
  std::string output;      // everything written to standard output
  std::string errors;      // everything written to standard error

  // Row |row| (from 1) of the final screen as printed to a non-terminal,
  // trailing blanks removed; empty past the last row.
  std::string row(int row) const;
  // Exit status 1, 0, ... or a description of how the run ended otherwise,
  // for messages.
  std::string describe() const;
  // The lines of standard error, without their line feeds.
  std::vector<std::string> error_lines() const;
};

// True when the tests can run the program as UNPRIVILEGED_ID, or need not
// because they do not run as root.
bool can_run_unprivileged();
bool running_as_root();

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

// One 315-byte user record: the name's length in byte 0, the name from
// byte 1, exclude_key (int16) at 114 and donor_value (int32) at 152, both
// little-endian; every other byte zero.
std::string user_record(const std::string& name, int16_t exclude_key, int32_t donor_value);

// The 48 values of a configuration file. The defaults ask for all three
// bulletins beside the user file; exclusion keys 1 and 255, so users keyed 0
// are listed.
struct TestConfig {
  std::string title = "Friends Of The Board";
  std::string footer_label = "Callers Have Donated";
  std::string user_file = "USERS.DAT";
  std::string ansi_path = "DONORS.ANS";
  std::string ascii_path = "DONORS.ASC";
  std::string rip_path = "DONORS.RIP";
  std::string header_text = "Our thanks to:";
  std::string trailer_text = "none";

  std::string text() const;
};

// The donator count that the ASCII bulletin's footer shows, found as the
// number before " <footer_label>"; -1 when there is none.
long footer_count(const std::string& ascii_bulletin, const std::string& footer_label);

}  // namespace run_harness

#endif  // KELDARAN_TESTS_RUN_HARNESS_H_
