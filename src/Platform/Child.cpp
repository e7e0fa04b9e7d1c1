// A job in a forked child, its bytes back through a pipe; signals that end
// the process at once.
#include "Platform/Platform.h"
#include "Platform/PlatformLocal.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace Platform {

// Forks so that job runs in a child while the parent collects what it writes to a pipe, then reaps
// the child and turns its exit status into the result. Output is filled as the bytes arrive, so it
// may hold part of them when false is returned. Apart from this, a TEndOnSignals object replaces
// the SIGTERM and SIGINT handlers for its lifetime and puts the former ones back when destroyed.
bool RunInChild(const std::function<int(std::vector<uint8_t>& bytes)>& job, std::vector<uint8_t>& output) {
  output.clear();
  int fds[2];
  if (::pipe(fds) != 0) return false;
  // Fork copies unflushed stdio buffers; emptied first, they cannot be written a second time by a
  // flush in the child.
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (child == 0) {
    ::close(fds[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    // A parent that died before prctl took effect sends no death signal; the changed parent ID
    // shows it.
    if (::getppid() != parent) _exit(1);
    Local::ForgetCurrentGLContext();
    SetHeadless(true);
    int code = 1;
    std::vector<uint8_t> bytes;
    try {
      code = job(bytes);
    } catch (...) {
      code = 1;
    }
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t written = ::write(fds[1], bytes.data() + done, bytes.size() - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        code = 1;
        break;
      }
      done += static_cast<size_t>(written);
    }
    ::close(fds[1]);
    // No destructors: the parent's windows, context and files are its own.
    _exit(code);
  }
  ::close(fds[1]);
  uint8_t buffer[4096];
  // Reads to end of file before waiting: a child with more bytes than the pipe holds blocks in
  // write until they are taken, so waitpid first would deadlock.
  for (;;) {
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.insert(output.end(), buffer, buffer + got);
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// Uses _exit because it may be called from a signal handler. 130 is 128 + 2, the shell's code for
// SIGINT.
extern "C" void EndAtOnce(int signal) { _exit(signal == SIGINT ? 130 : 1); }

struct TPreviousHandlers {
  struct sigaction Term {}, Interrupt {};
};

}  // namespace

TEndOnSignals::TEndOnSignals() : Previous(new TPreviousHandlers) {
  auto* previous = static_cast<TPreviousHandlers*>(Previous);
  struct sigaction end {};
  end.sa_handler = EndAtOnce;
  sigemptyset(&end.sa_mask);
  sigaction(SIGTERM, &end, &previous->Term);
  sigaction(SIGINT, &end, &previous->Interrupt);
}

TEndOnSignals::~TEndOnSignals() {
  auto* previous = static_cast<TPreviousHandlers*>(Previous);
  sigaction(SIGTERM, &previous->Term, nullptr);
  sigaction(SIGINT, &previous->Interrupt, nullptr);
  delete previous;
}

}  // namespace Platform
