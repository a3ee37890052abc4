// The pager on POSIX systems: /bin/sh -c COMMAND, fed through a pipe.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pager.h"

struct PagerPipe::State {
  pid_t child = -1;
  int input = -1;
  bool quit = false;
  struct sigaction old_interrupt, old_quit, old_pipe;
};

PagerPipe::PagerPipe() : state_(new State) {}

PagerPipe::~PagerPipe() {
  finish();
  delete state_;
}

bool PagerPipe::start(const char* command) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return false;
  // The pager reads the keyboard; Ctrl-C there is the pager's, and this
  // program waits for it rather than leaving it behind. A pager that quits
  // early closes the pipe, which must not end this program either.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &state_->old_interrupt);
  sigaction(SIGQUIT, &ignore, &state_->old_quit);
  sigaction(SIGPIPE, &ignore, &state_->old_pipe);
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_ends[0], STDIN_FILENO);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    sigaction(SIGINT, &state_->old_interrupt, nullptr);
    sigaction(SIGQUIT, &state_->old_quit, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_ends[0]);
  if (child < 0) {
    ::close(pipe_ends[1]);
    sigaction(SIGINT, &state_->old_interrupt, nullptr);
    sigaction(SIGQUIT, &state_->old_quit, nullptr);
    sigaction(SIGPIPE, &state_->old_pipe, nullptr);
    return false;
  }
  state_->child = child;
  state_->input = pipe_ends[1];
  state_->quit = false;
  return true;
}

void PagerPipe::write(const char* data, size_t size) {
  while (state_->input >= 0 && !state_->quit && size > 0) {
    ssize_t written = ::write(state_->input, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      state_->quit = true;  // The pager has quit.
      break;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

bool PagerPipe::finish() {
  if (state_->child < 0) return false;
  ::close(state_->input);
  state_->input = -1;
  int status = 0;
  while (::waitpid(state_->child, &status, 0) < 0 && errno == EINTR) {
  }
  state_->child = -1;
  sigaction(SIGINT, &state_->old_interrupt, nullptr);
  sigaction(SIGQUIT, &state_->old_quit, nullptr);
  sigaction(SIGPIPE, &state_->old_pipe, nullptr);
  // The shell says 127 when it found no such command.
  return !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

bool program_on_path(const char* name) {
  const char* path = ::getenv("PATH");
  if (path == nullptr) return false;
  std::string directories = path;
  size_t start = 0;
  while (start <= directories.size()) {
    size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    std::string directory = directories.substr(start, end - start);
    std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + name;
    struct stat facts;
    if (::stat(candidate.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}
