#include "platform/os/regular_file.h"

#include <sys/stat.h>

namespace orndal {

// The C runtime alone, so that the driver imports nothing new: fopen fails on
// a folder already; what it opens and is not a regular file is closed again.
std::FILE* OpenRegularFile(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) {
    return nullptr;
  }
  struct _stat status {};
  if (_fstat(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

}  // namespace orndal
