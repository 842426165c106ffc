// What the host tool needs of the operating system, one file per platform
// (posix/host_platform.cpp, win32/host_platform.cpp): loading a library the
// way an HMI host does, where the tool's own libraries are, and the terminal.
#pragma once

#include <cstdio>
#include <string>

namespace orndal::tool {

// Loads a shared library by path; null with `*error` set when it cannot.
void* OpenSharedLibrary(const std::string& path, std::string* error);
// The exported function `name`, or null.
void* FindLibraryFunction(void* library, const char* name);
void CloseSharedLibrary(void* library);

// The driver that the tool loads unless told otherwise: the one of the same
// build, in lib/ beside the tool's bin/.
std::string DefaultDriverPath();

// True when `stream` is an interactive terminal; then also switches on the
// terminal's handling of cursor-movement escapes where it needs that.
bool IsInteractiveTerminal(std::FILE* stream);

}  // namespace orndal::tool
