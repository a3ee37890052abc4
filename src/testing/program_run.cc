/*
 * Builds a scratch directory, starts a child process in it with chosen arguments, environment,
 * limits and identity, and turns what the child prints and how it ends into a result. RunDirectory
 * holds the files, RunOptions says how to start, ProgramRun owns the process and its descriptors,
 * and RunResult is filled by wait(). The child is forked in ProgramRun's constructor, so signals
 * and /proc lookups belong between construction and wait(). Its pid is used only until the process
 * is reaped, which finished(), wait() or the destructor does. Setup failures before or at the fork
 * throw; failures in the child show as exit statuses.
 */
#include "testing/program_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace run_harness {

namespace fs = std::filesystem;

namespace {

constexpr const char SETPRIV[] = "/usr/bin/setpriv";

// Reads errno, so it must be called straight after the failed system call.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + strerror(errno));
}

// Applies |change| ("NAME=VALUE" or a bare "NAME") to |environment|.
void change_environment(std::vector<std::string>* environment, const std::string& change) {
  // A bare name has no '=', so find() gives npos and substr() takes the whole string.
  std::string name = change.substr(0, change.find('='));
  std::vector<std::string> kept;
  for (const std::string& setting : *environment) {
    // The '=' is part of the comparison: "TERM=xterm" drops "TERM=vt100" but keeps "TERMINFO=x".
    // Appending afterwards means the last change to a name wins.
    if (setting.compare(0, name.size() + 1, name + "=") != 0) kept.push_back(setting);
  }
  if (change.find('=') != std::string::npos) kept.push_back(change);
  *environment = kept;
}

// The steady clock keeps deadlines right when the wall clock is set during a run.
int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool running_as_root() { return geteuid() == 0; }

bool can_run_unprivileged() { return !running_as_root() || access(SETPRIV, X_OK) == 0; }

RunDirectory::RunDirectory() {
  // A writable array, because mkdtemp replaces the X's in place. The directory it makes has mode
  // 0700, hence the chmod below.
  char pattern[] = "/tmp/keldaran-run-XXXXXX";
  if (mkdtemp(pattern) == nullptr) fail("mkdtemp");
  root_ = pattern;
  // Others must reach work/ when a run drops its privileges.
  if (chmod(root_.c_str(), 0755) != 0) fail("chmod " + root_);
  work_ = root_ + "/work";
  if (mkdir(work_.c_str(), 0755) != 0) fail("mkdir " + work_);
}

RunDirectory::~RunDirectory() {
  std::error_code error;
  // A read-only directory inside would stop the removal for a non-root user.
  for (auto it = fs::recursive_directory_iterator(root_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // is_directory() follows links, so links are excluded; otherwise the permissions of a
    // directory outside root_ could change. The bits are added before increment() descends, so
    // that the directory can be listed.
    if (it->is_directory() && !it->is_symlink()) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  fs::remove_all(root_, error);
}

void RunDirectory::write(const std::string& name, const std::string& bytes, int mode) const {
  std::string path = at(name);
  // The mode given here is narrowed by the umask and does nothing to a file that already exists.
  // fchmod sets the exact mode at the end, so even a 0444 file can be filled through the open
  // descriptor.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail("open " + path);
  size_t done = 0;
  // write() may take fewer bytes than asked, so the rest is offered again from |done|.
  while (done < bytes.size()) {
    ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) fail("write " + path);
    done += static_cast<size_t>(written);
  }
  if (fchmod(fd, static_cast<mode_t>(mode)) != 0) fail("fchmod " + path);
  close(fd);
}

std::string RunDirectory::read(const std::string& name) const {
  std::ifstream in(at(name), std::ios::binary);
  if (!in) return "<missing " + name + ">";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool RunDirectory::exists(const std::string& name) const {
  struct stat info;
  // lstat does not follow links, so a dangling link counts as existing.
  return lstat(at(name).c_str(), &info) == 0;
}

void RunDirectory::make_directory(const std::string& name, int mode) const {
  std::string path = at(name);
  if (mkdir(path.c_str(), 0755) != 0) fail("mkdir " + path);
  // mkdir's mode is subject to the umask; chmod sets exactly the one asked for.
  if (chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) fail("chmod " + path);
}

std::vector<std::string> RunDirectory::entries() const {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(work_)) {
    // What a run keeps from run to run: the lock files and the spare commit
    // record.
    static const std::string SPARE_END = ".keldaran-journal-spare";
    std::string base = entry.path().filename().string();
    bool spare = base.size() > SPARE_END.size() &&
                 base.compare(base.size() - SPARE_END.size(), SPARE_END.size(), SPARE_END) == 0;
    if (base == ".keldaran.lock" || spare) continue;
    found.push_back(fs::relative(entry.path(), work_).string());
  }
  // Directory iteration has no defined order; sorting lets tests compare whole lists.
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::string> RunDirectory::temporaries() const {
  std::vector<std::string> found;
  // Builds on entries(), which has already dropped the spare commit record; its name would
  // otherwise match the test below.
  for (const std::string& entry : entries()) {
    std::string base = fs::path(entry).filename().string();
    if (base[0] == '.' && base.find(".keldaran-") != std::string::npos) found.push_back(entry);
  }
  return found;
}

void RunDirectory::hand_to_unprivileged_user() const {
  // lchown changes a link itself and not its target. root_ keeps its owner, so files placed beside
  // work/ are not handed over.
  if (lchown(work_.c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID) != 0) fail("lchown " + work_);
  for (const auto& entry : fs::recursive_directory_iterator(work_)) {
    std::string path = entry.path().string();
    if (lchown(path.c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID) != 0) fail("lchown " + path);
  }
}

std::string RunResult::row(int row) const {
  size_t start = 0;
  // Steps over row - 1 line feeds. With output "a\nb  \n", row 2 starts at offset 2 and ends at 5,
  // giving "b"; row 4 finds no third line feed and gives "".
  for (int i = 1; i < row; i++) {
    start = output.find('\n', start);
    if (start == std::string::npos) return "";
    start++;
  }
  size_t end = output.find('\n', start);
  std::string text =
      output.substr(start, end == std::string::npos ? std::string::npos : end - start);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool RunResult::has_line_holding(const std::string& text) const {
  for (const std::string& line : error_lines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> RunResult::error_lines() const {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < errors.size()) {
    size_t end = errors.find('\n', start);
    // A last line without a line feed still counts, while a final line feed adds no empty line:
    // "a\n\nb" and "a\n\nb\n" both give "a", "" and "b".
    if (end == std::string::npos) end = errors.size();
    lines.push_back(errors.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string RunResult::describe() const {
  // Checked first, because a run that timed out may have no exit status, leaving |status| at -1.
  if (timed_out) return "timed out";
  if (signalled) return std::string("killed by signal ") + strsignal(signal_number);
  return "exit status " + std::to_string(status);
}

// Memory is allocated before the fork because the child of a threaded process has only the forking
// thread: a heap lock held by another thread would stay locked there for good. Keep the child's
// branch to plain system calls.
ProgramRun::ProgramRun(const RunDirectory& directory, const RunOptions& options)
    : timeout_ms_(options.timeout_ms) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> words = options.wrapper;
  bool drop = options.unprivileged && running_as_root();
  if (drop) {
    // The command line is built in the order wrapper, setpriv, program, arguments. A wrapper such
    // as strace therefore keeps the test's own user, and only what setpriv runs changes identity.
    words.insert(words.end(), {SETPRIV, "--reuid=" + std::to_string(UNPRIVILEGED_ID),
                               "--regid=" + std::to_string(UNPRIVILEGED_ID), "--clear-groups"});
  } else if (options.user != 0) {
    std::string groups;
    // Groups 10 and 20 become "--groups=10,20". Without any, the supplementary groups are cleared,
    // so that the test user's own do not carry over.
    for (gid_t group : options.groups)
      groups += (groups.empty() ? "" : ",") + std::to_string(group);
    words.insert(words.end(),
                 {SETPRIV, "--reuid=" + std::to_string(options.user),
                  "--regid=" + std::to_string(options.group ? options.group : options.user)});
    words.push_back(groups.empty() ? std::string("--clear-groups") : "--groups=" + groups);
  }
  words.push_back(options.program.empty() ? std::string(KELDARAN_BINARY) : options.program);
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  // These pointers lead into |words|, which must not change from here until the exec; the same
  // holds for |environment| and envp.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string work = directory.work();

  // The child's environment: this one's, with the options' changes.
  std::vector<std::string> environment;
  for (char** setting = environ; *setting != nullptr; setting++) environment.push_back(*setting);
  if (options.pseudo_terminal) {
    change_environment(&environment, "TERM=xterm");
    change_environment(&environment, "NO_COLOR");
  }
  // Applied last, so a caller can override the terminal settings above.
  for (const std::string& change : options.environment) change_environment(&environment, change);
  std::vector<char*> envp;
  for (std::string& setting : environment) envp.push_back(setting.data());
  envp.push_back(nullptr);
  // A wrapper or a tool may be named without its directory.
  std::string command = argv[0];
  // execve does not search PATH, so the search is done here. argv[0] keeps the bare name, and a
  // name found nowhere is passed on unchanged.
  if (command.find('/') == std::string::npos) {
    for (const char* directory : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
      if (access((directory + command).c_str(), X_OK) == 0) {
        command = directory + command;
        break;
      }
    }
  }

  // Either a pseudo-terminal for all three standard files, or /dev/null,
  // a pipe (or the output file) and a pipe.
  int output_fds[2] = {-1, -1};
  int error_fds[2] = {-1, -1};
  int null_fd = -1;
  int output_file_fd = -1;
  if (!options.pseudo_terminal) {
    // Close-on-exec keeps a program started from another thread from inheriting a write end, which
    // would hold back end of file here. The copies dup2 makes in the child do not carry the flag.
    if (pipe2(output_fds, O_CLOEXEC) != 0) fail("pipe2");
    if (pipe2(error_fds, O_CLOEXEC) != 0) fail("pipe2");
    null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0) fail("open /dev/null");
    if (!options.output_file.empty()) {
      // With an output file the pipe's write end is never written to, and it closes at the child's
      // exec, so wait() sees end of file at once and |output| stays empty.
      output_file_fd =
          open(options.output_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      if (output_file_fd < 0) fail("open " + options.output_file);
    }
    pid_ = fork();
  } else {
    winsize size = {};
    size.ws_row = static_cast<unsigned short>(options.terminal_rows);
    size.ws_col = static_cast<unsigned short>(options.terminal_columns);
    // The master side goes in output_fds[0] and the child gets the terminal as descriptors 0, 1
    // and 2. error_fds stays at -1, so wait() skips it.
    pid_ = forkpty(&output_fds[0], nullptr, nullptr, &size);
    // Runs started from other threads must not keep the terminal open.
    if (pid_ > 0) fcntl(output_fds[0], F_SETFD, FD_CLOEXEC);
  }
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    // Statuses 120 to 123 and 127 tell which step failed before the program began. _exit leaves
    // the test's buffered output and exit handlers, copied by the fork, alone.
    if (chdir(work.c_str()) != 0) _exit(120);
    if (!options.pseudo_terminal) {
      int output = output_file_fd >= 0 ? output_file_fd : output_fds[1];
      if (dup2(null_fd, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
          dup2(error_fds[1], STDERR_FILENO) < 0) {
        _exit(121);
      }
    }
    umask(static_cast<mode_t>(options.umask));
    // Ignored signals stay ignored across exec. With SIGXFSZ ignored, a write past the size limit
    // fails with EFBIG instead of killing the program. SIGPIPE is put back to its default in case
    // the tests ignore it; |ignored_signals| comes later and can ignore it again.
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_DFL);
    if (options.file_size_limit >= 0) {
      struct rlimit limit;
      limit.rlim_cur = static_cast<rlim_t>(options.file_size_limit);
      limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(122);
    }
    if (options.address_space_limit >= 0) {
      struct rlimit limit;
      limit.rlim_cur = static_cast<rlim_t>(options.address_space_limit);
      limit.rlim_max = static_cast<rlim_t>(options.address_space_limit);
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(123);
    }
    for (int signal_number : options.ignored_signals) signal(signal_number, SIG_IGN);
    execve(command.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (null_fd >= 0) close(null_fd);
  if (output_file_fd >= 0) close(output_file_fd);
  // The parent must drop its write ends, or reading would never reach end of file.
  if (output_fds[1] >= 0) close(output_fds[1]);
  if (error_fds[1] >= 0) close(error_fds[1]);
  output_fd_ = output_fds[0];
  error_fd_ = error_fds[0];
}

ProgramRun::~ProgramRun() {
  // A run abandoned before its end is killed and reaped, so neither a process nor a zombie
  // outlives the object.
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (output_fd_ >= 0) close(output_fd_);
  if (error_fd_ >= 0) close(error_fd_);
}

bool ProgramRun::finished() {
  if (reaped_) return true;
  // WNOHANG returns 0 while the process runs. The status is kept for wait(), since a process can
  // be reaped only once.
  pid_t done = waitpid(pid_, &wait_status_, WNOHANG);
  if (done == pid_) reaped_ = true;
  return reaped_;
}

void ProgramRun::send_signal(int signal_number) const {
  // After reaping, the pid may belong to an unrelated process.
  if (!reaped_) kill(pid_, signal_number);
}

pid_t ProgramRun::program_pid() const {
  pid_t current = pid_;
  // Follows the first child listed at each level, at most eight deep, and stops where there is
  // none or the list cannot be read. setpriv adds no level, because it execs the program in its
  // own place.
  for (int depth = 0; depth < 8; depth++) {
    std::string self = std::to_string(current);
    std::ifstream children("/proc/" + self + "/task/" + self + "/children");
    pid_t child = 0;
    if (!(children >> child)) break;
    current = child;
  }
  return current;
}

int ProgramRun::open_temporaries(const RunDirectory& directory) const {
  if (reaped_) return 0;
  std::string fds = "/proc/" + std::to_string(program_pid()) + "/fd";
  DIR* listing = opendir(fds.c_str());
  if (listing == nullptr) return 0;
  int count = 0;
  while (dirent* entry = readdir(listing)) {
    char target[PATH_MAX];
    ssize_t length = readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    // "." and ".." are not links, so readlink fails on them and they are passed over.
    if (length <= 0) continue;
    std::string name(target, static_cast<size_t>(length));
    // The added slash keeps a sibling such as "work2" from matching "work".
    if (name.rfind(directory.work() + "/", 0) != 0) continue;
    if (name.find("/#") != std::string::npos || name.find(".keldaran-") != std::string::npos) {
      count++;
    }
  }
  closedir(listing);
  return count;
}

RunResult ProgramRun::wait() {
  RunResult result;
  // The limit counts from this call, not from the start of the process, and covers both the
  // reading and the wait for the exit.
  int64_t deadline = now_ms() + timeout_ms_;
  char buffer[4096];
  // Both pipes are read as they fill, so that neither can stall the run.
  int* fds[2] = {&output_fd_, &error_fd_};
  std::string* into[2] = {&result.output, &result.errors};
  while (output_fd_ >= 0 || error_fd_ >= 0) {
    int64_t left = deadline - now_ms();
    if (left <= 0) {
      result.timed_out = true;
      break;
    }
    // poll skips negative descriptors, so a stream that has ended needs no special case. A hang-up
    // is reported in revents even though only POLLIN is asked for.
    struct pollfd wanted[2] = {{output_fd_, POLLIN, 0}, {error_fd_, POLLIN, 0}};
    int ready = poll(wanted, 2, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    for (int i = 0; i < 2; i++) {
      if (*fds[i] < 0 || wanted[i].revents == 0) continue;
      ssize_t got = read(*fds[i], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // Zero is the end of a pipe. A pseudo-terminal whose other side has closed gives the error
      // EIO instead, so errors also end the stream.
      if (got <= 0) {
        close(*fds[i]);
        *fds[i] = -1;
        continue;
      }
      into[i]->append(buffer, static_cast<size_t>(got));
    }
  }
  // End of output is not the end of the process, which may close its output and run on, so its
  // exit is polled for until the same deadline.
  while (!result.timed_out && !finished()) {
    if (now_ms() >= deadline) {
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // What was read before the limit stays in |result|. If finished() had already reaped the
  // process, there is nothing to kill and its status is recorded below along with |timed_out|.
  if (result.timed_out && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &wait_status_, 0);
    reaped_ = true;
    return result;
  }
  if (WIFEXITED(wait_status_)) {
    result.exited = true;
    result.status = WEXITSTATUS(wait_status_);
  } else if (WIFSIGNALED(wait_status_)) {
    result.signalled = true;
    result.signal_number = WTERMSIG(wait_status_);
  }
  return result;
}

RunResult run_program(const RunDirectory& directory, const RunOptions& options) {
  ProgramRun run(directory, options);
  return run.wait();
}

RunResult run_built_keldaran(const RunDirectory& directory,
                             const std::vector<std::string>& arguments) {
  RunOptions options;
  options.arguments = arguments;
  return run_program(directory, options);
}

bool command_works(const std::string& shell_command) {
  // The parentheses make the redirection cover the whole command, as in "a; b", and not only its
  // last part.
  return system(("(" + shell_command + ") > /dev/null 2>&1").c_str()) == 0;
}

void run_under_strace(RunOptions* options, const std::string& what) {
  // Replaces any wrapper set earlier. -f follows child processes, and -o keeps the trace out of
  // the standard error that the test reads.
  options->wrapper = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=" + what};
  const char* asan = getenv("ASAN_OPTIONS");
  std::string setting = std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "");
  std::vector<std::string> kept;
  for (const std::string& change : options->environment) {
    // A setting in |options| displaces the inherited one, as it would at the start of the run.
    // "ASAN_OPTIONS=a=1" becomes "ASAN_OPTIONS=a=1:detect_leaks=0".
    if (change.rfind("ASAN_OPTIONS=", 0) == 0) {
      setting = change + ":";
    } else {
      kept.push_back(change);
    }
  }
  kept.push_back(setting + "detect_leaks=0");
  options->environment = kept;
}

bool can_strace() { return command_works("strace -qq -o /dev/null true"); }

// The root check comes first, so no shell is started for another user.
bool can_unshare() { return running_as_root() && command_works("unshare -m true"); }

// Meant for RunOptions::environment. When combined with run_under_strace, add these first: that
// function extends an ASAN_OPTIONS entry it finds, while one added after it would replace its
// detect_leaks=0.
std::vector<std::string> plain_rename_environment() {
  // A sanitizer build must be told that the shim comes first.
  const char* asan = getenv("ASAN_OPTIONS");
  return {std::string(PLAIN_RENAME_PRELOAD) + PLAIN_RENAME_SHIM,
          std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
              "verify_asan_link_order=0"};
}

}  // namespace run_harness
