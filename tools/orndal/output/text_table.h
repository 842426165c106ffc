// A small table of text columns, as the commands print their results, and
// the same table fitted into a terminal's width.
#pragma once

#include <string>
#include <vector>

namespace orndal::tool {

// How many characters `text` takes on a terminal: UTF-8 continuation bytes take no room.
size_t TextWidth(const std::string& text);
// `text` in at most `width` characters: when it is longer, its last one shown is '~'.
std::string CutToWidth(const std::string& text, size_t width);

// How a column gives way when the table is wider than its room.
struct ColumnFit {
  int dropRank = 0;     // the highest rank is left out first; 0: never left out
  size_t shortest = 0;  // may be cut down to this many characters before more columns go; 0: never cut
};

class TextTable {
 public:
  // A heading per column; a heading that starts with '>' is right-aligned
  // (the '>' is not shown).
  explicit TextTable(std::vector<std::string> headings);
  void Add(std::vector<std::string> cells);
  size_t rows() const { return rows_.size(); }
  // Every line ends with a line feed; each starts with `indent`.
  std::string Render(const std::string& indent = "") const;
  // The heading line and the rows, none wider than `width` (indent
  // included), without line feeds. Where the whole table is wider, the
  // columns give way as `fits` (one per column) say: cut where that is
  // enough, else the column of the highest rank is left out and the rest
  // tried again. A line that is still too wide is cut.
  std::vector<std::string> Fit(size_t width, const std::vector<ColumnFit>& fits, const std::string& indent = "") const;

 private:
  // The lines of the columns `shown`, each as wide as `widths` says.
  std::vector<std::string> Lines(const std::vector<size_t>& shown, const std::vector<size_t>& widths,
                                 const std::string& indent) const;

  std::vector<std::string> headings_;
  std::vector<bool> right_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace orndal::tool
