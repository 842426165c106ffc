/*
 * Lays out rows of text in columns sized to their widest cell, counting UTF-8 characters rather
 * than bytes. The headings fix the number of columns and the alignment of each column for every
 * row.
 */
#include "tools/orndal/text_table.h"

#include <algorithm>

namespace orndal::tool {
namespace {

// Columns count characters, not bytes: UTF-8 continuation bytes take no room.
size_t Width(const std::string& text) {
  // Only bytes of the form 10xxxxxx are skipped: "é" is two bytes but has width 1.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                           [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

TextTable::TextTable(std::vector<std::string> headings) {
  for (std::string& heading : headings) {
    const bool right = !heading.empty() && heading[0] == '>';
    right_.push_back(right);
    headings_.push_back(right ? heading.substr(1) : heading);
  }
}

void TextTable::Add(std::vector<std::string> cells) {
  // Short rows are padded with empty cells, and long rows are cut to the number of headings.
  cells.resize(headings_.size());
  rows_.push_back(std::move(cells));
}

std::string TextTable::Render(const std::string& indent) const {
  std::vector<size_t> widths;
  for (const std::string& heading : headings_) widths.push_back(Width(heading));
  for (const auto& row : rows_) {
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Width(row[c]));
  }
  std::string out;
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text = indent;
    for (size_t c = 0; c < cells.size(); ++c) {
      const std::string padding(widths[c] - Width(cells[c]), ' ');
      if (c > 0) text += "  ";
      // A left-aligned last cell gets no padding, and trailing spaces are trimmed afterwards.
      text += right_[c] ? padding + cells[c] : cells[c] + (c + 1 < cells.size() ? padding : "");
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  };
  line(headings_);
  for (const auto& row : rows_) line(row);
  return out;
}

}  // namespace orndal::tool
