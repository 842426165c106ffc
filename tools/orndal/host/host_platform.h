// What the host tool needs of the operating system, one file per platform
// (posix/host_platform.cpp, win32/host_platform.cpp), besides loading a
// library the way an HMI host does (driver/shared/vpi_host.h): where the
// tool's own libraries are, the terminal, the local address towards a PLC,
// private directories and Ctrl-C.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace orndal::tool {

// The local IPv4 address (host order) that the system sends from towards
// `peer`, as it picks it for a socket bound to any address; 0 when unknown.
uint32_t SourceAddressTowards(uint32_t peer);

// The HEI library that the loaded `driver` took its HEI functions from: its
// file (empty when none is found), and the exported function `name` of that
// library (null when it has none).
std::string HeiLibraryPath(void* driver);
void* FindHeiLibraryFunction(void* driver, const char* name);

// The driver that the tool loads unless told otherwise: the one of the same
// build, in lib/ beside the tool's bin/.
std::string DefaultDriverPath();

// Has the console show the tool's output as UTF-8 (the banner's box drawing,
// the tables) for as long as the tool runs; nothing to do where terminals
// take UTF-8 anyway. Call it once, at the start.
void UseUtf8Console();

// Writes UTF-8 text to `stream`: to a Windows console as UTF-16, which no
// code page can garble (nor a C runtime that converts console output on its
// own), elsewhere as it is.
void WriteUtf8(std::FILE* stream, const std::string& text);

// True when `stream` is an interactive terminal; then also switches on the
// terminal's handling of cursor-movement escapes where it needs that.
bool IsInteractiveTerminal(std::FILE* stream);
// The size in characters of the terminal that `stream` writes to (on
// Windows, of the console's visible window); false when it cannot tell.
bool TerminalSize(std::FILE* stream, int* columns, int* lines);

// A new, empty directory under the system's temporary directory that only the
// calling user may enter; empty when none could be made.
std::string MakePrivateDirectory(const std::string& namePrefix);

// Calls `onInterrupt` with the signal number (SIGINT for Ctrl-C and
// Ctrl-Break, SIGTERM) on a thread of its own, never in a signal handler,
// and `onResize` there each time the terminal changes size (SIGWINCH; a
// Windows console sends no such signal). Call it before any other thread
// starts: on POSIX the signals are blocked in the calling thread and so in
// every thread it starts later.
void StartInterruptWatch(void (*onInterrupt)(int signal), void (*onResize)());

}  // namespace orndal::tool
