/*
 * Renders each datagram that the HEI library's trace hook reports as text lines, as a pcap record,
 * or as both. Start opens the pcap file, writes its header and installs OnDatagram as the hook.
 * Each OnDatagram call runs under OutputLock, stamps the datagram once, and passes it to
 * DescribeDatagram for text and to PcapRecord for the file; PcapRecord wraps the bytes in built
 * IPv4 and UDP headers. WritePcap counts the bytes of whole records in pcapWhole_, and on a failed
 * write it cuts the file back to that size, stops writing and sets the process-wide flag that
 * CaptureLost reads.
 */
#include "tools/orndal/host/traffic_trace.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "wire/ccm_wire.h"
#include "tools/orndal/host/host_platform.h"
#include "tools/orndal/host/message_log.h"
#include "tools/orndal/output/output.h"

namespace orndal::tool {
namespace {

namespace wire = hei::wire;

// The pcap magic for microsecond timestamps. It is written little-endian like the rest of the file
// and record headers; only the IPv4 and UDP headers inside a record are big-endian.
constexpr uint32_t kPcapMagicMicroseconds = 0xA1B2C3D4;
constexpr uint32_t kLinkTypeRaw = 101;  // the packet starts with its IP header
constexpr uint32_t kSnapLength = 65535;
constexpr size_t kIpv4HeaderSize = 20;
constexpr size_t kUdpHeaderSize = 8;
constexpr uint8_t kProtocolUdp = 17;

// Low byte first, so 0x0A0B0C0D goes out as 0D 0C 0B 0A.
void PutLittle32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}
void PutLittle16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void PutBig16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}
void PutBig32(std::vector<uint8_t>& out, uint32_t value) {
  PutBig16(out, static_cast<uint16_t>(value >> 16));
  PutBig16(out, static_cast<uint16_t>(value));
}

// The Internet checksum's running sum over 16-bit big-endian words.
uint32_t SumWords(const uint8_t* bytes, size_t size, uint32_t sum = 0) {
  // An odd last byte counts as the high byte of a word padded with zero, so bytes 12 34 56 sum to
  // 0x1234 + 0x5600.
  for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
  if (size % 2 != 0) sum += static_cast<uint32_t>(bytes[size - 1] << 8);
  return sum;
}

uint16_t FoldChecksum(uint32_t sum) {
  while (sum >> 16 != 0) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

std::string Dotted(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 0xFF) + "." +
         std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::string HexNumber(uint32_t value, int digits) {
  char text[16];
  // The width is only a minimum, so HexNumber(0x31, 2) gives "0x31" and a longer value is not cut.
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// "read reply  seq 0x1A2B3C4D  V memory (0x31)  address 0x0401  byte count 2  status 0 ok",
// or why the datagram is not one of the protocol.
std::string DecodedHeader(const uint8_t* bytes, uint32_t length, uint32_t wireLength) {
  wire::Header header;
  // A datagram that the wire decoder refuses gets this one phrase and no header fields.
  if (!wire::DecodeHeader(bytes, length, &header)) return "not a datagram of the HEI protocol";
  const char* function = wire::FunctionName(header.function);
  const char* dataType = wire::DataTypeName(header.dataType);
  const char* status = wire::StatusName(header.status);
  // A code missing from a name table still shows, as hex marked "(unknown)".
  std::string text = function != nullptr ? function : "function " + HexNumber(header.function, 2) + " (unknown)";
  text += "  seq " + HexNumber(header.sequence, 8);
  text += "  " + std::string(dataType != nullptr ? dataType : "data type") + " (" + HexNumber(header.dataType, 2) +
          (dataType != nullptr ? ")" : ", unknown)");
  text += "  address " + HexNumber(header.address, 4) + "  byte count " + std::to_string(header.byteCount);
  text += "  status " + std::to_string(header.status);
  // The status name is added only for replies, those with kReplyFlag in the function, and
  // "(malformed)" stands in when the status has no name.
  if ((header.function & wire::kReplyFlag) != 0) text += std::string(" ") + (status != nullptr ? status : "(malformed)");
  // The data byte count comes from the wire length, so a datagram captured only in part still
  // shows how many data bytes it carried.
  const size_t data = wireLength - wire::kHeaderSize;
  if (data != 0) text += "  +" + std::to_string(data) + " data bytes";
  return text;
}

// The flag is process-wide and atomic: ReportLost sets it, and CaptureLost may read it from any
// thread. Once true, it stays true.
std::atomic<bool> captureLost{false};

}  // namespace

bool CaptureLost() { return captureLost.load(); }

std::string DescribeDatagram(std::chrono::system_clock::time_point when, const HeiTraceDatagram& datagram) {
  // The microseconds within the current millisecond, as three digits appended after TimeOfDay's
  // text: 123456 microseconds past a second give "456".
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count() % 1000;
  char clock[8];
  std::snprintf(clock, sizeof clock, "%03d", static_cast<int>(micros));
  const bool sent = datagram.direction == HEI_TRACE_SENT;
  std::string text = TimeOfDay(when) + clock + " HEI " + (sent ? "sent to       " : "received from ") +
                     Dotted(datagram.peerAddress) + ":" + std::to_string(datagram.peerPort) + "  " +
                     DecodedHeader(datagram.bytes, datagram.length, datagram.wireLength);
  text += datagram.length == datagram.wireLength
              ? "  (" + std::to_string(datagram.length) + " bytes)\n"
              : "  (" + std::to_string(datagram.length) + " of " + std::to_string(datagram.wireLength) + " bytes)\n";
  // Only the captured `length` bytes are dumped, 16 to a line, so 40 bytes give lines at offsets
  // 0000, 0010 and 0020 holding 16, 16 and 8 bytes.
  for (uint32_t line = 0; line < datagram.length; line += 16) {
    char offset[16];
    std::snprintf(offset, sizeof offset, "    %04X ", line);
    text += offset;
    for (uint32_t i = line; i < line + 16 && i < datagram.length; ++i) {
      char byte[4];
      std::snprintf(byte, sizeof byte, " %02X", datagram.bytes[i]);
      text += byte;
    }
    text += "\n";
  }
  return text;
}

std::vector<uint8_t> PcapFileHeader() {
  std::vector<uint8_t> header;
  PutLittle32(header, kPcapMagicMicroseconds);
  // Major version, then minor. The two zero fields that follow are the time-zone offset and the
  // timestamp accuracy.
  PutLittle16(header, 2);  // version 2.4
  PutLittle16(header, 4);
  PutLittle32(header, 0);  // times are UTC
  PutLittle32(header, 0);  // accuracy
  PutLittle32(header, kSnapLength);
  PutLittle32(header, kLinkTypeRaw);
  return header;
}

std::vector<uint8_t> PcapRecord(std::chrono::system_clock::time_point when, const UdpEnds& ends,
                                const uint8_t* bytes, uint32_t length, uint32_t wireLength, uint16_t ipId) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
  const uint32_t udpLength = static_cast<uint32_t>(kUdpHeaderSize) + wireLength;
  const uint32_t ipLength = static_cast<uint32_t>(kIpv4HeaderSize) + udpLength;

  std::vector<uint8_t> record;
  PutLittle32(record, static_cast<uint32_t>(micros / 1000000));
  PutLittle32(record, static_cast<uint32_t>(micros % 1000000));
  // The captured length counts only the bytes present, while the original length counts the whole
  // datagram: 20 of 50 bytes give 48 captured and 78 original.
  PutLittle32(record, static_cast<uint32_t>(kIpv4HeaderSize + kUdpHeaderSize) + length);
  PutLittle32(record, ipLength);

  const size_t ip = record.size();
  record.push_back(0x45);  // IPv4, five words of header
  record.push_back(0);
  PutBig16(record, static_cast<uint16_t>(ipLength));
  PutBig16(record, ipId);
  PutBig16(record, 0x4000);  // don't fragment
  record.push_back(64);      // time to live
  record.push_back(kProtocolUdp);
  PutBig16(record, 0);  // checksum, below
  PutBig32(record, ends.sourceAddress);
  PutBig32(record, ends.destinationAddress);
  // The header checksum is summed while its own field is still zero, then patched in at bytes 10
  // and 11.
  const uint16_t ipChecksum = FoldChecksum(SumWords(record.data() + ip, kIpv4HeaderSize));
  record[ip + 10] = static_cast<uint8_t>(ipChecksum >> 8);
  record[ip + 11] = static_cast<uint8_t>(ipChecksum);

  const size_t udp = record.size();
  PutBig16(record, ends.sourcePort);
  PutBig16(record, ends.destinationPort);
  PutBig16(record, static_cast<uint16_t>(udpLength));
  PutBig16(record, 0);  // checksum, below
  record.insert(record.end(), bytes, bytes + length);
  // Over the pseudo header, the UDP header and the data; a datagram cut short
  // has none (0 means "no checksum").
  if (length == wireLength) {
    // The pseudo header is the two addresses, which start 12 bytes into the IPv4 header, then the
    // protocol and the UDP length.
    uint32_t sum = SumWords(record.data() + ip + 12, 8);  // both addresses
    sum += kProtocolUdp + udpLength;
    uint16_t udpChecksum = FoldChecksum(SumWords(record.data() + udp, kUdpHeaderSize + length, sum));
    // A computed 0 is sent as 0xFFFF, which is equal in ones' complement, because 0 in this field
    // means no checksum.
    if (udpChecksum == 0) udpChecksum = 0xFFFF;
    record[udp + 6] = static_cast<uint8_t>(udpChecksum >> 8);
    record[udp + 7] = static_cast<uint8_t>(udpChecksum);
  }
  return record;
}

std::unique_ptr<TrafficTrace> TrafficTrace::Start(void* driverLibrary, const TrafficTraceOptions& options,
                                                  std::FILE* textOut, std::string* error) {
  std::FILE* pcap = nullptr;
  // The file is opened before the hook is looked up, so a path that cannot be written makes Start
  // return null before anything else is set up.
  if (!options.pcapPath.empty()) {
    pcap = std::fopen(options.pcapPath.c_str(), "wb");
    if (pcap == nullptr) {
      *error = "cannot write the pcap file " + options.pcapPath + ": " + std::strerror(errno);
      return nullptr;
    }
  }
  std::unique_ptr<TrafficTrace> trace(new TrafficTrace(options, textOut, pcap));
  trace->setHook_ = reinterpret_cast<SetHook>(FindHeiLibraryFunction(driverLibrary, "HEISetTraceHook"));
  if (trace->setHook_ == nullptr) {
    PrintWarning(textOut, std::string("the HEI library that the driver uses has no trace hook (HEISetTraceHook): "
                                      "going on without ") +
                              (options.text && pcap != nullptr ? "--trace and --pcap" : options.text ? "--trace" : "--pcap"));
    // Without the hook nothing would be written, so the empty file is closed and deleted. The
    // trace is still returned, with hooked() false.
    if (pcap != nullptr) {
      std::fclose(pcap);
      trace->pcap_ = nullptr;
      std::remove(options.pcapPath.c_str());
    }
    return trace;
  }
  if (pcap != nullptr) {
    // Written through at once: a file that takes no bytes (a full disk,
    // /dev/full) is refused before any PLC is asked.
    const std::vector<uint8_t> header = PcapFileHeader();
    if (std::fwrite(header.data(), 1, header.size(), pcap) != header.size() || std::fflush(pcap) != 0) {
      *error = "cannot write the pcap file " + options.pcapPath + ": " + std::strerror(errno);
      // These fields are cleared so that the destructor of `trace` neither unhooks a hook that was
      // never set nor closes the file that is closed here.
      trace->setHook_ = nullptr;
      trace->pcap_ = nullptr;
      std::fclose(pcap);
      return nullptr;
    }
    // From here on, pcapWhole_ holds the length of the file's whole content, which WritePcap cuts
    // the file back to after a failed write.
    trace->pcapWhole_ = header.size();
  }
  // The hook goes in last, once the file and its header are ready, so OnDatagram never meets a
  // half-made trace.
  trace->setHook_(&TrafficTrace::OnDatagram, trace.get());
  return trace;
}

TrafficTrace::~TrafficTrace() {
  // Unhooking first means no OnDatagram call is still running while the file closes. The lock
  // keeps the close, and any report it makes, from mixing with other output.
  if (setHook_ != nullptr) setHook_(nullptr, nullptr);
  std::lock_guard<std::mutex> hold(OutputLock());
  ClosePcap();
}

void TrafficTrace::ReportLost(const char* doing, int error) {
  captureLost = true;
  PrintError(textOut_, std::string("cannot ") + doing + " the pcap file " + options_.pcapPath + ": " +
                           std::strerror(error) + ": the capture is cut short");
  std::fflush(textOut_);
}

void TrafficTrace::ClosePcap() {
  if (pcap_ == nullptr) return;
  // pcap_ is cleared before fclose, so nothing writes to the closed stream even when closing
  // fails.
  std::FILE* pcap = pcap_;
  pcap_ = nullptr;
  if (std::fclose(pcap) != 0) ReportLost("close", errno);
}

void TrafficTrace::WritePcap(const std::vector<uint8_t>& bytes) {
  if (pcap_ == nullptr) return;
  // Flushed at once, so that the file is whole whenever the tool ends.
  if (std::fwrite(bytes.data(), 1, bytes.size(), pcap_) == bytes.size() && std::fflush(pcap_) == 0) {
    pcapWhole_ += bytes.size();
    return;
  }
  // errno is saved first because fclose may change it.
  const int error = errno;
  std::fclose(pcap_);
  pcap_ = nullptr;
  // Without the part of a record that fit: the capture stays readable.
  std::error_code ignored;
  // Cutting the file back to pcapWhole_ drops the bytes of the record that did fit, and a failure
  // to cut is ignored. Because pcap_ is now null, this path runs and reports only once.
  std::filesystem::resize_file(options_.pcapPath, pcapWhole_, ignored);
  ReportLost("write", error);
}

uint32_t TrafficTrace::SourceTowards(uint32_t peer) {
  const auto known = sources_.find(peer);
  // Each peer's source address is looked up once and then cached. Calls come only from OnDatagram,
  // under OutputLock.
  if (known != sources_.end()) return known->second;
  const uint32_t source = SourceAddressTowards(peer);
  sources_.emplace(peer, source);
  return source;
}

void TrafficTrace::OnDatagram(const HeiTraceDatagram* datagram, void* user) {
  auto* self = static_cast<TrafficTrace*>(user);
  // A poll's stations call from threads of their own.
  std::lock_guard<std::mutex> hold(OutputLock());
  // One timestamp serves both the text line and the pcap record.
  const auto now = std::chrono::system_clock::now();
  if (self->options_.text) {
    std::fputs(DescribeDatagram(now, *datagram).c_str(), self->textOut_);
    std::fflush(self->textOut_);
  }
  if (self->pcap_ != nullptr) {
    const uint32_t local =
        datagram->localAddress != 0 ? datagram->localAddress : self->SourceTowards(datagram->peerAddress);
    const bool sent = datagram->direction == HEI_TRACE_SENT;
    // Sent datagrams go from the local end to the peer, and received ones the other way.
    const UdpEnds ends = sent ? UdpEnds{local, datagram->localPort, datagram->peerAddress, datagram->peerPort}
                              : UdpEnds{datagram->peerAddress, datagram->peerPort, local, datagram->localPort};
    const std::vector<uint8_t> record =
        PcapRecord(now, ends, datagram->bytes, datagram->length, datagram->wireLength, self->nextIpId_++);
    self->WritePcap(record);
  }
}

}  // namespace orndal::tool
