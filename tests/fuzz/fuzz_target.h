// Fuzz targets take one input and abort on a broken invariant. They run under
// libFuzzer when the compiler offers it, and otherwise under replay_main.cpp,
// which feeds them a fixed stream of generated inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// How the replay builds a target's inputs: `headerBytes` random bytes, then
// pieces, each one of `tokens` or a random byte. A target of a binary format
// defines ReplayGrammar(); the others get the tokens of the text parsers.
struct FuzzReplayGrammar {
  size_t headerBytes;
  std::vector<std::string> tokens;
};
const FuzzReplayGrammar* ReplayGrammar();

#define FUZZ_CHECK(condition)                                                        \
  do {                                                                               \
    if (!(condition)) {                                                              \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                  \
    }                                                                                \
  } while (0)
