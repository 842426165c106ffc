// orndal stations: load the station file as Init does and print the table.
#include <cstdio>
#include <string>

#include "tools/orndal/command_table.h"
#include "tools/orndal/exit_codes.h"
#include "tools/orndal/session.h"
#include "tools/orndal/text_table.h"

namespace orndal::tool {
namespace {

int Run(Invocation& invocation) {
  Session session(invocation.common, stderr);
  if (const int failed = session.Open(); failed != kExitOk) return failed;
  // Communications off: the driver only reads the file and fills its table.
  if (const int failed = session.Init(false); failed != kExitOk) return failed;

  TextTable table({"STATION", "ADDRESS"});
  for (int32_t station = 1; station < ORNDAL_STATION_COUNT; ++station) {
    const std::string address = session.StationAddress(station);
    if (address.empty()) continue;
    table.Add({(station < 10 ? "0" : "") + std::to_string(station), address});
  }
  const std::string file = (session.Directory() / session.StationFileName()).string();
  std::printf("Station file %s (instance %d)\n", file.c_str(), session.options().vpi);
  if (table.rows() == 0) {
    std::printf("No station configured.\n");
  } else {
    std::fputs(table.Render().c_str(), stdout);
    std::printf("%zu station%s configured.\n", table.rows(), table.rows() == 1 ? "" : "s");
  }
  return kExitOk;
}

}  // namespace

const ToolCommand kStationsCommand = {
    "stations",
    "[--vpi N] [--dir DIR]",
    "load the station file as Init does and print the station table",
    "Sends Init (command 1) with communications off in DIR, so that the driver reads\n"
    "the instance's station file ornDAL<N>.int there and fills its station table, and\n"
    "prints the table. The driver's messages about lines it refuses are shown.\n"
    "\n"
    "The station file has one line per PLC station: a two-digit station number from\n"
    "01 to 19, one separator character, and the dotted IPv4 address of the station's\n"
    "Ethernet module. Blanks are ignored; an empty line ends the list:\n"
    "\n"
    "  01=192.168.1.20\n"
    "  02=192.168.1.21",
    {},
    0,
    0,
    Run,
};

}  // namespace orndal::tool
