// A callgrind output file read back: the instructions each function spent in
// itself (what `callgrind_annotate --inclusive=no` lists), and the difference
// of two runs per unit of work.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orndal::bench {

struct CallgrindProfile {
  uint64_t total = 0;  // the file's `summary:` (or `totals:`) line
  // Self cost of the first event (Ir) by object (library path) and function.
  std::map<std::pair<std::string, std::string>, uint64_t> selfCost;
};

// Reads the callgrind format (compressed names and positions included). false
// with `*error` set when the file is not of that format, or when the self
// costs do not add up to its total.
bool ParseCallgrind(std::istream& in, CallgrindProfile* profile, std::string* error);

struct CostPerUnit {
  std::string library;   // file name of the object: "libhei32_2.so"
  std::string function;  // without its parameter list or symbol version
  double instructions;   // per unit of work
};

// (more - fewer) / `units`, per function, largest first; functions whose cost
// is the same in both runs are left out.
std::vector<CostPerUnit> DifferencePerUnit(const CallgrindProfile& fewer, const CallgrindProfile& more,
                                           uint64_t units);

// "hei::Exchange(hei::Channel&, bool) const" -> "hei::Exchange",
// "clock_gettime@@GLIBC_2.17" -> "clock_gettime".
std::string ShortFunctionName(const std::string& name);

}  // namespace orndal::bench
