/*
 * Runs a set of simulated stations and sets up and tears down their shared log and network
 * library. The constructor starts the network library and the destructor calls Stop before
 * cleaning it up, so no station thread outlives it. SetLog wraps the sink once, and every Station
 * built afterwards keeps its own copy of that shared pointer, so setting a new sink does not reach
 * stations that are already running. Start and StartOnFreeAddresses each build stations, open them
 * (bind plus thread) and keep them only if every one succeeds. Stop flags all stations, joins them
 * one by one and saves their images.
 */
#include <filesystem>

#include "wire/net/udp_socket.h"
#include "sim/simulator.h"

namespace dl205sim {

Simulator::Simulator() { hei::net::Startup(); }

Simulator::~Simulator() {
  Stop();
  hei::net::Cleanup();
}

// An empty sink leaves log_ null, so stations built later skip building log lines at all.
void Simulator::SetLog(LogSink sink) {
  if (!sink) {
    log_.reset();
    return;
  }
  // Station threads log concurrently; the sink sees one line at a time.
  auto lock = std::make_shared<std::mutex>();
  // Every copy of the wrapper shares one mutex through the captured shared_ptr, so lines from
  // different station threads never interleave inside the sink.
  log_ = std::make_shared<LogSink>([lock, sink = std::move(sink)](const std::string& line) {
    std::lock_guard<std::mutex> guard(*lock);
    sink(line);
  });
}

// Stop runs first, so calling Start again replaces the running stations and saves their images.
// Nothing is kept unless every station loads and binds.
bool Simulator::Start(const std::vector<StationOptions>& stations, std::string* error) {
  std::string scratch;
  std::string& reason = error != nullptr ? *error : scratch;
  Stop();
  if (stations.empty()) {
    reason = "no station to serve";
    return false;
  }
  for (size_t i = 0; i < stations.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      // Port 0 takes a free port: the same address may serve twice then.
      if (stations[i].address == stations[j].address && stations[i].address.port != 0) {
        reason = stations[i].address.ToString() + " is given twice";
        return false;
      }
    }
  }
  std::vector<std::unique_ptr<Station>> started;
  for (const StationOptions& options : stations) {
    // The image is loaded before binding, so a bad image file fails Start before any socket is
    // taken.
    std::unique_ptr<Station> station(new Station(options, log_));
    if (!options.imagePath.empty() && std::filesystem::exists(options.imagePath) &&
        !station->LoadImage(options.imagePath, &reason)) {
      return false;
    }
    if (!station->Open(&reason)) {
      return false;  // the stations already started stop as `started` goes
    }
    started.push_back(std::move(station));
  }
  stations_ = std::move(started);
  return true;
}

bool Simulator::StartOnFreeAddresses(size_t count, const Faults& faults, std::string* error,
                                     Address first, uint32_t seed) {
  std::string scratch;
  std::string& reason = error != nullptr ? *error : scratch;
  Stop();
  if (!first.IsLoopback()) {
    reason = first.ToString() + " is not a loopback address (127.0.0.0/8)";
    return false;
  }
  // A port held on every address (a wildcard bind) makes every candidate busy:
  // give up after a run of busy addresses instead of walking all of 127/8.
  constexpr int kMostBusyInARow = 512;
  int busyInARow = 0;
  std::vector<std::unique_ptr<Station>> started;
  uint32_t candidate = (static_cast<uint32_t>(first.octets[1]) << 16) |
                       (static_cast<uint32_t>(first.octets[2]) << 8) | first.octets[3];
  while (started.size() < count) {
    if (candidate >= 0xFFFFFFu) {
      reason = "no free loopback address left";
      return false;
    }
    StationOptions options;
    options.address.octets = {127, static_cast<uint8_t>(candidate >> 16),
                              static_cast<uint8_t>(candidate >> 8), static_cast<uint8_t>(candidate)};
    options.address.port = first.port;
    options.faults = faults;
    // Seeds follow the count of stations started, not of candidates tried, so busy or skipped
    // addresses do not shift them.
    options.seed = seed == 0 ? 0 : seed + static_cast<uint32_t>(started.size());
    ++candidate;
    if (options.address.octets[3] == 0 || options.address.octets[3] == 255) {
      continue;
    }
    std::unique_ptr<Station> station(new Station(options, log_));
    std::string busy;
    // Any bind failure counts as busy. Only the last reason is kept, for the message.
    if (station->Open(&busy)) {
      started.push_back(std::move(station));
      busyInARow = 0;
    } else if (++busyInARow == kMostBusyInARow) {
      reason = "no free loopback address: " + std::to_string(kMostBusyInARow) +
               " in a row were busy, the last with: " + busy;
      return false;
    }
  }
  stations_ = std::move(started);
  return true;
}

// Flagging every station before joining any lets all threads notice within the same poll interval,
// so the joins do not take one interval each. Every station is saved even after a failure, but
// only the first failure's reason is reported. With no stations it returns true.
bool Simulator::Stop(std::string* error) {
  for (auto& station : stations_) {
    station->stopping_ = true;  // all stations wind down together
  }
  bool saved = true;
  for (auto& station : stations_) {
    station->Halt();
    std::string reason;
    if (!station->options_.imagePath.empty() &&
        !station->SaveImage(station->options_.imagePath, &reason)) {
      if (saved && error != nullptr) {
        *error = reason;
      }
      saved = false;
    }
  }
  stations_.clear();
  return saved;
}

// Compares port as well as octets, and uses the bound port for stations that started with port 0.
Station* Simulator::Find(const Address& address) {
  for (auto& station : stations_) {
    if (station->address() == address) {
      return station.get();
    }
  }
  return nullptr;
}

}  // namespace dl205sim
