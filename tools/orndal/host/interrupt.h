// Ctrl-C ends every command at once, whatever it waits for. The driver holds
// a thread for seconds in a Read of a station that does not answer, and the
// end does not wait for it: the program ends without Shutdown. That loses
// nothing at the PLC: a request either reached it whole or not at all, and the
// PLC keeps no session for the driver to close.
#pragma once

#include <functional>

namespace orndal::tool {

// Starts watching for Ctrl-C (and SIGTERM; on Windows Ctrl-C and Ctrl-Break),
// and on POSIX for the terminal's changes of size. Call it first in main,
// before any thread starts. On an interrupt the
// registered cleanups run, newest first, the output is flushed, and the
// program ends with 128 + the signal number (130 for Ctrl-C).
void WatchForInterrupt();

// A cleanup for as long as the object lives: removing a private station file,
// putting the terminal right. It runs on the watching thread, so it takes
// whatever lock guards what it touches.
class CleanupOnInterrupt {
 public:
  explicit CleanupOnInterrupt(std::function<void()> work);
  ~CleanupOnInterrupt();
  CleanupOnInterrupt(const CleanupOnInterrupt&) = delete;
  CleanupOnInterrupt& operator=(const CleanupOnInterrupt&) = delete;

 private:
  unsigned long id_;
};

// Work to do each time the terminal changes size (SIGWINCH), for as long as
// the object lives: a live view redraws. It runs on the watching thread.
// Windows sends no such word; there a view asks for the size as it draws.
class OnTerminalResize {
 public:
  explicit OnTerminalResize(std::function<void()> work);
  ~OnTerminalResize();
  OnTerminalResize(const OnTerminalResize&) = delete;
  OnTerminalResize& operator=(const OnTerminalResize&) = delete;

 private:
  unsigned long id_;
};

}  // namespace orndal::tool
