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
#include <vector>

#include "stand_ins/hei/library/lock.h"
#include "wire/net/udp_socket.h"

namespace hei {

// One UDP socket and the lock that lets one request at a time use it, and
// which of the modules it talks to have gone quiet (docs/hei-library.md,
// "Re-sends"). The channel holds the platform's socket layer up for as long as
// it lives, so that no HEIClose can take the socket away from a transport
// still open.
class Channel {
 public:
  Channel(net::SocketHandle socket, const net::Endpoint& local) : socket_(socket), local_(local) {}
  ~Channel() {
    net::Close(socket_);
    net::Cleanup();
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  net::SocketHandle socket() const { return socket_; }
  // The address and port the socket is bound to.
  const net::Endpoint& local() const { return local_; }
  Lock& requestLock() { return requestLock_; }

  // Whether the module let its last request go unanswered without a sign of
  // life. The caller holds requestLock().
  // Inline for the common case of no quiet module at all.
  bool IsQuiet(const net::Endpoint& module) const { return !quietModules_.empty() && IsListedQuiet(module); }
  void SetQuiet(const net::Endpoint& module, bool quiet) {
    if (quiet || !quietModules_.empty()) UpdateQuiet(module, quiet);
  }
  // The module starts afresh, as answering; takes requestLock() itself.
  void ForgetQuiet(const net::Endpoint& module);

 private:
  bool IsListedQuiet(const net::Endpoint& module) const;
  void UpdateQuiet(const net::Endpoint& module, bool quiet);

  net::SocketHandle socket_;
  net::Endpoint local_;
  Lock requestLock_;
  std::vector<net::Endpoint> quietModules_;  // guarded by requestLock_
};

// Counts HEIOpen against HEIClose. Returns false when the platform's socket
// layer did not start.
bool OpenLibrary();
// One user less; false when the count is already 0, which it never goes
// below. Closes no channel: the library cannot tell which caller a close
// belongs to, and a host may close more often than it opened (a second
// Shutdown), so a transport stays open until its own record closes it.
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
