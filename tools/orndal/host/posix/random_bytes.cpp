// POSIX (Linux): getrandom(2), from the kernel's pool, without a file to open.
#include "tools/orndal/host/random_bytes.h"

#include <sys/random.h>

#include <cerrno>

namespace orndal::tool {

bool FillWithRandomBytes(void* data, size_t size) {
  auto* out = static_cast<unsigned char*>(data);
  size_t filled = 0;
  while (filled < size) {
    const ssize_t got = getrandom(out + filled, size - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace orndal::tool
