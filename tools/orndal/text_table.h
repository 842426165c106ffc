// A small table of text columns, as the commands print their results.
#pragma once

#include <string>
#include <vector>

namespace orndal::tool {

class TextTable {
 public:
  // A heading per column; a heading that starts with '>' is right-aligned
  // (the '>' is not shown).
  explicit TextTable(std::vector<std::string> headings);
  void Add(std::vector<std::string> cells);
  size_t rows() const { return rows_.size(); }
  // Every line ends with a line feed; each starts with `indent`.
  std::string Render(const std::string& indent = "") const;

 private:
  std::vector<std::string> headings_;
  std::vector<bool> right_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace orndal::tool
