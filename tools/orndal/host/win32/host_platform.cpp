// Win32: the modules' files from GetModuleFileName, the console
// and its Ctrl-C handler (which Windows runs on a thread of its own), a UDP
// socket's route.
#include "tools/orndal/host/host_platform.h"

#include <winsock2.h>
#include <windows.h>
#include <io.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace orndal::tool {
namespace {

void (*interruptHandler)(int) = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  interruptHandler(SIGINT);
  return TRUE;
}

}  // namespace

namespace {

// The driver imports its HEI functions from the DLL of this name, and a
// process holds one module of a name: the one the driver brought in.
HMODULE HeiModule() { return GetModuleHandleA("hei32_2.dll"); }

}  // namespace

std::string HeiLibraryPath(void* /*driver*/) {
  const HMODULE hei = HeiModule();
  char file[MAX_PATH];
  const DWORD length = hei != nullptr ? GetModuleFileNameA(hei, file, sizeof file) : 0;
  return length != 0 && length < sizeof file ? std::string(file, length) : std::string();
}

void* FindHeiLibraryFunction(void* /*driver*/, const char* name) {
  const HMODULE hei = HeiModule();
  return hei != nullptr ? reinterpret_cast<void*>(GetProcAddress(hei, name)) : nullptr;
}

uint32_t SourceAddressTowards(uint32_t peer) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
  uint32_t source = 0;
  // Connecting a UDP socket sends nothing; it only picks the route.
  const SOCKET probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (probe != INVALID_SOCKET) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr.s_addr = htonl(peer);
    sockaddr_in from{};
    int length = sizeof from;
    if (connect(probe, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&from), &length) == 0) {
      source = ntohl(from.sin_addr.s_addr);
    }
    closesocket(probe);
  }
  WSACleanup();
  return source;
}

std::string DefaultDriverPath() {
  // In the Windows build the DLLs land beside the programs, in bin/.
  char program[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
  if (length != 0 && length < sizeof program) {
    std::string beside(program, length);
    const size_t slash = beside.find_last_of("\\/");
    beside = (slash == std::string::npos ? std::string() : beside.substr(0, slash + 1)) + "ORNDAL32.dll";
    if (GetFileAttributesA(beside.c_str()) != INVALID_FILE_ATTRIBUTES) return beside;
  }
  // Left to the loader's search path.
  return "ORNDAL32.dll";
}

namespace {

UINT consoleCodePageBefore = 0;

// At exit: what the tool printed is shown in UTF-8 before the code page goes back.
void RestoreConsoleCodePage() {
  std::fflush(stdout);
  std::fflush(stderr);
  SetConsoleOutputCP(consoleCodePageBefore);
}

}  // namespace

void UseUtf8Console() {
  // The console keeps its code page after the tool ends: give it back.
  consoleCodePageBefore = GetConsoleOutputCP();
  if (consoleCodePageBefore != 0 && consoleCodePageBefore != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    std::atexit(RestoreConsoleCodePage);
  }
}

void WriteUtf8(std::FILE* stream, const std::string& text) {
  const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (text.empty() || console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
    std::fputs(text.c_str(), stream);
    return;
  }
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  // What the stream holds goes first.
  std::fflush(stream);
  DWORD written = 0;
  WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

bool IsInteractiveTerminal(std::FILE* stream) {
  if (_isatty(_fileno(stream)) == 0) return false;
  const HANDLE console = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
    SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
  return true;
}

bool TerminalSize(std::FILE* stream, int* columns, int* lines) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  const HANDLE console = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) return false;
  // The visible window, not the buffer with its thousands of lines.
  *columns = info.srWindow.Right - info.srWindow.Left + 1;
  *lines = info.srWindow.Bottom - info.srWindow.Top + 1;
  return *columns > 0 && *lines > 0;
}

std::string MakePrivateDirectory(const std::string& namePrefix) {
  std::error_code failure;
  const std::filesystem::path base = std::filesystem::temp_directory_path(failure);
  if (failure) return "";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / (namePrefix + std::to_string(random() % 1000000000u));
    // The user's temporary folder is the user's own.
    if (CreateDirectoryA(candidate.string().c_str(), nullptr)) return candidate.string();
  }
  return "";
}

void StartInterruptWatch(void (*onInterrupt)(int signal), void (* /*onResize*/)()) {
  // A console sends no word of a new size: a live view asks for it at every redraw.
  interruptHandler = onInterrupt;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

}  // namespace orndal::tool
