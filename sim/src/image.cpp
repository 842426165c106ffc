// Memory images: a text file of the cells that are not zero, one a line:
//   <data type> <CCM address> <value>     all three in hexadecimal
// 31 lines are V-memory words, 32 and 33 lines bytes of bit memory. Blank
// lines and lines starting with # are skipped; cells not listed are zero.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sim/simulator.h"
#include "sim/src/memory.h"

namespace dl205sim {
namespace {

// The whole field must be consumed and the result must not exceed limit. For example, "1FF" with a
// limit of 0xFF fails, and so does "12x".
bool ParseHex(const std::string& text, unsigned long limit, unsigned long* value) {
  if (text.empty() || text.size() > 8) {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  const unsigned long parsed = std::strtoul(text.c_str(), &end, 16);
  if (errno != 0 || *end != '\0' || parsed > limit) {
    return false;
  }
  *value = parsed;
  return true;
}

}  // namespace

// Lines are written into a scratch station that is never opened, so it has no socket or thread. A
// bad line therefore leaves this station's memory as it was, and the memory is swapped in only
// after the whole file has passed.
bool Station::LoadImage(const std::string& path, std::string* error) {
  std::ifstream file(path);
  if (!file) {
    *error = "cannot read " + path;
    return false;
  }
  Station scratch(StationOptions{}, nullptr);  // filled first, so a bad file changes nothing
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    std::istringstream fields(line);
    std::string type, address, value, extra;
    // A first field that starts with '#' marks a comment line. A blank line yields no field at
    // all.
    if (!(fields >> type) || type[0] == '#') {
      continue;
    }
    unsigned long dataType = 0, cell = 0, content = 0;
    // Whether a line holds a word is decided by the literal text "31". A type written "031" is
    // treated as a byte type, so WriteByte rejects it through Bits.
    const bool word = type == "31";
    // Exactly three fields are allowed, and a fourth makes the line malformed.
    const bool parsed = (fields >> address >> value) && !(fields >> extra) &&
                        ParseHex(type, 0xFF, &dataType) && ParseHex(address, 0xFFFF, &cell) &&
                        ParseHex(value, word ? 0xFFFF : 0xFF, &content);
    // A malformed line, an address outside memory and a data type that is not bit memory all end
    // in one message naming the file and line number.
    try {
      if (!parsed) {
        throw std::invalid_argument("malformed");
      }
      if (word) {
        scratch.WriteWord(static_cast<uint16_t>(cell), static_cast<uint16_t>(content));
      } else {
        scratch.WriteByte(static_cast<uint8_t>(dataType), static_cast<uint16_t>(cell),
                          static_cast<uint8_t>(content));
      }
    } catch (const std::exception&) {
      *error = path + ":" + std::to_string(number) + ": not a memory cell: " + line;
      return false;
    }
  }
  std::lock_guard<std::mutex> guard(lock_);
  // The old memory passes to scratch and is freed along with it.
  std::swap(memory_, scratch.memory_);
  return true;
}

// The whole text is built while holding the lock and written to the file after releasing it.
// Address 0 is skipped, since it is never addressable. The lines use the same format that
// LoadImage reads.
bool Station::SaveImage(const std::string& path, std::string* error) const {
  std::ostringstream text;
  text << "# dl205sim memory image of " << options_.address.HostString()
       << ": <data type> <CCM address> <value>, hexadecimal; cells not listed are 0\n";
  char line[32];
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (size_t address = 1; address < memory_->words.size(); ++address) {
      if (memory_->words[address] != 0) {
        std::snprintf(line, sizeof line, "31 %04zx %04x\n", address, memory_->words[address]);
        text << line;
      }
    }
    for (const uint8_t dataType : {kInputBits, kOutputBits}) {
      const std::vector<uint8_t>& bytes = memory_->Bits(dataType);
      for (size_t address = 1; address < bytes.size(); ++address) {
        if (bytes[address] != 0) {
          std::snprintf(line, sizeof line, "%02x %04zx %02x\n", dataType, address, bytes[address]);
          text << line;
        }
      }
    }
  }
  std::ofstream file(path, std::ios::trunc);
  file << text.str();
  file.close();
  // A failed open or write shows in the stream's state after close.
  if (!file) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace dl205sim
