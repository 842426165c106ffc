/*
 * Reads callgrind output line by line, charging the first event count of each cost line to the
 * object and function named by the latest ob= and fn= lines. The cost line right after a calls=
 * line is skipped, because it is the callee's inclusive cost. Compressed names are resolved
 * through one number map for objects and one for functions, filled as definitions are met. A parse
 * succeeds only when an events: line and a summary: or totals: line are present and the self costs
 * add up to that total. ShortFunctionName trims symbol names for display, and DifferencePerUnit
 * subtracts two parsed runs function by function.
 */
#include "bench/callgrind_profile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace orndal::bench {
namespace {

// A compressed name, "(12) name" defines number 12 and "(12)" refers to it;
// a plain name stands for itself. Objects, files and functions each have
// their own numbers.
bool Expand(const std::string& text, std::map<long, std::string>& names, std::string* name) {
  // A plain name is returned as it stands and is not recorded, so no later "(n)" can refer to it.
  if (text.empty() || text[0] != '(') {
    *name = text;
    return true;
  }
  const size_t close = text.find(')');
  if (close == std::string::npos) return false;
  char* end = nullptr;
  const long id = std::strtol(text.c_str() + 1, &end, 10);
  // strtol must stop exactly at the ')': "(12x) f" fails, and so does "(abc)", where strtol stops
  // right after the '('.
  if (end != text.c_str() + close) return false;
  // Text after the ')' makes this a definition. "(12) main" stores names[12] = "main", and a
  // second definition of 12 overwrites the first.
  if (close + 1 < text.size()) {
    *name = text.substr(text.find_first_not_of(' ', close + 1));
    names[id] = *name;
    return true;
  }
  const auto known = names.find(id);
  // A bare "(12)" whose number was never defined is an error, not an empty name.
  if (known == names.end()) return false;
  *name = known->second;
  return true;
}

bool IsCostLine(const std::string& line) {
  // The caller skips empty lines, so line[0] exists. Cost lines start with a position: digits, a
  // sign for a relative position, or '*' for the same position as the line before.
  const char first = line[0];
  return std::isdigit(static_cast<unsigned char>(first)) || first == '+' || first == '-' || first == '*';
}

}  // namespace

bool ParseCallgrind(std::istream& in, CallgrindProfile* profile, std::string* error) {
  std::map<long, std::string> objects, functions;
  std::string object = "???", function = "???";
  // Stays one position column until a positions: line says otherwise. "positions: instr line"
  // makes it 2, so the cost is the third field.
  size_t positionColumns = 1;
  bool haveTotal = false, sawEvents = false;
  bool nextIsCallCost = false;
  uint64_t sum = 0;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    auto fail = [&](const char* what) {
      *error = std::string(what) + " at line " + std::to_string(number) + ": " + line;
      return false;
    };
    if (IsCostLine(line)) {
      std::istringstream fields(line);
      std::string position;
      // The position fields are only read past; their values are not used.
      for (size_t i = 0; i < positionColumns; ++i) fields >> position;
      uint64_t cost = 0;
      // Only the first event column is read; any further event columns on the line are ignored.
      fields >> cost;  // a missing cost is 0
      if (nextIsCallCost) {
        nextIsCallCost = false;  // the callee's inclusive cost, not this function's own
        continue;
      }
      profile->selfCost[{object, function}] += cost;
      sum += cost;
      continue;
    }
    const size_t equals = line.find('=');
    const size_t colon = line.find(':');
    const size_t keyEnd = std::min(equals, colon);
    // The key ends at whichever of '=' and ':' comes first, and it must be non-empty and all
    // lower-case letters. "fn=(3)" has the key "fn", and "positions: line" has the key
    // "positions".
    if (keyEnd == 0 || keyEnd == std::string::npos ||
        !std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(keyEnd),
                     [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; })) {
      return fail("not of the callgrind format");
    }
    if (keyEnd == equals) {
      const std::string key = line.substr(0, equals);
      const std::string value = line.substr(equals + 1);
      std::string name;
      if (key == "ob") {
        if (!Expand(value, objects, &object)) return fail("unknown object");
      } else if (key == "cob") {
        // cob= and cfn= set no current name. They are expanded only so that their "(n) name"
        // definitions reach the maps for later references.
        if (!Expand(value, objects, &name)) return fail("unknown object");
      } else if (key == "fn") {
        if (!Expand(value, functions, &function)) return fail("unknown function");
      } else if (key == "cfn") {
        if (!Expand(value, functions, &name)) return fail("unknown function");
      } else if (key == "calls") {
        nextIsCallCost = true;
      }
      // fl, fi, fe, cfi, cfl, jump, jcnd: files and jumps, not counted here.
      continue;
    }
    const std::string key = line.substr(0, colon);
    std::istringstream value(line.substr(colon + 1));
    if (key == "positions") {
      positionColumns = 0;
      for (std::string column; value >> column;) ++positionColumns;
    } else if (key == "events") {
      sawEvents = true;
    } else if ((key == "summary" || key == "totals") && !haveTotal) {
      if (!(value >> profile->total)) return fail("no number");
      haveTotal = true;
    }
  }
  if (!sawEvents || !haveTotal) {
    *error = "no events: or summary: line; not a callgrind file";
    return false;
  }
  // The calls= skip is what keeps this equal for a well-formed file: inclusive callee costs
  // counted as well would make the sum exceed the total.
  if (sum != profile->total) {
    *error = "the functions' own costs add up to " + std::to_string(sum) + ", the file's total is " +
             std::to_string(profile->total);
    return false;
  }
  return true;
}

// The steps run in a fixed order: cut at the first '@', drop a clone suffix, drop " const", then
// drop the parameter list.
std::string ShortFunctionName(const std::string& name) {
  std::string text = name.substr(0, name.find('@'));
  // The copies the compiler makes of a function for given arguments
  // ("f(int) [clone .constprop.0]") count as the function.
  const size_t clone = text.find(" [clone ");
  if (clone != std::string::npos) text.resize(clone);
  // A trailing " const" belongs to the parameter list.
  const std::string qualifier = " const";
  if (text.size() > qualifier.size() &&
      text.compare(text.size() - qualifier.size(), qualifier.size(), qualifier) == 0) {
    text.resize(text.size() - qualifier.size());
  }
  // Names without a parameter list, such as plain C symbols, are returned as they are.
  if (text.empty() || text.back() != ')') return text;
  int depth = 0;
  // Scans backward and counts parentheses, so nested ones stay inside the list. For "f(void
  // (*)(int))" the depth first returns to 0 at index 1, which leaves "f".
  for (size_t i = text.size(); i-- > 0;) {
    if (text[i] == ')') ++depth;
    if (text[i] == '(' && --depth == 0) {
      // "operator()(int)": the list is the last pair, the name keeps the first.
      return i == 0 ? text : text.substr(0, i);
    }
  }
  // Unbalanced parentheses leave the text whole.
  return text;
}

std::vector<CostPerUnit> DifferencePerUnit(const CallgrindProfile& fewer, const CallgrindProfile& more,
                                           uint64_t units) {
  std::map<std::pair<std::string, std::string>, double> difference;
  // A function present in only one run still gets a row, with its full cost as a positive or
  // negative difference.
  for (const auto& [key, cost] : more.selfCost) difference[key] += static_cast<double>(cost);
  for (const auto& [key, cost] : fewer.selfCost) difference[key] -= static_cast<double>(cost);
  std::vector<CostPerUnit> rows;
  for (const auto& [key, cost] : difference) {
    if (cost == 0) continue;
    const std::string& object = key.first;
    // The library column keeps only the part after the last '/' of the object path.
    const size_t slash = object.rfind('/');
    rows.push_back({slash == std::string::npos ? object : object.substr(slash + 1), ShortFunctionName(key.second),
                    cost / static_cast<double>(units)});
  }
  // The stable sort keeps map order (object, then function) among equal values. Negative
  // differences come last.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const CostPerUnit& a, const CostPerUnit& b) { return a.instructions > b.instructions; });
  return rows;
}

}  // namespace orndal::bench
