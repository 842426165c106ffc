// Bytes from the operating system's cryptographic random source, one file per
// platform (posix/random_bytes.cpp, win32/random_bytes.cpp): for secrets such
// as the token that guards `orndal serve`.
#pragma once

#include <cstddef>

namespace orndal::tool {

// Fills `size` bytes at `data`; false when the source failed (then nothing
// is to be used).
bool FillWithRandomBytes(void* data, size_t size);

}  // namespace orndal::tool
