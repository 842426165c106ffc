// pty_lines: pseudo-terminals that stand in for serial lines, for the Wine
// test of the Windows build's serial commands. It opens COUNT pseudo-terminal
// pairs, prints the path of each one's terminal side (the line a COM port is
// linked to), and keeps them while it runs. For every line read from its
// standard input it prints, for each pseudo-terminal in order, the line
// settings its terminal side holds now, as tcgetattr reads them:
//   /dev/pts/7 19200 stop=2 parodd=1 cmspar=0
// A pseudo-terminal keeps the baud rate, the stop bits and the parity kind
// (PARODD, CMSPAR), but Linux forces 8 data bits and clears the parity
// enable (PARENB) on every change, so those two are not shown.
// It ends at the end of its input.
//   pty_lines COUNT
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Speed {
  speed_t code;
  unsigned rate;
};

constexpr Speed kSpeeds[] = {{B50, 50},       {B75, 75},       {B110, 110},       {B134, 134},
                             {B150, 150},     {B200, 200},     {B300, 300},       {B600, 600},
                             {B1200, 1200},   {B1800, 1800},   {B2400, 2400},     {B4800, 4800},
                             {B9600, 9600},   {B19200, 19200}, {B38400, 38400},   {B57600, 57600},
                             {B115200, 115200}};

unsigned Rate(speed_t code) {
  for (const Speed& speed : kSpeeds) {
    if (speed.code == code) return speed.rate;
  }
  return 0;
}

std::string Describe(const termios& settings) {
  const tcflag_t c = settings.c_cflag;
  return std::to_string(Rate(cfgetospeed(&settings))) + " stop=" + ((c & CSTOPB) ? "2" : "1") +
         " parodd=" + ((c & PARODD) ? "1" : "0") + " cmspar=" + ((c & CMSPAR) ? "1" : "0");
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc == 2 ? std::atoi(argv[1]) : 0;
  if (count < 1 || count > 64) {
    std::fprintf(stderr, "usage: pty_lines COUNT\n");
    return 2;
  }
  std::vector<int> masters;
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) {
      std::perror("pty_lines: cannot open a pseudo-terminal");
      return 1;
    }
    masters.push_back(master);
    paths.push_back(ptsname(master));
    std::printf("%s\n", paths.back().c_str());
  }
  std::fflush(stdout);
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    for (size_t i = 0; i < masters.size(); ++i) {
      // The terminal side's settings, read through the side this program holds.
      termios settings{};
      if (tcgetattr(masters[i], &settings) != 0) {
        std::printf("%s unreadable\n", paths[i].c_str());
      } else {
        std::printf("%s %s\n", paths[i].c_str(), Describe(settings).c_str());
      }
    }
    std::fflush(stdout);
  }
  return 0;
}
