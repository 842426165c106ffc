/*
 * Lays out rows of text cells in aligned columns. Width is the count of UTF-8 lead bytes, so each
 * code point counts as one column. Render sizes every column to its widest cell and shows all of
 * them. Fit starts from the same widths, drops columns by dropRank until cutting the cuttable ones
 * would be enough, cuts from the rightmost column, and finally cuts any line that is still too
 * wide. Both build their lines through Lines, which pads, aligns and trims trailing spaces.
 */
#include "tools/orndal/output/text_table.h"

#include <algorithm>
#include <numeric>

namespace orndal::tool {
namespace {

constexpr size_t kColumnGap = 2;

// Continuation bytes have the bit pattern 10xxxxxx.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

size_t TextWidth(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuationByte(c); }));
}

std::string CutToWidth(const std::string& text, size_t width) {
  if (TextWidth(text) <= width) return text;
  // A width of 0 leaves no room even for the '~' mark.
  if (width == 0) return "";
  // Keep width - 1 characters, whole ones, and mark the cut.
  size_t kept = 0;
  size_t end = 0;
  while (end < text.size()) {
    // The loop stops at the lead byte of the width-th character, so width - 1 whole characters
    // stay. For "abcdef" and width 4, it stops at 'd' and the result is "abc~".
    if (!IsContinuationByte(text[end]) && kept++ == width - 1) break;
    ++end;
  }
  return text.substr(0, end) + "~";
}

TextTable::TextTable(std::vector<std::string> headings) {
  for (std::string& heading : headings) {
    // The '>' is stripped from the heading, so it adds nothing to the column's width.
    const bool right = !heading.empty() && heading[0] == '>';
    right_.push_back(right);
    headings_.push_back(right ? heading.substr(1) : heading);
  }
}

void TextTable::Add(std::vector<std::string> cells) {
  // Missing cells are padded as empty strings and extra cells dropped, so each row can be indexed
  // by every column.
  cells.resize(headings_.size());
  rows_.push_back(std::move(cells));
}

std::vector<std::string> TextTable::Lines(const std::vector<size_t>& shown, const std::vector<size_t>& widths,
                                          const std::string& indent) const {
  std::vector<std::string> lines;
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text = indent;
    for (size_t s = 0; s < shown.size(); ++s) {
      const size_t c = shown[s];
      // In Render, each width is the column's maximum, so no cell is cut there; only Fit's
      // narrowed widths cut cells.
      const std::string cell = CutToWidth(cells[c], widths[c]);
      const std::string padding(widths[c] - TextWidth(cell), ' ');
      if (s > 0) text += std::string(kColumnGap, ' ');
      // A left-aligned last column gets no padding. Right-aligned cells are padded on the left.
      text += right_[c] ? padding + cell : cell + (s + 1 < shown.size() ? padding : "");
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    lines.push_back(text);
  };
  line(headings_);
  for (const auto& row : rows_) line(row);
  return lines;
}

std::string TextTable::Render(const std::string& indent) const {
  std::vector<size_t> widths;
  for (const std::string& heading : headings_) widths.push_back(TextWidth(heading));
  for (const auto& row : rows_) {
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], TextWidth(row[c]));
  }
  std::vector<size_t> all(headings_.size());
  std::iota(all.begin(), all.end(), size_t{0});
  std::string out;
  for (const std::string& line : Lines(all, widths, indent)) out += line + "\n";
  return out;
}

std::vector<std::string> TextTable::Fit(size_t width, const std::vector<ColumnFit>& fits,
                                        const std::string& indent) const {
  std::vector<size_t> widths;
  for (const std::string& heading : headings_) widths.push_back(TextWidth(heading));
  for (const auto& row : rows_) {
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], TextWidth(row[c]));
  }
  // Columns beyond `fits` get the default ColumnFit: never left out and never cut.
  auto fitOf = [&](size_t c) { return c < fits.size() ? fits[c] : ColumnFit{}; };
  std::vector<size_t> shown(headings_.size());
  std::iota(shown.begin(), shown.end(), size_t{0});
  auto needed = [&] {
    size_t total = TextWidth(indent);
    for (const size_t c : shown) total += widths[c];
    // With indent 2 and widths 4, 6 and 3, this is 2 + 13 + 2 gaps of 2, or 19.
    return total + (shown.empty() ? 0 : kColumnGap * (shown.size() - 1));
  };
  auto cuttable = [&](size_t c) {
    const size_t shortest = fitOf(c).shortest;
    // This is how far the column may shrink: nothing when shortest is 0 or the column is already
    // no wider than shortest.
    return shortest == 0 ? size_t{0} : widths[c] - std::min(widths[c], shortest);
  };
  for (;;) {
    const size_t total = needed();
    size_t slack = 0;
    for (const size_t c : shown) slack += cuttable(c);
    // The loop stops once the table fits as it is, or would fit if every cuttable column were cut.
    if (total <= width || total - slack <= width) break;
    const auto next = std::max_element(shown.begin(), shown.end(),
                                       [&](size_t a, size_t b) { return fitOf(a).dropRank < fitOf(b).dropRank; });
    // max_element picks the first column of the highest rank. When only columns of rank 0 or less
    // remain, the loop stops and the cuts below handle what they can.
    if (next == shown.end() || fitOf(*next).dropRank <= 0) break;
    shown.erase(next);
  }
  // Cut from the right: the last columns hold the longest free text.
  size_t excess = needed() > width ? needed() - width : 0;
  for (auto c = shown.rbegin(); c != shown.rend() && excess > 0; ++c) {
    const size_t cut = std::min(excess, cuttable(*c));
    widths[*c] -= cut;
    excess -= cut;
  }
  std::vector<std::string> lines = Lines(shown, widths, indent);
  // The final per-line cut keeps the width limit even when no dropping or cutting was enough.
  for (std::string& line : lines) line = CutToWidth(line, width);
  return lines;
}

}  // namespace orndal::tool
