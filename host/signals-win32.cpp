// The console's control events and the waits, over Win32. The control handler runs on a
// thread of its own: it only records the event and sets the wake event, which every wait of
// the program watches, so Ctrl-C, Ctrl-Break and closing the console window end the program
// from the next wait or file call (ProgramEnd with 130, as Ctrl-C on Linux), never inside a
// file write. Windows ends the process as soon as the handler of a close, log-off or
// shut-down returns, so that handler holds on until the main thread has given the console
// back and ends the process itself.
//
// The console's input handle is signalled for every input record, not only for keys: a wait
// for keys takes the other records off the queue itself and acts on a resize, so it sleeps
// until a key is there. It also wakes four times a second to look at the window's size, as
// not every console tells of a resize.

#include <io.h>
#include <windows.h>

#include <csignal>
#include <utility>

#include "host/signals.h"
#include "machine/ending.h"
#include "machine/runerror.h"

namespace {

HANDLE wakeEvent = nullptr;
std::function<void()> resizeHandler;

constexpr int kInterruptedExit = 128 + SIGINT;
// How long a close handler holds on; Windows gives it 5 seconds.
constexpr DWORD kCloseGraceMs = 4500;

BOOL WINAPI OnControlEvent(DWORD type) {
  RequestEnd(SIGINT, false);  // every control event ends the program as Ctrl-C does
  if (wakeEvent) SetEvent(wakeEvent);
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    Sleep(kCloseGraceMs);
  }
  return TRUE;
}

// Not every console tells of a resized window with an input record (the classic console does
// only when the buffer's size changes), so a wait for keys also looks at the window's size
// this often, through the buffer that is active then, the mirror's.
constexpr DWORD kWindowCheckMs = 250;
HANDLE activeBuffer = INVALID_HANDLE_VALUE;
COORD windowSize = {0, 0};

// Calls the resize handler when the console window's size changed since the last look.
void CheckWindowSize() {
  if (!resizeHandler) return;
  if (activeBuffer == INVALID_HANDLE_VALUE) {
    activeBuffer =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (activeBuffer == INVALID_HANDLE_VALUE) return;
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(activeBuffer, &info)) return;
  COORD size = {static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
  bool first = windowSize.X == 0;
  bool changed = size.X != windowSize.X || size.Y != windowSize.Y;
  windowSize = size;
  if (changed && !first) resizeHandler();
}

// Takes the records that are not key presses off the front of the console's input queue,
// acting on a resize. True when a key press is at the front, false when the queue is empty.
// A handle that is not a console counts as readable when signalled.
bool KeyAtFront(HANDLE in) {
  for (;;) {
    INPUT_RECORD rec;
    DWORD got = 0;
    if (!PeekConsoleInputW(in, &rec, 1, &got)) return true;
    if (got == 0) return false;
    if (rec.EventType == KEY_EVENT && rec.Event.KeyEvent.bKeyDown) return true;
    if (!ReadConsoleInputW(in, &rec, 1, &got)) return true;
    if (rec.EventType == WINDOW_BUFFER_SIZE_EVENT && resizeHandler) {
      resizeHandler();
      windowSize = {0, 0};  // the next look takes the new size as it is
    }
  }
}

long long NowNs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<long long>(static_cast<double>(now.QuadPart) * 1e9 /
                                static_cast<double>(frequency.QuadPart));
}

DWORD MsUntil(const timespec& deadline) {
  long long ns = (deadline.tv_sec * 1000000000LL + deadline.tv_nsec) - NowNs();
  if (ns <= 0) return 0;
  long long ms = (ns + 999999) / 1000000;  // rounded up, so a wait never ends early
  return ms > 1000000 ? 1000000 : static_cast<DWORD>(ms);
}

}  // namespace

// The console's handler list holds the control handler; nothing of the process's own is
// replaced.
struct SignalHandlers::Replaced {};

SignalHandlers::SignalHandlers() {
  wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!wakeEvent) return;
  ClearRequestedEnd();
  if (!SetConsoleCtrlHandler(OnControlEvent, TRUE)) {
    CloseHandle(wakeEvent);
    wakeEvent = nullptr;
    return;
  }
  replaced_ = std::make_unique<Replaced>();
}

SignalHandlers::~SignalHandlers() {
  if (!replaced_) return;
  // A close handler still holding on keeps the process alive until the program ends it.
  SetConsoleCtrlHandler(OnControlEvent, FALSE);
  resizeHandler = nullptr;
  if (activeBuffer != INVALID_HANDLE_VALUE) CloseHandle(activeBuffer);
  activeBuffer = INVALID_HANDLE_VALUE;
  windowSize = {0, 0};
}

void SetResizeHandler(std::function<void()> handler) {
  resizeHandler = std::move(handler);
}

bool WaitReadable(int fd, const timespec* deadline) {
  HANDLE in = fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
  if (fd >= 0 && in == INVALID_HANDLE_VALUE) throw ProgramEnd{kInterruptedExit, {}, {}};
  for (;;) {
    ActOnRequestedEnd();
    // Without the handlers (in tests) there is no wake event to watch.
    HANDLE handles[2];
    DWORD count = 0;
    DWORD wakeIndex = MAXDWORD, inIndex = MAXDWORD;
    if (wakeEvent) handles[wakeIndex = count++] = wakeEvent;
    if (in != INVALID_HANDLE_VALUE) handles[inIndex = count++] = in;
    DWORD timeout = deadline ? MsUntil(*deadline) : INFINITE;
    if (inIndex != MAXDWORD && resizeHandler) {
      CheckWindowSize();
      if (timeout > kWindowCheckMs) timeout = kWindowCheckMs;
    }
    DWORD r = count ? WaitForMultipleObjects(count, handles, FALSE, timeout)
                    : (SleepEx(timeout, FALSE), WAIT_TIMEOUT);
    if (r == WAIT_OBJECT_0 + wakeIndex) continue;  // the event is acted on at the top of the loop
    if (r == WAIT_OBJECT_0 + inIndex) {
      if (KeyAtFront(in)) return true;
      continue;
    }
    if (r == WAIT_TIMEOUT) {
      if (deadline && MsUntil(*deadline) == 0) return false;
      continue;
    }
    // The console has gone.
    throw ProgramEnd{kInterruptedExit, {}, {}};
  }
}

void EndBySignal(int) {}

timespec MonotonicAfterMs(long ms) {
  long long ns = NowNs() + static_cast<long long>(ms) * 1000000LL;
  timespec t;
  t.tv_sec = static_cast<time_t>(ns / 1000000000LL);
  t.tv_nsec = static_cast<long>(ns % 1000000000LL);
  return t;
}
