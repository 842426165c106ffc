// orndal demo: a whole session against PLCs simulated in this process, so
// that nothing but the build is needed.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "sim/simulator.h"
#include "tools/orndal/commands/command_table.h"
#include "tools/orndal/exit_codes.h"
#include "tools/orndal/host/host_platform.h"
#include "tools/orndal/host/session.h"
#include "tools/orndal/output/code_page_437.h"
#include "tools/orndal/output/output.h"
#include "tools/orndal/output/text_table.h"
#include "tools/orndal/poll/poll.h"
#include "tools/orndal/poll/poll_view.h"

namespace orndal::tool {
namespace {

// Simulated PLCs are numbered from 1 in the station file and on gates, and from 0 inside the
// simulator, so station 01 is simulator station 0.
constexpr size_t kStations = 2;
// The prefix for everything printed under a heading; it is also handed to the session, the poller,
// the poll view and every table render, so their output lines up with the demo's own.
constexpr const char* kIndent = "    ";

// Every line of `text` after the demo's indent.
std::string Indented(const std::string& text) {
  // Splits after each newline and keeps the newline, indenting every piece longer than one
  // character so that blank lines stay blank: "ab\n\ncd" becomes "    ab\n\n    cd". Empty text
  // gives an empty string.
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const size_t stop = end == std::string::npos ? text.size() : end + 1;
    out += (stop - start > 1 ? std::string(kIndent) : "") + text.substr(start, stop - start);
    start = stop;
  }
  return out;
}

// Drives the walk-through step by step: headings are numbered by step_, and each failed check adds
// to failures_ without stopping the run, so later steps still run and Run reports the total at the
// end.
class Demo {
 public:
  // Keeps a reference, so the invocation must outlive the demo, as it does in Run below.
  Demo(const Invocation& invocation) : invocation_(invocation) {}
  int Run();

 private:
  // Pre-incremented, so the first heading is "1.". The flush puts each line out before the next
  // step's driver messages or an error on stderr.
  void Heading(const std::string& title) {
    std::printf("\n== %d. %s ==\n", ++step_, title.c_str());
    std::fflush(stdout);
  }
  void Say(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  }
  // The same step as a command a user would type.
  void Command(const std::string& arguments, bool withDirectory = true) {
    std::printf("%s$ orndal %s%s\n", kIndent, arguments.c_str(), withDirectory ? dirOption_.c_str() : "");
    std::fflush(stdout);
  }
  void Print(const std::string& block) {
    std::fputs(block.c_str(), stdout);
    std::fflush(stdout);
  }
  // Flushes stdout first so the error follows what was already printed. The comma expression
  // counts the failure, then yields kExitTransferFailed, which callers here ignore.
  int Problem(const std::string& what) {
    std::fflush(stdout);
    PrintError(stderr, "demo: " + what);
    return failures_++, kExitTransferFailed;
  }

  bool Parse(const std::string& text, std::optional<int32_t> block, Gate* gate);
  bool Write(const Gate& gate, const std::vector<uint16_t>& values);
  bool Read(const Gate& gate, std::vector<uint16_t>* values);
  std::string SimulatorHolds(const Gate& gate, size_t count);

  // A reference, bound in the constructor.
  const Invocation& invocation_;
  dl205sim::Simulator simulator_;
  // Emplaced only once the temporary directory exists, because its settings name that directory;
  // reset at shutdown before the simulator stops.
  std::optional<Session> session_;
  std::string dirOption_;
  int step_ = 0;
  int failures_ = 0;
};

// Passes the driver's report through when it refuses the text, so the reason shows above the
// counted problem; `gate` is filled only on success.
bool Demo::Parse(const std::string& text, std::optional<int32_t> block, Gate* gate) {
  std::string report;
  if (session_->Parse(text, std::nullopt, block, gate, &report) != kExitOk) {
    Print(report);
    Problem("the driver rejected " + text);
    return false;
  }
  return true;
}

// A non-zero result from the session is a failure: the session reports it on stderr (true marks a
// write) and no table is printed. On success there is one row per value written, with the hex
// column left empty for bit gates.
bool Demo::Write(const Gate& gate, const std::vector<uint16_t>& values) {
  const TransferOutcome outcome = session_->Write(gate, values);
  if (outcome.result != 0) {
    session_->ReportTransferFailure(gate, true, outcome, stderr);
    Problem("writing " + gate.text + " failed");
    return false;
  }
  TextTable table({"GATE", "ELEMENT", ">WRITTEN", "HEX"});
  for (size_t i = 0; i < values.size(); ++i) {
    table.Add({gate.text, gate.ElementName(static_cast<int>(i)), std::to_string(values[i]),
               gate.IsBit() ? "" : Hex16(values[i])});
  }
  // 64 bytes covers the indent, the fixed text and a millisecond count of ordinary size; snprintf
  // truncates anything longer.
  char took[64];
  std::snprintf(took, sizeof took, "%s(Write returned 0 after %.2f ms)\n", kIndent, outcome.milliseconds);
  Print(table.Render(kIndent) + took);
  return true;
}

// Same shape as Write, but the rows come from what the session filled into `values`, so a block
// read prints one row per element read.
bool Demo::Read(const Gate& gate, std::vector<uint16_t>* values) {
  const TransferOutcome outcome = session_->Read(gate, values);
  if (outcome.result != 0) {
    session_->ReportTransferFailure(gate, false, outcome, stderr);
    Problem("reading " + gate.text + " failed");
    return false;
  }
  TextTable table({"GATE", "ELEMENT", ">VALUE", "HEX"});
  for (size_t i = 0; i < values->size(); ++i) {
    table.Add({gate.text, gate.ElementName(static_cast<int>(i)), std::to_string((*values)[i]),
               gate.IsBit() ? "" : Hex16((*values)[i])});
  }
  char took[64];
  std::snprintf(took, sizeof took, "%s(Read returned 0 after %.2f ms)\n", kIndent, outcome.milliseconds);
  Print(table.Render(kIndent) + took);
  return true;
}

// What the simulated PLC's own memory holds for the gate's elements.
std::string Demo::SimulatorHolds(const Gate& gate, size_t count) {
  const auto area = dl205sim::ParseArea(gate.memoryArea->letters);
  dl205sim::Station& station = simulator_.station(static_cast<size_t>(gate.station - 1));
  std::string text = kIndent + std::string("The simulated PLC at ") + station.address().HostString() + " holds";
  for (size_t i = 0; i < count; ++i) {
    const uint16_t value = station.ReadElement(*area, static_cast<uint32_t>(gate.address) + static_cast<uint32_t>(i));
    text += (i == 0 ? " " : ", ") + gate.ElementName(static_cast<int>(i)) + " = " +
            (gate.IsBit() ? std::to_string(value) : Hex16(value));
  }
  return text + "\n";
}

// The order matters: the simulator first, because the station file needs its addresses; then the
// file, because Init reads it. Setup failures end the run at once through Fail or the session's
// own exit code, while later steps only count problems.
int Demo::Run() {
  std::printf(
      "ORNDAL demo: the driver, loaded the way an HMI host loads it, talks to two\n"
      "simulated DL 205 PLCs on this machine's loopback addresses. Every step below is\n"
      "a real request through VpiMain; the driver's messages are shown as they arrive\n"
      "(time, [level], text). Each step is also shown as the orndal command that does it.\n");

  Heading("Two simulated PLCs");
  std::string error;
  if (!simulator_.StartOnFreeAddresses(kStations, dl205sim::Faults{}, &error)) {
    return Fail(kExitSetupFailed, "cannot start the simulator: " + error);
  }
  // %02zu prints station 1 as 01, matching the two-digit prefix of the gates below.
  for (size_t s = 0; s < kStations; ++s) {
    std::printf("%sstation %02zu: a DL 205 with its Ethernet module at %s\n", kIndent, s + 1,
                simulator_.station(s).address().ToString().c_str());
  }

  Heading("The station file");
  // An empty path means the directory could not be made. The object lives to the end of Run, so
  // the file stays in place through Shutdown.
  PrivateDirectory directory;
  if (directory.path().empty()) return Fail(kExitSetupFailed, "cannot make a temporary directory");
  // The demo takes no --dir, so the directory is always the temporary one, laid over a copy of the
  // shared settings.
  SessionSettings options = invocation_.common;
  options.directory = directory.path().string();
  dirOption_ = " --dir " + options.directory;
  session_.emplace(options, stdout, kIndent);
  const std::filesystem::path file = directory.path() / StationFileName(options.vpi);
  {
    std::ofstream out(file);
    for (size_t s = 0; s < kStations; ++s) {
      // Pads station numbers under 10 with a zero, giving "01=" followed by the host address.
      out << (s + 1 < 10 ? "0" : "") << s + 1 << "=" << simulator_.station(s).address().HostString() << "\n";
    }
  }
  Say(kIndent + std::string("Instance ") + std::to_string(options.vpi) + " reads " + file.string() +
      ": a two-digit station,\n" + kIndent + "a separator and the station's IPv4 address per line:");
  {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) std::printf("%s%s%s\n", kIndent, kIndent, line.c_str());
  }

  Heading("The driver (GetDriverInfo)");
  // An Open failure returns the session's own code and is not counted as a problem.
  if (const int failed = session_->Open(); failed != kExitOk) return failed;
  Command("info", false);
  // Name and banner can be null; both become "", and the banner is converted from code page 437
  // before it is indented.
  const DriverInfo info = session_->driver()->Info();
  std::printf("%sDriver %s: \"%s\", %d bytes of context per instance. Its banner:\n", kIndent,
              session_->driver()->path().c_str(), info.name != nullptr ? info.name : "", info.contextSize);
  Print(Indented(CodePage437ToUtf8(info.banner != nullptr ? info.banner : "")));

  Heading("Init: the station file, the HEI library, one device per station");
  Say(kIndent + std::string("Init with communications on, as read, write and poll begin (orndal stations does it\n") +
      kIndent + "with communications off, to show the table):");
  if (const int failed = session_->Init(true); failed != kExitOk) return failed;
  for (size_t s = 1; s <= kStations; ++s) {
    std::printf("%sstation %02zu -> %s\n", kIndent, s, session_->StationAddress(static_cast<int32_t>(s)).c_str());
  }

  // Element numbers are octal in the gate text: 01V02000 shows 2000 in the octal column and 1024
  // in the decimal one. A text the driver refuses is skipped after Parse counts it.
  Heading("Parsing gates: station, memory area, octal element number");
  Command("parse 01X0017 01V02000 02C0100 01GY0007 02CT0377 01SP0377");
  {
    TextTable table({"GATE", ">STATION", "AREA", ">CODE", "KIND", ">OCTAL", ">DECIMAL"});
    for (const char* text : {"01X0017", "01V02000", "02C0100", "01GY0007", "02CT0377", "01SP0377"}) {
      Gate gate;
      if (!Parse(text, std::nullopt, &gate)) continue;
      table.Add({text, std::to_string(gate.station), gate.memoryArea->letters, std::to_string(gate.area),
                 gate.IsBit() ? "bit" : "word", Octal(gate.address), std::to_string(gate.address)});
    }
    Print(table.Render(kIndent));
  }
  Say(kIndent + std::string("Texts the driver refuses, with its messages:"));
  Command("parse 01X0018 03V00001 01Z0001");
  // Each of these must be refused; an accepted one is the problem here. The last argument labels
  // the report.
  for (const char* text : {"01X0018", "03V00001", "01Z0001"}) {
    Gate gate;
    std::string report;
    if (session_->Parse(text, std::nullopt, std::nullopt, &gate, &report, std::string(text) + ": rejected") ==
        kExitOk) {
      Problem(std::string("the driver accepted ") + text);
      continue;
    }
    Print(Indented(report));
  }

  Heading("Words: V memory");
  Gate word;
  std::vector<uint16_t> values;
  Command("write 01V02000 0x1234");
  // Written, checked in the simulator's memory, then read back through the driver; a different
  // value is counted.
  if (Parse("01V02000", std::nullopt, &word) && Write(word, {0x1234})) {
    Print(SimulatorHolds(word, 1));
    Command("read 01V02000");
    if (Read(word, &values) && values.at(0) != 0x1234) Problem("V2000 did not read back as written");
  }

  Heading("Bits: one output, one control relay");
  Say(kIndent + std::string("A single bit is written as read byte, change bit, write byte:"));
  Gate bit;
  Command("write 01Y0003 1");
  if (Parse("01Y0003", std::nullopt, &bit) && Write(bit, {1})) {
    Print(SimulatorHolds(bit, 1));
    Command("read 01Y0003");
    if (Read(bit, &values) && values.at(0) != 1) Problem("Y3 did not read back as 1");
  }
  Gate relay;
  Command("write 02C0100 1");
  if (Parse("02C0100", std::nullopt, &relay) && Write(relay, {1})) {
    Command("read 02C0100");
    if (Read(relay, &values) && values.at(0) != 1) Problem("C100 on station 02 did not read back as 1");
  }

  Heading("Blocks: four V words, sixteen output bits");
  Gate words;
  // The block size given to Parse makes the gate cover V1400 to V1403, and the whole vector must
  // read back equal.
  const std::vector<uint16_t> wordBlock = {10, 20, 300, 0xBEEF};
  Command("write 01V01400 10 20 300 0xBEEF");
  if (Parse("01V01400", static_cast<int32_t>(wordBlock.size()), &words) && Write(words, wordBlock)) {
    Print(SimulatorHolds(words, wordBlock.size()));
    Command("read 01V01400 --block 4");
    if (Read(words, &values) && values != wordBlock) Problem("the V block did not read back as written");
  }
  Gate bits;
  // Sixteen bits starting at octal 20 cover Y20 to Y37.
  const std::vector<uint16_t> bitBlock = {1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1};
  Command("write 02Y0020 1 0 1 0 0 0 0 1 0 0 0 0 0 0 1 1");
  if (Parse("02Y0020", static_cast<int32_t>(bitBlock.size()), &bits) && Write(bits, bitBlock)) {
    Command("read 02Y0020 --block 16");
    if (Read(bits, &values) && values != bitBlock) Problem("the bit block did not read back as written");
  }

  Heading("Polling while the PLC program runs");
  Say(kIndent + std::string("Between samples the simulated PLC counts V2001 up and flips input X0;"));
  Say(kIndent + std::string("V2000 and Y3 stay as written."));
  Command("poll 01V02000 01V02001 01X0000 01Y0003 --count 3 --interval 300");
  {
    std::vector<GateArgument> gateArguments;
    for (const char* text : {"01V02000", "01V02001", "01X0000", "01Y0003"}) gateArguments.push_back(GateArgument{text, {}, {}});
    PollSettings settings;
    settings.count = 3;
    settings.intervalMs = 300;
    // Live display on a terminal, a plain table when stdout is piped or redirected.
    const PollFormat format = IsInteractiveTerminal(stdout) ? PollFormat::kLive : PollFormat::kTable;
    dl205sim::Station& plc = simulator_.station(0);
    constexpr uint32_t kCounter = 02001;  // V2001, written in octal as the PLC names it
    // Sample n sets V2001 to 100 * n and X0 to n % 2. Calling it with 1 before Start means the
    // first sample already sees 100.
    auto changePlc = [&plc](int64_t sample) {
      plc.WriteElement(dl205sim::Area::kV, kCounter, static_cast<uint16_t>(100 * sample));
      plc.WriteElement(dl205sim::Area::kX, 0, static_cast<uint16_t>(sample % 2));
    };
    SessionSettings pollOptions = session_->options();
    Poller poller(pollOptions, stdout, kIndent);
    if (poller.Prepare(gateArguments, std::nullopt, std::nullopt) != kExitOk) {
      Problem("the poll could not start");
    } else {
      changePlc(1);
      PollView view(poller, format, settings, stdout, false, kIndent);
      poller.Start(settings, [&view](const PollEvent& event) { view.OnEvent(event); });
      view.Follow([&](int64_t round) { changePlc(round + 1); });
      if (poller.Failures() > 0) Problem("a read of the poll failed");
      for (const PollRow& row : poller.Rows()) {
        // With three samples, the last value shown for V2001 must be 100 * 3 = 300.
        if (poller.gates()[row.gate].gate.text == "01V02001" && row.good > 0 && row.shown.text != "300") {
          Problem("V2001 did not follow the PLC");
        }
      }
    }
  }
  session_->log().Attach();

  Heading("Shutdown");
  // The driver session is shut down and destroyed before the simulator it talks to stops.
  session_->Shutdown();
  session_.reset();
  simulator_.Stop();

  // Any counted problem turns the whole run into kExitTransferFailed, with "problem" made plural
  // for more than one.
  if (failures_ > 0) {
    std::printf("\nThe demo ran into %d problem%s (above).\n", failures_, failures_ == 1 ? "" : "s");
    return kExitTransferFailed;
  }
  std::printf(
      "\nDone. With a station file of your own (orndal stations --help), orndal parse,\n"
      "read, write and poll do the same against dl205sim. This project's HEI library\n"
      "reaches no real module: real PLCs need the module maker's HEI library (README,\n"
      "\"Deploying on a Windows host\"). 'orndal --help' lists every command.\n");
  return kExitOk;
}

// The demo lives on the stack for one run, and the invocation outlives it.
int Run(Invocation& invocation) {
  Demo demo(invocation);
  return demo.Run();
}

// The demo has no options of its own.
CommandRun Declare(OptionSet&) { return Run; }

}  // namespace

// Takes --vpi, --timeout and --driver, but no station file options, since the demo writes its own
// file, and no traffic options.
const ToolCommand kDemoCommand = {
    "demo",
    "",
    "a whole session against simulated PLCs; needs no PLC and no setup",
    "Starts two simulated DL 205 PLCs in this process on free loopback addresses\n"
    "(127.0.0.2 and up), writes a station file for them into a temporary directory,\n"
    "and walks through a session with the driver: driver information, Init, parsing\n"
    "gates of several areas, writing and reading words, bits and blocks, polling\n"
    "while the simulated PLC changes its memory, and Shutdown. Exits with 0 when\n"
    "every step did what it should.",
    kVpiOption | kTimeoutOption | kDriverOption,
    Declare,
};

}  // namespace orndal::tool
