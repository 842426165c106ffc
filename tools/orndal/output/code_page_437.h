// Text in code page 437, the PC's character set (box drawing, shades,
// accented letters), shown on a UTF-8 terminal.
#pragma once

#include <string>
#include <string_view>

namespace orndal::tool {

// Bytes 0x00 to 0x7F stay as they are (control characters included, so line
// feeds keep the lines); 0x80 to 0xFF become their characters in UTF-8.
std::string CodePage437ToUtf8(std::string_view text);

}  // namespace orndal::tool
