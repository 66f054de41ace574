#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include "host/signals.h"
#include "machine/ending.h"
#include "machine/runerror.h"

namespace {

// The handlers' state is global, as a signal handler reaches nothing else.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
int wakePipe[2] = {-1, -1};
volatile sig_atomic_t resized = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)
// The waits of every service (keys, clock) run it; they reach no object of the program.
std::function<void()> resizeHandler;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The signals whose default action ends the process, other than the three above; SIGPIPE
// is ignored for the whole run (ProgramOutput) and the real-time signals are added at run
// time.
constexpr int kFatalSignals[] = {
    SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
struct SavedAction {
  int sig;
  struct sigaction action;
};

// Filled before the terminal is taken over, read only by the handler.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
char restoreBytes[1024];
size_t restoreLength = 0;
termios restoreModes;
volatile sig_atomic_t restoreArmed = 0;
// A stack of its own, so that a stack overflow's SIGSEGV still gives the terminal back.
alignas(16) char altStack[64 * 1024];
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// The signals that a fault of the program itself raises (or abort). Sent by another process
// they are ends asked for like the rest.
bool RaisedByAFault(int sig, const siginfo_t* info) {
  switch (sig) {
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGTRAP:
    case SIGSYS:
    case SIGABRT:
      return info == nullptr || (info->si_code != SI_USER && info->si_code != SI_QUEUE);
    default:
      return false;
  }
}

void Wake() {
  if (wakePipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(wakePipe[1], &byte, 1);
    (void)ignored;  // a full pipe already wakes the wait
  }
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  int savedErrno = errno;
  if (!RaisedByAFault(sig, info)) {
    // Sent from outside: the next wait or file call ends the program, what was changed is
    // put back on the way out, and the entry raises the signal again at the end.
    RequestEnd(sig, true);
    Wake();
    errno = savedErrno;
    return;
  }
  // A fault: the program cannot go on, so the terminal is given back here and the files are
  // left as they are (every rewrite is whole or not done).
  if (restoreArmed) {
    restoreArmed = 0;
    const char* p = restoreBytes;
    size_t left = restoreLength;
    while (left > 0) {
      ssize_t put = write(STDOUT_FILENO, p, left);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;
      p += put;
      left -= static_cast<size_t>(put);
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &restoreModes);
  }
  EndBySignal(sig);
}

// Installs OnFatalSignal for every fatal signal not ignored; what it replaced goes to saved.
void InstallFatalHandlers(std::vector<SavedAction>& saved) {
  stack_t ss = {};
  ss.ss_sp = altStack;
  ss.ss_size = sizeof altStack;
  sigaltstack(&ss, nullptr);
  std::vector<int> sigs(std::begin(kFatalSignals), std::end(kFatalSignals));
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigs.push_back(sig);
  struct sigaction sa = {};
  sa.sa_sigaction = OnFatalSignal;
  sigfillset(&sa.sa_mask);  // nothing else runs while the terminal is put back
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  for (int sig : sigs) {
    SavedAction old{sig, {}};
    if (sigaction(sig, nullptr, &old.action) != 0) continue;
    // A signal ignored by whoever started us does not end the process; it stays ignored.
    if (old.action.sa_handler == SIG_IGN) continue;
    if (sigaction(sig, &sa, nullptr) == 0) saved.push_back(old);
  }
}

void OnSignal(int sig) {
  int savedErrno = errno;
  if (sig == SIGWINCH) {
    resized = 1;
  } else {
    RequestEnd(sig, false);
  }
  Wake();
  errno = savedErrno;
}

void Drain() {
  char buf[64];
  while (read(wakePipe[0], buf, sizeof buf) > 0) {
  }
}

// Acts on what the handlers recorded: ends the program or runs the resize handler.
void HandleSignals() {
  ActOnRequestedEnd();
  if (resized) {
    resized = 0;
    if (resizeHandler) resizeHandler();
  }
}

int MsUntil(const timespec& deadline) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long ns = (deadline.tv_sec - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
  if (ns <= 0) return 0;
  long long ms = (ns + 999999) / 1000000;  // rounded up, so a wait never ends early
  return ms > 1000000 ? 1000000 : static_cast<int>(ms);
}

}  // namespace

struct SignalHandlers::Replaced {
  struct sigaction ending[3];
  struct sigaction winch;
  std::vector<SavedAction> fatal;
};

SignalHandlers::SignalHandlers() {
  if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    wakePipe[0] = wakePipe[1] = -1;
    return;
  }
  replaced_ = std::make_unique<Replaced>();
  ClearRequestedEnd();
  resized = 0;
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // Restarted calls: the waits learn of a signal through the pipe, and a terminal write in
  // curses is never cut short by one.
  sa.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) {
    sigaction(kEndingSignals[i], nullptr, &replaced_->ending[i]);
    // Ignored by whoever started us (nohup, an init system, a shell's job in the background):
    // it stays ignored, and does not end the run it was meant to leave alone.
    if (replaced_->ending[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &sa, nullptr);
  }
  sigaction(SIGWINCH, &sa, &replaced_->winch);
  InstallFatalHandlers(replaced_->fatal);
}

void ArmTerminalRestore(const char* bytes, size_t n, const termios& modes) {
  restoreArmed = 0;
  restoreLength = n < sizeof restoreBytes ? n : sizeof restoreBytes;
  std::memcpy(restoreBytes, bytes, restoreLength);
  restoreModes = modes;
  restoreArmed = 1;
}

void DisarmTerminalRestore() {
  restoreArmed = 0;
}

SignalHandlers::~SignalHandlers() {
  if (!replaced_) return;
  restoreArmed = 0;
  for (const SavedAction& saved : replaced_->fatal) sigaction(saved.sig, &saved.action, nullptr);
  for (int i = 0; i < 3; ++i) sigaction(kEndingSignals[i], &replaced_->ending[i], nullptr);
  sigaction(SIGWINCH, &replaced_->winch, nullptr);
  for (int& fd : wakePipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  resizeHandler = nullptr;
}

void SetResizeHandler(std::function<void()> handler) {
  resizeHandler = std::move(handler);
}

bool WaitReadable(int fd, const timespec* deadline) {
  for (;;) {
    HandleSignals();
    pollfd fds[2] = {{wakePipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
    int timeout = deadline ? MsUntil(*deadline) : -1;
    int n = poll(fds, fd >= 0 ? 2 : 1, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      EndProgram(128 + SIGHUP);
    }
    if (fds[0].revents) {
      Drain();
      continue;  // the signal is acted on at the top of the loop
    }
    if (fd >= 0 && fds[1].revents) {
      if (fds[1].revents & POLLIN) return true;
      // POLLHUP, POLLERR or POLLNVAL without data: the terminal has gone.
      EndProgram(128 + SIGHUP);
    }
    if (n == 0 && deadline && MsUntil(*deadline) == 0) return false;
  }
}

void EndBySignal(int sig) {
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

timespec MonotonicAfterMs(long ms) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_sec += ms / 1000;
  t.tv_nsec += (ms % 1000) * 1000000L;
  if (t.tv_nsec >= 1000000000L) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000L;
  }
  return t;
}
