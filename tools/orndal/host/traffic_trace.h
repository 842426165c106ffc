// The datagrams between the HEI library that the loaded driver uses and the
// PLCs' modules, seen through that library's trace hook (HEISetTraceHook, an
// export beyond the seven the driver imports): as text lines (--trace) and as
// a pcap file (--pcap FILE) that Wireshark opens, with tools/wireshark/'s
// dissector for the protocol.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orndal/hei32.h"

namespace orndal::tool {

struct TrafficTraceOptions {
  bool text = false;     // --trace: a few lines per datagram
  std::string pcapPath;  // --pcap FILE; empty for none

  bool any() const { return text || !pcapPath.empty(); }
};

class TrafficTrace {
 public:
  // Installs the hook in the HEI library of the driver loaded as
  // `driverLibrary` (the handle OpenSharedLibrary gave). Null with `*error`
  // set when the pcap file cannot be written. A library without the hook is
  // reported on `textOut` and gives a trace that shows nothing.
  static std::unique_ptr<TrafficTrace> Start(void* driverLibrary, const TrafficTraceOptions& options,
                                             std::FILE* textOut, std::string* error);
  // Removes the hook (then no call of it is running) and closes the file.
  // A pcap file that could not be written to the end is reported on
  // `textOut` once, when it happens, and CaptureLost() says so from then on.
  ~TrafficTrace();
  TrafficTrace(const TrafficTrace&) = delete;
  TrafficTrace& operator=(const TrafficTrace&) = delete;

  bool hooked() const { return setHook_ != nullptr; }

 private:
  using SetHook = void (*)(HeiTraceHook hook, void* user);
  TrafficTrace(const TrafficTraceOptions& options, std::FILE* textOut, std::FILE* pcap)
      : options_(options), textOut_(textOut), pcap_(pcap) {}

  static void OnDatagram(const HeiTraceDatagram* datagram, void* user);
  // Writes to the pcap file; on the first failure says so, closes the file
  // and writes no more.
  void WritePcap(const std::vector<uint8_t>& bytes);
  void ClosePcap();
  void ReportLost(const char* doing, int error);
  // The address the system sends from towards `peer` (host order), for a
  // socket bound to any address.
  uint32_t SourceTowards(uint32_t peer);

  TrafficTraceOptions options_;
  std::FILE* textOut_;
  std::FILE* pcap_;
  uint64_t pcapWhole_ = 0;  // bytes of the header and the whole records written
  SetHook setHook_ = nullptr;
  uint16_t nextIpId_ = 1;
  std::map<uint32_t, uint32_t> sources_;  // peer -> source address; the hook's calls are serialised
};

// True once a pcap file of this process could not be written to the end:
// the capture is cut short, and the command must not end as if whole.
bool CaptureLost();

// One datagram as text: the time, the direction and the other end, the
// decoded header, then the bytes in hex, 16 to a line. Every line ends in '\n'.
std::string DescribeDatagram(std::chrono::system_clock::time_point when, const HeiTraceDatagram& datagram);

// The pcap file's header (classic libpcap format, microseconds, LINKTYPE_RAW:
// each packet starts with its IPv4 header).
std::vector<uint8_t> PcapFileHeader();
// One datagram as a pcap record: record header, IPv4 and UDP headers from
// `source` to `destination` (host order), and the datagram's bytes. A
// datagram that was cut short keeps its whole length in the headers.
struct UdpEnds {
  uint32_t sourceAddress;
  uint16_t sourcePort;
  uint32_t destinationAddress;
  uint16_t destinationPort;
};
std::vector<uint8_t> PcapRecord(std::chrono::system_clock::time_point when, const UdpEnds& ends,
                                const uint8_t* bytes, uint32_t length, uint32_t wireLength, uint16_t ipId);

}  // namespace orndal::tool
