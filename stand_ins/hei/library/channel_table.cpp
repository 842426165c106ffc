#include "stand_ins/hei/library/channel_table.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

namespace hei {
namespace {

struct Entry {
  const void* owner;
  uint32_t id;
  std::shared_ptr<Channel> channel;
};

struct Table {
  Lock lock;
  uint32_t openCount = 0;
  uint32_t lastId = 0;
  std::vector<Entry> entries;
};

Table& TheTable() {
  static Table table;
  return table;
}

// Takes the entry of `owner` out of the table. The caller holds the lock and
// lets the channel go after releasing it, so a request still using the channel
// keeps it alive until it returns.
std::shared_ptr<Channel> TakeEntryOf(Table& table, const void* owner) {
  for (auto it = table.entries.begin(); it != table.entries.end(); ++it) {
    if (it->owner == owner) {
      std::shared_ptr<Channel> channel = std::move(it->channel);
      table.entries.erase(it);
      return channel;
    }
  }
  return nullptr;
}

uint32_t SequenceSeed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch().count() ^
                   std::chrono::steady_clock::now().time_since_epoch().count();
  const auto mixed = static_cast<uint64_t>(now) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(mixed >> 32);
}

}  // namespace

bool OpenLibrary() {
  Table& table = TheTable();
  std::lock_guard<Lock> guard(table.lock);
  if (!net::Startup()) {
    return false;
  }
  ++table.openCount;
  return true;
}

bool CloseLibrary() {
  Table& table = TheTable();
  std::lock_guard<Lock> guard(table.lock);
  if (table.openCount == 0) {
    return false;
  }
  --table.openCount;
  net::Cleanup();
  return true;
}

OpenChannelResult OpenChannel(const void* owner, const net::Endpoint& local, uint32_t* id) {
  Table& table = TheTable();
  std::lock_guard<Lock> guard(table.lock);
  if (table.openCount == 0) {
    return OpenChannelResult::kLibraryNotOpen;
  }
  // Unless a request on another thread still holds it, this closes the old
  // socket before the new one is made, so its descriptor is reused.
  TakeEntryOf(table, owner).reset();
  // The channel's own hold on the socket layer, given back when it closes.
  if (!net::Startup()) {
    return OpenChannelResult::kSocketError;
  }
  const net::SocketHandle socket = net::OpenUdp(local);
  if (socket == net::kNoSocket) {
    net::Cleanup();
    return OpenChannelResult::kSocketError;
  }
  // The port the system chose, for the trace hook.
  net::Endpoint bound = local;
  net::LocalEndpoint(socket, &bound);
  *id = ++table.lastId;
  if (*id == 0) {
    *id = ++table.lastId;  // 0 marks a record without a channel
  }
  table.entries.push_back(Entry{owner, *id, std::make_shared<Channel>(socket, bound)});
  return OpenChannelResult::kOpened;
}

bool CloseChannelOf(const void* owner) {
  Table& table = TheTable();
  std::shared_ptr<Channel> closing;
  {
    std::lock_guard<Lock> guard(table.lock);
    closing = TakeEntryOf(table, owner);
  }
  return closing != nullptr;
}

std::shared_ptr<Channel> FindChannel(uint32_t id) {
  if (id == 0) {
    return nullptr;
  }
  Table& table = TheTable();
  std::lock_guard<Lock> guard(table.lock);
  for (const Entry& entry : table.entries) {
    if (entry.id == id) {
      return entry.channel;
    }
  }
  return nullptr;
}

bool Channel::IsListedQuiet(const net::Endpoint& module) const {
  return std::find(quietModules_.begin(), quietModules_.end(), module) != quietModules_.end();
}

void Channel::UpdateQuiet(const net::Endpoint& module, bool quiet) {
  const auto found = std::find(quietModules_.begin(), quietModules_.end(), module);
  if (quiet && found == quietModules_.end()) {
    quietModules_.push_back(module);
  } else if (!quiet && found != quietModules_.end()) {
    quietModules_.erase(found);
  }
}

void Channel::ForgetQuiet(const net::Endpoint& module) {
  std::lock_guard<Lock> guard(requestLock_);
  SetQuiet(module, false);
}

uint32_t NextSequence() {
  static std::atomic<uint32_t> next{SequenceSeed()};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace hei
