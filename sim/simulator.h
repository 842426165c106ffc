// dl205sim: DL 205 PLCs with their Ethernet modules, served over UDP on
// loopback addresses in this project's own protocol, so that our HEI library
// and the driver can talk to them.
//
// Each station is one module bound to its own loopback address (127.0.0.2,
// 127.0.0.3, ...) on the module port 28784, with its own PLC memory: V-memory
// words (CCM data type 0x31) and the bit memory of data types 0x32 (GX, X, SP)
// and 0x33 (GY, Y, C, S, T, CT). A station answers the CCM datagrams of
// docs/hei-wire-protocol.md on a thread of its own, and can be told to lose,
// delay, duplicate or refuse them. Every member function is safe to call from
// any thread while the stations run.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "wire/ccm_wire.h"

namespace dl205sim {

using hei::wire::kModulePort;

// CCM data types.
using hei::wire::kVMemory;
using hei::wire::kInputBits;
using hei::wire::kOutputBits;

// Each data type's memory runs from CCM address 1 to these, inclusive: the
// highest address a gate can name plus a whole 256-byte block after it.
inline constexpr uint16_t kLastVWord = 17183;    // V 0 to V 41237 (octal) + 127 words
inline constexpr uint16_t kLastInputByte = 671;  // SP 377 (byte 416) + 255 bytes
inline constexpr uint16_t kLastOutputByte = 1535;  // T 7777 (byte 1280) + 255 bytes

// The PLC's memory areas.
enum class Area { kGX, kX, kSP, kGY, kY, kC, kS, kT, kCT, kV };

// Where an element of an area lives: a V word at a CCM address (bit -1), or
// bit `bit` of a byte of bit memory.
struct Location {
  uint8_t dataType = 0;
  uint16_t address = 0;
  int bit = -1;
};

// Element numbers are plain integers (V 2000 octal is element 1024). Throws
// std::out_of_range when the element lies outside the station's memory.
Location Locate(Area area, uint32_t element);

// "GX", "X", ..., "V" in upper or lower case.
std::optional<Area> ParseArea(std::string_view letters);
std::string_view AreaLetters(Area area);

// An IPv4 address and UDP port.
struct Address {
  std::array<uint8_t, 4> octets{127, 0, 0, 2};
  uint16_t port = kModulePort;

  // "127.0.0.2" or "127.0.0.2:1234".
  static std::optional<Address> Parse(std::string_view text);
  std::string ToString() const;      // "127.0.0.2:28784"
  std::string HostString() const;    // "127.0.0.2"
  bool IsLoopback() const { return octets[0] == 127; }
  friend bool operator==(const Address&, const Address&) = default;
};

// Fault injection. Shares are probabilities from 0 to 1, drawn per request.
struct Faults {
  double dropRequests = 0;      // ignore the request: nothing is served or answered
  double dropReplies = 0;       // serve the request but send no reply
  double duplicateReplies = 0;  // send the reply twice (the copy with a delay of its own)
  double delayShare = 0;        // hold the reply back ...
  uint32_t delayMinMs = 0;      // ... for a time drawn from this range
  uint32_t delayMaxMs = 0;
  uint16_t errorStatus = 0;     // 1 to 0xFFF: refuse every request with this status
  bool silent = false;          // answer nothing at all
  uint32_t silentRequests = 0;  // answer none of the next N requests (from the start or
                                // SetFaults), whatever they are, then as the rest says

  bool Any() const;
  std::string Describe() const;  // "none" or a short list, for start-up messages
};

struct StationStats {
  uint64_t requests = 0;         // well-formed requests received
  uint64_t ignored = 0;          // datagrams that were not requests of the protocol
  uint64_t served = 0;           // reads and writes done on memory
  uint64_t refused = 0;          // requests answered with an error status
  uint64_t droppedRequests = 0;  // by fault injection, including silence
  uint64_t droppedReplies = 0;
  uint64_t duplicated = 0;
  uint64_t delayed = 0;
  uint64_t repliesSent = 0;      // datagrams sent, duplicates included
};

struct StationOptions {
  Address address;
  Faults faults;
  std::string imagePath;  // loaded at start when the file exists, saved at stop; "" for none
  uint32_t seed = 0;      // random source of the faults; 0 takes one from the clock
};

// Called with one line per request when set; may be called from any station
// thread, one line at a time.
using LogSink = std::function<void(const std::string& line)>;

// A station's PLC memory and how it serves a request (sim/src/memory.h).
struct PlcMemory;

class Station {
 public:
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  const Address& address() const { return options_.address; }

  // Memory by CCM data type and address. Throw std::out_of_range outside it.
  uint16_t ReadWord(uint16_t address) const;
  void WriteWord(uint16_t address, uint16_t value);
  uint8_t ReadByte(uint8_t dataType, uint16_t address) const;
  void WriteByte(uint8_t dataType, uint16_t address, uint8_t value);

  // Memory by PLC element: a bit as 0 or 1, a V word as it is. Writing a bit
  // sets it for any nonzero value.
  uint16_t ReadElement(Area area, uint32_t element) const;
  void WriteElement(Area area, uint32_t element, uint16_t value);

  void ClearMemory();

  // Memory images (text, docs/dl205sim.md). Loading replaces all memory.
  bool LoadImage(const std::string& path, std::string* error);
  bool SaveImage(const std::string& path, std::string* error) const;

  void SetFaults(const Faults& faults);
  Faults faults() const;
  StationStats stats() const;

 private:
  friend class Simulator;
  struct Pending;

  Station(const StationOptions& options, std::shared_ptr<LogSink> log);
  bool Open(std::string* error);
  void Run();
  void Halt();
  void Handle(const uint8_t* datagram, size_t size, const std::array<uint8_t, 4>& from,
              uint16_t fromPort);
  void SendDue(bool all);
  void Log(const std::string& line) const;

  StationOptions options_;
  std::shared_ptr<LogSink> log_;
  mutable std::mutex lock_;  // memory, faults, stats
  std::unique_ptr<PlcMemory> memory_;
  StationStats stats_;
  uint64_t randomState_;
  uint32_t silentLeft_;  // of faults.silentRequests
  std::intptr_t socket_;
  std::vector<Pending> pending_;  // replies held back; only the station thread touches them
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

class Simulator {
 public:
  Simulator();
  ~Simulator();  // stops
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // The request log. Set it before Start.
  void SetLog(LogSink sink);

  // Binds every station and starts serving. Addresses outside 127.0.0.0/8
  // are refused. On failure nothing runs and `*error` says why.
  bool Start(const std::vector<StationOptions>& stations, std::string* error);

  // Starts `count` stations, with `faults`, on the first loopback addresses
  // from `first` upward (127.0.0.x, then 127.0.1.x, ...) whose module port is
  // free. Lets parallel test processes run side by side. A `seed` other than
  // 0 seeds the first station's faults, seed + 1 the next one's, and so on.
  bool StartOnFreeAddresses(size_t count, const Faults& faults, std::string* error,
                            Address first = Address{}, uint32_t seed = 0);

  // Stops every station and saves the memory images. Replies still held back
  // are dropped. false when an image could not be saved (`*error` says which).
  bool Stop(std::string* error = nullptr);

  bool running() const { return !stations_.empty(); }
  size_t size() const { return stations_.size(); }
  Station& station(size_t index) { return *stations_.at(index); }
  Station* Find(const Address& address);

 private:
  std::shared_ptr<LogSink> log_;
  std::vector<std::unique_ptr<Station>> stations_;
};

}  // namespace dl205sim
