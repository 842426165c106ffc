// What every part of the benchmark prints about the machine, where it finds
// the programs it runs, and how it keeps the driver's messages.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace orndal::bench {

// "machine: <model>, <n> CPUs online, Linux <release>, load average <1 5 15>"
std::string DescribeMachine();
std::string LoadAverage();

// A file in the build tree beside this program's bin/: ProgramSibling("lib/liborndal32.so").
std::string ProgramSibling(const std::string& relativePath);
inline std::string DefaultDriverPath() { return ProgramSibling("lib/liborndal32.so"); }

void NameThisThread(const char* name);

// What the driver logs (nothing, while transfers succeed), from any thread.
class MessageLog {
 public:
  // Makes this log the sink of the host's log function.
  void Install();
  uint64_t count() const;
  std::string last() const;

 private:
  static void Keep(int level, const char* text, void* user);
  mutable std::mutex lock_;
  uint64_t count_ = 0;
  std::string last_;
};

}  // namespace orndal::bench
