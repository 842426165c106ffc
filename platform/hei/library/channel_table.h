// The process-wide part of the library: how often it has been opened, and the
// sockets of the open transports.
//
// A transport's socket cannot live in the caller's record: a caller that
// re-initialises fills its records with zeros without closing them first, and
// a descriptor kept only in the record would be lost. So each socket sits in a
// channel of this table, keyed by the address of the transport record that
// owns it. Opening a transport on a record that already owns a channel closes
// that channel first, which keeps a caller that re-initialises in a loop at a
// constant number of descriptors. Records refer to their channel by an id that
// is never reused, so a record that outlived its channel finds nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/hei/net/udp_socket.h"

namespace hei {

// One UDP socket and the lock that lets one request at a time use it.
class Channel {
 public:
  explicit Channel(net::SocketHandle socket) : socket_(socket) {}
  ~Channel() { net::Close(socket_); }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  net::SocketHandle socket() const { return socket_; }
  std::mutex& requestLock() { return requestLock_; }

 private:
  net::SocketHandle socket_;
  std::mutex requestLock_;
};

// Counts HEIOpen against HEIClose. The last HEIClose closes every channel.
// Returns false when the platform's socket layer did not start.
bool OpenLibrary();
// false when the library was not open.
bool CloseLibrary();

enum class OpenChannelResult { kOpened, kLibraryNotOpen, kSocketError };

// Opens a socket bound to `local` for the transport record `owner`, closing
// the channel that record owned before, if any. On kOpened, `*id` names it.
OpenChannelResult OpenChannel(const void* owner, const net::Endpoint& local, uint32_t* id);

// Closes the channel that `owner` owns, whatever its record says. Requests
// that are using it finish first. false when it owned none.
bool CloseChannelOf(const void* owner);

// The channel with this id, or null when it has been closed.
std::shared_ptr<Channel> FindChannel(uint32_t id);

// A sequence number never handed out before in this process (until 2^32
// requests have been made), starting from a value that differs from run to run.
uint32_t NextSequence();

}  // namespace hei
