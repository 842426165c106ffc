// orndal_man_page TEMPLATE [OUTPUT]: writes orndal(1), made from TEMPLATE and
// the tool's help texts, to OUTPUT or standard output. Run by the Linux build.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/orndal/man/man_page.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: orndal_man_page TEMPLATE [OUTPUT]\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "orndal_man_page: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream pageTemplate;
  pageTemplate << in.rdbuf();
  std::string error;
  const std::optional<std::string> page = orndal::tool::ManPage(pageTemplate.str(), &error);
  if (!page) {
    std::fprintf(stderr, "orndal_man_page: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (argc == 2) {
    std::cout << *page;
    return std::cout ? 0 : 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << *page;
  out.close();
  if (!out) {
    std::fprintf(stderr, "orndal_man_page: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
