// Win32: BCryptGenRandom with the system's preferred generator.
#include "tools/orndal/host/random_bytes.h"

#include <windows.h>
#include <bcrypt.h>

#include <climits>

namespace orndal::tool {

// BCryptGenRandom takes its length as a ULONG, so a larger size is refused here and never reaches
// the narrowing cast below.
bool FillWithRandomBytes(void* data, size_t size) {
  if (size > ULONG_MAX) return false;
  const NTSTATUS status = BCryptGenRandom(nullptr, static_cast<PUCHAR>(data), static_cast<ULONG>(size),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // NTSTATUS success codes are non-negative and error codes negative, so any success status counts
  // as filled.
  return status >= 0;
}

}  // namespace orndal::tool
