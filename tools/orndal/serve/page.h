// The page's files, built into the program from serve/page/ (no build step
// of their own, no files to install).
#pragma once

#include <string_view>

namespace orndal::tool::serve {

extern const std::string_view kPageHtml;    // page/index.html
extern const std::string_view kPageScript;  // page/page.js
extern const std::string_view kPageStyles;  // page/page.css

}  // namespace orndal::tool::serve
