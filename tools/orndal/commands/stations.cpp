// orndal stations: load the station file as Init does and print the table;
// with --check, judge every line of it first.
#include <cstdio>
#include <optional>
#include <string>

#include "tools/orndal/commands/command_table.h"
#include "tools/orndal/exit_codes.h"
#include "tools/orndal/host/session.h"
#include "tools/orndal/host/station_check.h"
#include "tools/orndal/output/output.h"
#include "tools/orndal/output/text_table.h"

namespace orndal::tool {
namespace {

// File holds at most the one FILE that Check uses; any further words in it are not read.
struct Arguments {
  bool check = false;
  std::vector<std::string> file;
};

void DeclareArguments(OptionSet& options, Arguments& arguments) {
  options.Flag("--check", "judge every line of the file: what the driver skips or reads as something else",
               &arguments.check);
  // A minimum of 0 makes FILE optional; Run refuses it without --check.
  options.Arguments("FILE", "with --check: the file to check (default: ornDAL<N>.int in --dir)", &arguments.file, 0);
}

// Pads to two digits as in the station file: 7 gives "07", 12 gives "12".
std::string Number(int32_t station) { return (station < 10 ? "0" : "") + std::to_string(station); }

// File-level findings come first, then the line checks; exit status kExitStationFileFaulty if any
// finding is a fault.
int Check(const Invocation& invocation, const Arguments& arguments) {
  const SessionSettings& common = invocation.common;
  // Stations given with --station produce no file on disk, so there is nothing for --check to
  // read.
  if (!common.stations.empty()) return UsageError(invocation.command, "--check reads a file; --station writes none");
  const std::string expected = StationFileName(common.vpi);
  const std::filesystem::path file =
      arguments.file.empty() ? std::filesystem::path(common.directory) / expected : std::filesystem::path(arguments.file[0]);
  std::vector<StationFinding> findings;
  std::filesystem::path read = file;
  std::error_code failure;
  if (arguments.file.empty()) {
    // Each name in the directory that matches the expected one apart from letter case is a fault.
    // When the expected file itself is absent, that name is the one read; with several such names,
    // the last one wins.
    for (const std::string& name : NamesInOtherCase(common.directory, expected)) {
      findings.push_back({0, true, name + " differs from " + expected +
                                       " in letter case only: the driver opens " + expected + " and misses it"});
      if (!std::filesystem::exists(file, failure)) read = std::filesystem::path(common.directory) / name;
    }
  } else if (file.filename().string() != expected) {
    findings.push_back({0, false, "the driver of instance " + std::to_string(common.vpi) + " reads only " + expected +
                                      " (in the host's current directory): install the file under that name"});
  }
  std::string why;
  const std::optional<std::string> bytes = ReadStationFile(read, &why);
  // When the file cannot be read, the findings gathered so far still go to stderr before the
  // failure, so a letter-case mismatch is not lost.
  if (!bytes) {
    for (const StationFinding& finding : findings) std::fprintf(stderr, "orndal: %s\n", finding.text.c_str());
    return Fail(kExitNoStationFile, "cannot read the station file " + read.string() + ": " + why + ". " +
                                        NoStationFileHint());
  }
  StationFileCheck check = CheckStationLines(*bytes);
  for (const StationFinding& finding : findings) {
    // Each file finding is inserted at the front, so findings A then B print as B, A, before every
    // line finding; only faults raise the count.
    check.findings.insert(check.findings.begin(), finding);
    if (finding.fault) ++check.faults;
  }

  std::printf("Checking %s (instance %d)\n", read.string().c_str(), common.vpi);
  for (const StationFinding& finding : check.findings) {
    const std::string where = finding.line == 0 ? "file" : "line " + std::to_string(finding.line);
    std::printf("%s: %s%s\n", where.c_str(), finding.fault ? "" : "note: ", finding.text.c_str());
  }
  TextTable table({"STATION", "ADDRESS", ">LINE"});
  for (size_t i = 0; i < check.stations.size(); ++i) {
    // lineOf runs in parallel with stations, giving the file line each station entry came from.
    table.Add({Number(check.stations[i].station), check.stations[i].address, std::to_string(check.lineOf[i])});
  }
  if (table.rows() > 0) std::fputs(table.Render().c_str(), stdout);
  // The station count is the number of entries the check accepted, the same as the table rows.
  std::printf("%zu station%s as the driver reads them; %d problem%s.\n", table.rows(), table.rows() == 1 ? "" : "s",
              check.faults, check.faults == 1 ? "" : "s");
  return check.faults > 0 ? kExitStationFileFaulty : kExitOk;
}

int Run(Invocation& invocation, const Arguments& arguments) {
  // --check works without a driver; only the plain listing opens one and sends Init.
  if (arguments.check) return Check(invocation, arguments);
  if (!arguments.file.empty()) return UsageError(invocation.command, "FILE goes with --check");
  Session session(invocation.common, stderr);
  if (const int failed = session.Open(); failed != kExitOk) return failed;
  // Communications off: the driver only reads the file and fills its table.
  if (const int failed = session.Init(false); failed != kExitOk) return failed;

  TextTable table({"STATION", "ADDRESS"});
  for (const StationEntry& entry : session.ConfiguredStations()) table.Add({Number(entry.station), entry.address});
  std::printf("Station file %s (instance %d)\n", session.StationFileDescription().c_str(), session.options().vpi);
  if (table.rows() == 0) {
    std::printf("No station configured.\n");
  } else {
    std::fputs(table.Render().c_str(), stdout);
    std::printf("%zu station%s configured.\n", table.rows(), table.rows() == 1 ? "" : "s");
  }
  // The table shows what the driver made of the file, not what it skipped or
  // misread: the user's own file is checked, and a problem pointed out.
  if (invocation.common.stations.empty()) {
    // With --station the table did not come from the user's file, so there is nothing to check.
    const std::filesystem::path file = session.Directory() / StationFileName(invocation.common.vpi);
    std::string why;
    // An unreadable file is passed over in silence here, since Init has already loaded the table.
    if (const std::optional<std::string> bytes = ReadStationFile(file, &why)) {
      if (const int faults = CheckStationLines(*bytes).faults; faults > 0) {
        // Stdout is flushed first so that the warning on stderr comes after the table when both go
        // to one terminal.
        std::fflush(stdout);
        PrintWarning(stderr, file.string() + " has " + std::to_string(faults) + (faults == 1 ? " problem" : " problems") +
                                 " that this table does not show: run 'orndal stations --check'");
      }
    }
  }
  // Problems found in the file only produce a warning; the plain listing still exits with kExitOk.
  return kExitOk;
}

CommandRun Declare(OptionSet& options) { return DeclareWith<Arguments>(options, DeclareArguments, Run); }

}  // namespace

// Exit statuses named in the help (6 for findings, 4 for a station file that is not a regular
// file) come from the constants returned by Check and by the session.
const ToolCommand kStationsCommand = {
    "stations",
    "[--check [FILE]]",
    "load the station file as Init does and print the station table; --check judges it",
    "Sends Init (command 1) with communications off in DIR, so that the driver reads\n"
    "the instance's station file ornDAL<N>.int there and fills its station table, and\n"
    "prints the table. The driver's messages about lines it refuses are shown.\n"
    "\n"
    "The station file has one line per PLC station: a two-digit station number from\n"
    "01 to 19, one separator character, and the dotted IPv4 address of the station's\n"
    "Ethernet module. Blanks are ignored; an empty line ends the list:\n"
    "\n"
    "  01=192.168.1.20\n"
    "  02=192.168.1.21\n"
    "\n"
    "--check reads the file (or FILE) as the driver does and names, by line number,\n"
    "every line the driver skips or reads as something else: comment lines (the\n"
    "driver has none), an empty line that ends the list early, addresses that are\n"
    "not four decimal numbers 0 to 255 (fewer or more fields, negatives such as\n"
    "127.0.0.-10, which the driver sends to 127.0.0.246), a station twice, station\n"
    "numbers outside 01 to 19, a file whose name differs from ornDAL<N>.int in\n"
    "letter case only, and a file that lists no station (empty, or its first line\n"
    "empty). Exit status 6 when it finds any. Without --check, the command says\n"
    "when the file has any of these. A station file that is not a regular file (a\n"
    "folder, a FIFO) is no file to Init, and to --check: exit status 4.",
    kVpiOption | kStationFileOptions | kDriverOption,
    Declare,
};

}  // namespace orndal::tool
