// The tool's exit codes, for scripts that run it.
#pragma once

#include <string_view>

namespace orndal::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitTransferFailed = 1;   // a station did not answer, or refused
inline constexpr int kExitUsage = 2;            // unknown command or option, bad value
inline constexpr int kExitGateRejected = 3;     // the driver rejected a gate text
inline constexpr int kExitNoStationFile = 4;    // Init found no station file
inline constexpr int kExitSetupFailed = 5;      // the driver could not be loaded, or a serial port opened
inline constexpr int kExitStationFileFaulty = 6;  // stations --check: a line the driver skips or misreads
inline constexpr int kExitCaptureLost = 7;      // the --pcap file could not be written to the end
inline constexpr int kExitInterrupted = 130;    // Ctrl-C (128 + SIGINT)

struct ExitCodeMeaning {
  int code;
  std::string_view meaning;
};

// Every exit code in the words of the overview and the man page.
inline constexpr ExitCodeMeaning kExitCodeMeanings[] = {
    {kExitOk, "done"},
    {kExitTransferFailed, "a transfer failed"},
    {kExitUsage, "bad command line"},
    {kExitGateRejected, "gate rejected"},
    {kExitNoStationFile, "no station file"},
    {kExitSetupFailed, "driver or port could not be opened"},
    {kExitStationFileFaulty, "the station file check found lines the driver skips or misreads, or no station"},
    {kExitCaptureLost, "the --pcap file could not be written to the end"},
    {kExitInterrupted, "ended by Ctrl-C"},
};

}  // namespace orndal::tool
