// Without libFuzzer: feeds the target a fixed, seeded stream of inputs built
// from the tokens its parser cares about, plus plain random bytes.
#include <random>
#include <string>
#include <vector>

#include "fuzz_target.h"

// Targets of text parsers do not define their own.
__attribute__((weak)) const FuzzReplayGrammar* ReplayGrammar() { return nullptr; }

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20000;
  const FuzzReplayGrammar text{2, {
      "0",  "1",  "2",  "7",  "8",  "9",   "01", "19", "20", "00", "X",    "Y",   "V",  "C",  "S",  "T",
      "GX", "GY", "SP", "CT", "x",  "v",   "0017", "3777", "41237", "1777", "377", ".", "=", ":", "-",
      "+",  " ",  "\t", "\r", "\n", "\r\n", "\x1A", "\x80", "\xFF", "255", "256", "127.0.0.2", "1.2.3.4.5",
      std::string(40, 'A'), std::string(140, '7'), std::string(1, '\0')}};
  const FuzzReplayGrammar& grammar = ReplayGrammar() != nullptr ? *ReplayGrammar() : text;
  const std::vector<std::string>& tokens = grammar.tokens;
  std::mt19937 random(20261212);
  for (int run = 0; run < runs; ++run) {
    std::string input;
    for (size_t i = 0; i < grammar.headerBytes; ++i) {
      input.push_back(static_cast<char>(random()));
    }
    const int pieces = static_cast<int>(random() % 24);
    for (int i = 0; i < pieces; ++i) {
      if (random() % 8 == 0) {
        input.push_back(static_cast<char>(random()));
      } else {
        input += tokens[random() % tokens.size()];
      }
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
  std::printf("%d inputs, no invariant broken\n", runs);
  return 0;
}
