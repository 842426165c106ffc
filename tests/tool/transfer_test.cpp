// read and write round trips through the tool, the driver and the HEI
// library to the simulated stations, checked against the stations' memory.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_harness.h"

namespace orndal_tool_test {
namespace {

using dl205sim::Area;

// One transfer case: the gate as the tool takes it, the simulated station it lands on, and the
// element number as an octal literal matching the gate's digits. For example, 02V41237 is station
// 2, V element 041237.
struct Kind {
  const char* gate;
  int station;
  Area area;
  uint32_t element;
  int count;  // 1: a single gate
  // The element holds one bit, so values are 0 or 1 and it shares a byte with seven others.
  bool bit;
};

// Every kind of transfer: single words and bits (inputs, outputs, relays),
// word blocks and bit blocks.
const Kind kKinds[] = {
    {"01V02000", 1, Area::kV, 02000, 1, false},
    {"02V41237", 2, Area::kV, 041237, 1, false},
    {"01Y0003", 1, Area::kY, 03, 1, true},
    {"02X0017", 2, Area::kX, 017, 1, true},
    {"01C0377", 1, Area::kC, 0377, 1, true},
    {"02GY0007", 2, Area::kGY, 07, 1, true},
    {"02V01400", 2, Area::kV, 01400, 5, false},
    {"01Y0020", 1, Area::kY, 020, 16, true},
    {"02C0100", 2, Area::kC, 0100, 8, true},
    {"01SP0010", 1, Area::kSP, 010, 24, true},
};

// Formats an element number the way the tool shows it, in octal and unpadded: 02000 gives '2000'
// and 03 gives '3'.
std::string Octal(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%o", value);
  return text;
}

// Together with Octal, this builds the table's second cell: the area's letters followed by the
// element.
std::string Letters(Area area) { return std::string(dl205sim::AreaLetters(area)); }

class ToolTransfer : public ToolTest {
 protected:
  // Bit kinds get 0 or 1; word kinds get any 16-bit value.
  std::vector<uint16_t> RandomValues(const Kind& kind) {
    std::vector<uint16_t> values;
    for (int i = 0; i < kind.count; ++i) {
      values.push_back(kind.bit ? static_cast<uint16_t>(random_() % 2) : static_cast<uint16_t>(random_()));
    }
    return values;
  }
  // The raw byte that holds the kind's element, found through Locate, so that neighbouring bits
  // can be compared.
  uint8_t ByteHolding(const Kind& kind) {
    const dl205sim::Location at = dl205sim::Locate(kind.area, kind.element);
    return station(kind.station).ReadByte(at.dataType, at.address);
  }

  // A fixed seed: each test gets a new fixture, so the same values come in the same order on every
  // run.
  std::mt19937 random_{2024};
};

TEST_F(ToolTransfer, WriteStoresEveryKindInThePlcsMemory) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.gate);
    const std::vector<uint16_t> values = RandomValues(kind);
    // Only single-bit writes get the neighbour check.
    uint8_t neighbours = 0;
    if (kind.bit && kind.count == 1) {
      // The other seven bits of the byte must survive the read-modify-write.
      const dl205sim::Location at = dl205sim::Locate(kind.area, kind.element);
      // A random byte is stored first so that the neighbouring bits are not all zero.
      station(kind.station).WriteByte(at.dataType, at.address, static_cast<uint8_t>(random_()));
      // Clearing the target bit keeps the other seven: for bit 3 the mask is ~0x08, which is 0xF7
      // within the byte.
      neighbours = ByteHolding(kind) & static_cast<uint8_t>(~(1u << at.bit));
    }
    std::vector<std::string> arguments = {"write", kind.gate};
    // Values go to the tool as decimal text, one argument per element.
    for (uint16_t value : values) arguments.push_back(std::to_string(value));
    const RunResult result = Run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

    for (int i = 0; i < kind.count; ++i) {
      EXPECT_EQ(station(kind.station).ReadElement(kind.area, kind.element + static_cast<uint32_t>(i)), values[i])
          << "element " << i;
    }
    if (kind.bit && kind.count == 1) {
      const dl205sim::Location at = dl205sim::Locate(kind.area, kind.element);
      EXPECT_EQ(ByteHolding(kind) & static_cast<uint8_t>(~(1u << at.bit)), neighbours);
    }
    const auto rows = TableRows(result.out, kind.gate);
    // The write shows one row per element written.
    ASSERT_EQ(rows.size(), static_cast<size_t>(kind.count)) << result.out;
    // The second cell is the element without station or padding: 01Y0003 gives 'Y3'.
    EXPECT_EQ(rows[0][1], Letters(kind.area) + Octal(kind.element));
    EXPECT_EQ(rows[0][2], std::to_string(values[0]));
  }
}

TEST_F(ToolTransfer, ReadShowsWhatThePlcsMemoryHolds) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.gate);
    const std::vector<uint16_t> values = RandomValues(kind);
    for (int i = 0; i < kind.count; ++i) {
      station(kind.station).WriteElement(kind.area, kind.element + static_cast<uint32_t>(i), values[i]);
    }
    std::vector<std::string> arguments = {"read", kind.gate};
    // Blocks are asked for with --block; single gates go without it.
    if (kind.count > 1) arguments.push_back("--block=" + std::to_string(kind.count));
    const RunResult result = Run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

    const auto rows = TableRows(result.out, kind.gate);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kind.count)) << result.out;
    for (int i = 0; i < kind.count; ++i) {
      // Row i names element first + i: 02V01400 with a block of 5 shows V1400 to V1404.
      EXPECT_EQ(rows[i][1], Letters(kind.area) + Octal(kind.element + static_cast<uint32_t>(i)));
      EXPECT_EQ(rows[i][2], std::to_string(values[i])) << "element " << i;
      if (!kind.bit) {
        char hex[16];
        // Word rows carry a fourth cell of four upper-case hex digits: 4660 shows as 0x1234.
        std::snprintf(hex, sizeof hex, "0x%04X", values[i]);
        ASSERT_EQ(rows[i].size(), 4u);
        EXPECT_EQ(rows[i][3], hex);
      } else {
        EXPECT_EQ(rows[i].size(), 3u) << "bits have no hexadecimal column";
      }
    }
  }
}

// '0100' as u16 stores 100, because a leading zero does not mean octal. -32768 as s16 is 0x8000,
// and bcd '0042' stores its digits as nibbles, 0x0042.
TEST_F(ToolTransfer, ValuesAreDecimalUnless0xOr0bAndALeadingZeroIsNoOctal) {
  const struct {
    const char* typed;
    const char* type;
    uint16_t stored;
  } cases[] = {
      {"4660", "u16", 4660},   {"0x1234", "u16", 0x1234}, {"0XbeEF", "u16", 0xBEEF}, {"0100", "u16", 100},
      {"0b1010", "u16", 10},   {"65535", "u16", 65535},  {"-1", "s16", 0xFFFF},     {"-32768", "s16", 0x8000},
      {"0x00FF", "hex", 0xFF}, {"0b1000000000000001", "bin", 0x8001},               {"0042", "bcd", 0x0042},
  };
  for (const auto& value : cases) {
    SCOPED_TRACE(std::string(value.typed) + " " + value.type);
    // XOR with the nonzero 0x5A5A makes the old value differ from the expected one in every case,
    // so a write that stores nothing fails.
    station(1).WriteElement(Area::kV, 02000, static_cast<uint16_t>(value.stored ^ 0x5A5A));
    const RunResult result = Run({"write", "01V02000", value.typed, "--type", value.type});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(station(1).ReadElement(Area::kV, 02000), value.stored);
  }
}

// s32 values take two words each, low word first: 70000 = 0x11170 becomes 0x1170, 0x0001. ascii
// puts the first character in the low byte: 'H' (0x48) and 'E' (0x45) make 0x4548. The three zero
// bytes after 'HELLO' read back as \0.
TEST_F(ToolTransfer, WriteTakesTheGateCountAndTypeThatReadTakes) {
  const struct {
    const char* gate;  // as written and read back
    std::vector<std::string> values;
    Area area;
    std::vector<uint16_t> stored;  // from element 2000 (V) or 10 (C) on
    const char* shown;             // read -q
  } cases[] = {
      {"V2000:f32", {"1.5"}, Area::kV, {0x0000, 0x3FC0}, "1.5\n"},
      {"V2000:3", {"1", "2", "3"}, Area::kV, {1, 2, 3}, "1\n2\n3\n"},
      {"V2000:2:s32", {"-2", "70000"}, Area::kV, {0xFFFE, 0xFFFF, 0x1170, 0x0001}, "-2\n70000\n"},
      {"V2000:4:ascii", {"HELLO"}, Area::kV, {0x4548, 0x4C4C, 0x004F, 0x0000}, "HELLO\\0\\0\\0\n"},
      {"C10:8", {"1", "0", "1", "1", "0", "0", "0", "1"}, Area::kC, {1, 0, 1, 1, 0, 0, 0, 1}, "1\n0\n1\n1\n0\n0\n0\n1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gate);
    // The gate C10 is octal 10, so the C case starts at element 010, which is 8.
    const uint32_t first = c.area == Area::kV ? 02000 : 010;
    for (uint32_t i = 0; i < c.stored.size(); ++i) {
      // V words are pre-filled with 0xA5A5, and C bits are set to the opposite of what the write
      // must leave, so each one has to change.
      station(1).WriteElement(c.area, first + i, c.area == Area::kV ? 0xA5A5 : (c.stored[i] ^ 1));
    }
    std::vector<std::string> arguments = {"write", c.gate};
    arguments.insert(arguments.end(), c.values.begin(), c.values.end());
    const RunResult written = Run(arguments);
    ASSERT_EQ(written.exitCode, 0) << written.err;
    for (uint32_t i = 0; i < c.stored.size(); ++i) {
      EXPECT_EQ(station(1).ReadElement(c.area, first + i), c.stored[i]) << "element " << i;
    }
    // The gate carries its count and type, so read needs no options to match the write.
    const RunResult read = Run({"read", c.gate, "-q"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(read.out, c.shown);
  }
  // The gate's own type wins over --type, as for read.
  const RunResult typed = Run({"write", "V2000:s16", "-7", "--type", "bcd"});
  ASSERT_EQ(typed.exitCode, 0) << typed.err;
  // -7 as s16 is 65536 - 7 = 0xFFF9.
  EXPECT_EQ(station(1).ReadElement(Area::kV, 02000), 0xFFF9);
}

// One call reads two stations at the same element, and each row is found by its full gate.
TEST_F(ToolTransfer, ReadTakesSeveralGatesOfSeveralStations) {
  station(1).WriteElement(Area::kV, 7, 1111);
  station(2).WriteElement(Area::kV, 7, 2222);
  const RunResult result = Run({"read", "01V00007", "02V00007"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto first = TableRows(result.out, "01V00007");
  const auto second = TableRows(result.out, "02V00007");
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0][2], "1111");
  EXPECT_EQ(second[0][2], "2222");
}

}  // namespace
}  // namespace orndal_tool_test
