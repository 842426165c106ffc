// orndal --trace and --pcap against simulated stations over loopback. The
// pcap file is read back by the real tshark with the dissector of
// tools/wireshark/: its decoding must agree, datagram by datagram, with the
// tool's own (--trace, through the library's codec) and with what the
// protocol document says the requests carry.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"
#include "tool_harness.h"

namespace orndal_tool_test {
namespace {

using Fields = std::map<std::string, std::string>;

const std::vector<std::string> kFields = {
    "ip.src",      "ip.dst",         "udp.srcport",    "udp.dstport",    "ip.checksum.status",
    "udp.checksum.status", "hei.magic0", "hei.magic1", "hei.version",    "hei.function",
    "hei.sequence", "hei.data_type", "hei.reserved",   "hei.address",    "hei.byte_count",
    "hei.status",  "hei.data",       "hei.first_word", "hei.request_in", "hei.reply_in",
    "hei.resend_of"};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// tshark with the dissector on `pcap`, in two passes (so that requests know
// their replies): one row of kFields per frame. As root, tshark runs as
// nobody, since some builds refuse Lua scripts to the superuser; the capture
// and the script are copied where nobody can read them.
std::vector<Fields> Dissect(const std::filesystem::path& pcap) {
  test_support::TempDir scratch;
  chmod(scratch.path().c_str(), 0755);
  const std::filesystem::path capture = scratch.path() / "capture.pcap";
  const std::filesystem::path script = scratch.path() / "hei_ccm.lua";
  std::filesystem::copy_file(pcap, capture);
  std::filesystem::copy_file(HEI_DISSECTOR, script);
  chmod(capture.c_str(), 0644);
  chmod(script.c_str(), 0644);

  std::string command = "cd " + Quoted(scratch.path()) + " && HOME=" + Quoted(scratch.path()) + " ";
  if (geteuid() == 0) command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  command += "tshark -2 -n -r " + Quoted(capture) + " -X lua_script:" + Quoted(script) +
             " -o ip.check_checksum:TRUE -o udp.check_checksum:TRUE -T fields -E separator=/t -E occurrence=f";
  for (const std::string& field : kFields) command += " -e " + field;
  command += " 2>" + Quoted(scratch.path() / "tshark.err");

  std::string output;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << "tshark (Debian package tshark; ./run installs it) failed: " << command << "\n"
                         << ReadFile(scratch.path() / "tshark.err");
  } else {
    ADD_FAILURE() << "cannot run " << command;
  }
  std::vector<Fields> frames;
  for (const std::string& line : Lines(output)) {
    Fields frame;
    std::istringstream cells(line);
    std::string cell;
    for (const std::string& field : kFields) {
      std::getline(cells, cell, '\t');
      frame[field] = cell;
      cell.clear();
    }
    frames.push_back(frame);
  }
  return frames;
}

// One datagram as orndal --trace showed it.
struct TracedDatagram {
  bool sent;
  std::string peer;  // "127.0.0.2"
  int peerPort;
  std::string header;  // the decoded header, as printed
  std::vector<std::string> bytes;  // hex, "48", "43", ...
};

std::vector<TracedDatagram> TracedDatagrams(const std::string& err) {
  static const std::regex first(R"(^\d\d:\d\d:\d\d\.\d{6} HEI (sent to|received from) +([0-9.]+):(\d+)  (.*)  \(\d+ bytes\)$)");
  static const std::regex hex(R"(^    [0-9A-F]{4} ((?: [0-9A-F]{2})+)$)");
  std::vector<TracedDatagram> datagrams;
  std::smatch match;
  for (const std::string& line : Lines(err)) {
    if (std::regex_match(line, match, first)) {
      datagrams.push_back({match[1] == "sent to", match[2], std::stoi(match[3]), match[4], {}});
    } else if (std::regex_match(line, match, hex) && !datagrams.empty()) {
      std::istringstream bytes(match[1]);
      for (std::string byte; bytes >> byte;) datagrams.back().bytes.push_back(byte);
    }
  }
  return datagrams;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The header fields as the trace line shows them, in tshark's notation.
Fields TracedFields(const TracedDatagram& d) {
  static const std::regex fields(
      R"(^([a-z ]+)  seq (0x[0-9A-F]{8})  [a-zA-Z ]+ \((0x[0-9A-F]{2})\)  address (0x[0-9A-F]{4})  byte count (\d+)  status (\d+).*$)");
  std::smatch match;
  Fields out;
  if (!std::regex_match(d.header, match, fields)) {
    ADD_FAILURE() << "trace line not understood: " << d.header;
    return out;
  }
  char status[8];
  std::snprintf(status, sizeof status, "0x%04x", std::stoi(match[6]));
  out["function"] = match[1];
  out["hei.sequence"] = Lower(match[2]);
  out["hei.data_type"] = Lower(match[3]);
  out["hei.address"] = Lower(match[4]);
  out["hei.byte_count"] = match[5];
  out["hei.status"] = status;
  std::string data;
  for (size_t i = 16; i < d.bytes.size(); ++i) data += Lower(d.bytes[i]);
  out["hei.data"] = data;
  return out;
}

class TrafficTrace : public ToolTest {
 protected:
  void SetUp() override { StartStations(3); }

  std::filesystem::path Pcap(const std::string& name) const { return captures_.path() / name; }

  test_support::TempDir captures_;
};

// Station 1 answers, station 2 refuses every request with status 0x123,
// station 3 is silent: answers, refusals and re-sends all reach the trace.
// The silent station is read on its own with a short device time-out; the
// others get a long one, so that a slow answer on a busy machine never adds
// a re-send to the frames counted below.
TEST_F(TrafficTrace, TsharkDecodesThePcapAsTheToolTracedIt) {
  station(1).WriteElement(dl205sim::Area::kV, 02000, 0x1234);
  station(1).WriteElement(dl205sim::Area::kC, 5, 1);
  dl205sim::Faults refusing;
  refusing.errorStatus = 0x123;
  station(2).SetFaults(refusing);
  dl205sim::Faults silent;
  silent.silent = true;
  station(3).SetFaults(silent);

  const RunResult read = Run({"read", "01V02000", "02V00001", "01C0005", "--timeout", "2000", "--trace", "--pcap",
                              Pcap("read.pcap").string()});
  EXPECT_EQ(read.exitCode, 1) << "station 2 fails";
  const RunResult silentRead =
      Run({"read", "03V00000", "--timeout", "50", "--trace", "--pcap", Pcap("silent.pcap").string()});
  EXPECT_EQ(silentRead.exitCode, 1) << "station 3 fails";
  const RunResult write = Run({"write", "01V02001", "0xBEEF", "--trace", "--pcap", Pcap("write.pcap").string()});
  EXPECT_EQ(write.exitCode, 0) << write.err;
  EXPECT_EQ(station(1).ReadElement(dl205sim::Area::kV, 02001), 0xBEEF);

  for (const auto& [run, pcap] : {std::pair{&read, Pcap("read.pcap")}, std::pair{&silentRead, Pcap("silent.pcap")},
                                  std::pair{&write, Pcap("write.pcap")}}) {
    SCOPED_TRACE(pcap.filename().string());
    const std::vector<TracedDatagram> traced = TracedDatagrams(run->err);
    const std::vector<Fields> frames = Dissect(pcap);
    ASSERT_FALSE(traced.empty()) << run->err;
    ASSERT_EQ(frames.size(), traced.size());
    const std::string localAddress = traced[0].sent ? frames[0].at("ip.src") : frames[0].at("ip.dst");
    const std::string localPort = traced[0].sent ? frames[0].at("udp.srcport") : frames[0].at("udp.dstport");
    for (size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i + 1) + ": " + traced[i].header);
      const Fields& frame = frames[i];
      const TracedDatagram& datagram = traced[i];
      // The real ends: the module's address and port, one local socket.
      EXPECT_EQ(frame.at(datagram.sent ? "ip.dst" : "ip.src"), datagram.peer);
      EXPECT_EQ(frame.at(datagram.sent ? "udp.dstport" : "udp.srcport"), "28784");
      EXPECT_EQ(frame.at(datagram.sent ? "ip.src" : "ip.dst"), localAddress);
      EXPECT_EQ(frame.at(datagram.sent ? "udp.srcport" : "udp.dstport"), localPort);
      EXPECT_EQ(localAddress.rfind("127.", 0), 0u);
      EXPECT_EQ(frame.at("ip.checksum.status"), "1") << "good";
      EXPECT_EQ(frame.at("udp.checksum.status"), "1") << "good";
      // Constant fields, by the protocol document.
      EXPECT_EQ(frame.at("hei.magic0"), "0x48");
      EXPECT_EQ(frame.at("hei.magic1"), "0x43");
      EXPECT_EQ(frame.at("hei.version"), "1");
      EXPECT_EQ(frame.at("hei.reserved"), "0x00");
      // Every other header field and the data, as the tool decoded them.
      const Fields decoded = TracedFields(datagram);
      for (const char* field : {"hei.sequence", "hei.data_type", "hei.address", "hei.byte_count", "hei.status",
                                "hei.data"}) {
        EXPECT_EQ(frame.at(field), decoded.at(field)) << field;
      }
      const std::map<std::string, std::string> functions = {
          {"read request", "0x00"}, {"write request", "0x01"}, {"read reply", "0x80"}, {"write reply", "0x81"}};
      EXPECT_EQ(frame.at("hei.function"), functions.at(decoded.at("function")));
      EXPECT_EQ(decoded.at("function").find("reply") != std::string::npos, !datagram.sent);
    }
  }

  // What the requests carry, by the protocol document and the simulator.
  const std::vector<Fields> frames = Dissect(Pcap("read.pcap"));
  ASSERT_EQ(frames.size(), 2u + 40u + 2u);
  // V2000 is word 1024, CCM address 0x0401; two bytes, low first.
  EXPECT_EQ(frames[0].at("hei.function"), "0x00");
  EXPECT_EQ(frames[0].at("hei.data_type"), "0x31");
  EXPECT_EQ(frames[0].at("hei.address"), "0x0401");
  EXPECT_EQ(frames[0].at("hei.byte_count"), "2");
  EXPECT_EQ(frames[0].at("hei.first_word"), "V2000");
  EXPECT_EQ(frames[0].at("hei.reply_in"), "2");
  EXPECT_EQ(frames[1].at("hei.request_in"), "1");
  EXPECT_EQ(frames[1].at("hei.data"), "3412");
  // Station 2: 20 attempts, each refused.
  for (size_t i = 2; i < 42; i += 2) {
    EXPECT_EQ(frames[i].at("ip.dst"), AddressOf(2));
    EXPECT_EQ(frames[i + 1].at("hei.status"), "0x0123");
    EXPECT_EQ(frames[i + 1].at("hei.request_in"), std::to_string(i + 1));
  }
  // C5: output bits (0x33), C at byte 385 (0x0181), bit 5 set.
  EXPECT_EQ(frames[42].at("hei.data_type"), "0x33");
  EXPECT_EQ(frames[42].at("hei.address"), "0x0181");
  EXPECT_EQ(frames[43].at("hei.data"), "20");
  // Station 3: the first attempt sent four times (three re-sends of frame 1),
  // then one send for each of the other 19, none answered.
  const std::vector<Fields> silentFrames = Dissect(Pcap("silent.pcap"));
  ASSERT_EQ(silentFrames.size(), 23u);
  for (size_t i = 0; i < silentFrames.size(); ++i) {
    EXPECT_EQ(silentFrames[i].at("ip.dst"), AddressOf(3)) << i;
    EXPECT_EQ(silentFrames[i].at("hei.resend_of"), i >= 1 && i <= 3 ? "1" : "") << i;
    EXPECT_EQ(silentFrames[i].at("hei.reply_in"), "") << i;
  }

  const std::vector<Fields> written = Dissect(Pcap("write.pcap"));
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].at("hei.function"), "0x01");
  EXPECT_EQ(written[0].at("hei.address"), "0x0402");
  EXPECT_EQ(written[0].at("hei.data"), "efbe");
  EXPECT_EQ(written[1].at("hei.function"), "0x81");
  EXPECT_EQ(written[1].at("hei.data"), "");
}

// A HEI library without HEISetTraceHook (as another maker's would be): the
// tool says so, writes no capture, and does its work all the same.
TEST_F(TrafficTrace, HeiLibraryWithoutTheHookIsReportedAndTheReadGoesOn) {
  station(1).WriteElement(dl205sim::Area::kV, 02000, 0x0042);
  const RunResult result = Run({"read", "01V02000", "--trace", "--pcap", Pcap("none.pcap").string(), "--driver",
                                DRIVER_WITHOUT_TRACE_HOOK});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("the HEI library that the driver uses has no trace hook (HEISetTraceHook): going on "
                            "without --trace and --pcap"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find(" HEI sent to "), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(Pcap("none.pcap")));
  ASSERT_EQ(TableRows(result.out, "01V02000").size(), 1u) << result.out;
  EXPECT_EQ(TableRows(result.out, "01V02000")[0][2], "66");
}

TEST_F(TrafficTrace, APcapFileThatCannotBeWrittenIsAUsageError) {
  const RunResult result = Run({"read", "01V02000", "--pcap", (captures_.path() / "missing" / "x.pcap").string()});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("cannot write the pcap file"), std::string::npos) << result.err;
}

// Refused at once, before Init: no PLC is asked and nothing is printed but
// the refusal.
TEST_F(TrafficTrace, APcapFileThatTakesNoBytesOrHasNoNameIsRefusedBeforeAnyRequest) {
  struct Case {
    std::string pcap;
    std::string err;
  };
  const Case cases[] = {
      {"/dev/full", "orndal: error: cannot write the pcap file /dev/full: No space left on device\n"},
      {"", "orndal: error: --pcap needs a file name\nTry 'orndal read --help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("--pcap '" + c.pcap + "'");
    const RunResult result = Run({"read", "01V02000", "--pcap", c.pcap});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(station(1).stats().requests, 0u);
}

// A capture that fills up while the tool runs (here: the file size limit of
// a shell's ulimit -f, 512 bytes, with SIGXFSZ ignored so that the write
// fails instead of ending the tool): said once, the reads go on, the file
// keeps its whole records, and the exit status is 7.
TEST_F(TrafficTrace, APcapFileThatFillsUpIsReportedAndFailsTheCommand) {
  const std::filesystem::path pcap = Pcap("full.pcap");
  std::vector<std::string> arguments = {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", ORNDAL_TOOL,
                                        "read"};
  for (const char* gate : {"V2000", "V2001", "V2002", "V2003", "V2004", "V2005", "V2006", "V2007", "V2010", "V2011"}) {
    arguments.push_back(gate);
  }
  for (const std::string& more : {std::string("-q"), std::string("--dir"), dir_.path().string(),
                                  std::string("--pcap"), pcap.string()}) {
    arguments.push_back(more);
  }
  test_support::ChildProcess shell("/bin/sh", arguments);
  ASSERT_TRUE(shell.started());
  const std::optional<int> exitCode = shell.WaitForExit(std::chrono::seconds(60));
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_EQ(*exitCode, 7) << shell.Err();
  EXPECT_EQ(shell.Err(), "orndal: error: cannot write the pcap file " + pcap.string() +
                             ": File too large: the capture is cut short\n");
  EXPECT_EQ(Lines(shell.Out()).size(), 10u) << shell.Out();
  const std::vector<Fields> frames = Dissect(pcap);
  EXPECT_GE(frames.size(), 2u);
  EXPECT_LT(frames.size(), 20u);
  for (const Fields& frame : frames) EXPECT_EQ(frame.at("udp.checksum.status"), "1");
}

}  // namespace
}  // namespace orndal_tool_test
