/*
 * Explains what a gate text got wrong, in either the user's short notation or the driver's full
 * one. GateFormHint splits the text with SplitGateText into station, letters and rest. It then
 * checks in order for blanks, missing or unknown letters, letters the PLC's programming software
 * uses for other memory, a dotted bit of a word, stray characters, the digits 8 and 9 (offering a
 * carried-octal respelling), and the digit count. RejectionHint, for text the driver refused, asks
 * GateFormHint first and only then checks station range, highest element, gate type and block
 * limits. Each returns an empty string when it finds nothing.
 */
#include "tools/orndal/gates/gate_hint.h"

#include <cstdlib>
#include <optional>

#include "driver/shared/memory_area.h"
#include "driver/shared/transfer_limits.h"
#include "tools/orndal/gates/gate_text.h"

namespace orndal::tool {
namespace {

constexpr std::string_view kDigits = "0123456789";

// Empty text is not all digits, so a dot with nothing before it is not taken as a bit of a word.
bool AllDigits(std::string_view text) { return !text.empty() && text.find_first_not_of(kDigits) == std::string_view::npos; }

// Letters that engineers know from the PLC's programming software, for
// memory that gates reach another way or not at all.
enum class Foreign {
  kInV,        // kept in V memory: element n is V(firstWord + n)
  kConstant,   // a number in ladder logic, no memory
  kBitOfWord,  // one bit of a V word: B2000.3
};

struct ForeignLetters {
  // Compared in full with the split letters, and only after FindAreaByLetters found no area.
  const char* letters;
  Foreign kind;
  const char* what;   // kInV: what element n is, written before n
  int64_t firstWord;  // kInV: the V element of number 0
};

// firstWord 01000 is an octal literal, matching the PLC's own numbering: CTA7 maps to V1007, and
// TA7 maps to V7.
constexpr ForeignLetters kForeignLetters[] = {
    {"TA", Foreign::kInV, "the current value of timer T", 0},
    {"CTA", Foreign::kInV, "the current value of counter CT", 01000},
    {"K", Foreign::kConstant, "", 0},
    {"B", Foreign::kBitOfWord, "", 0},
};

const ForeignLetters* FindForeign(std::string_view letters) {
  for (const ForeignLetters& foreign : kForeignLetters) {
    if (letters == foreign.letters) return &foreign;
  }
  return nullptr;
}

std::string AreaList() {
  std::string list;
  for (const MemoryArea& area : kMemoryAreas) list += (list.empty() ? "" : ", ") + std::string(area.letters);
  return list;
}

// TA and CTA are respelled into V, so their element width is taken from V.
const MemoryArea& VArea() { return *FindAreaByCode(kAreaV); }

// "V0 to V41237", "T0 and up"
std::string ElementRange(const MemoryArea& area) {
  const std::string first = std::string(area.letters) + "0";
  // An area without a highest address has no upper end to show.
  if (area.highestAddress == kNoHighestAddress) return first + " and up";
  return first + " to " + area.letters + Octal(area.highestAddress);
}

std::string DriverExample(const MemoryArea& area) {
  return "01" + std::string(area.letters) + std::string(static_cast<size_t>(area.digitCount), '0');
}

// What digits with an 8 or 9 in them most likely mean: the PLC's numbering
// skips 8 and 9, so each digit counts in octal and carries over (X18 is the
// one after X17: X20). Empty when there are too many digits to mean anything.
std::optional<int64_t> CarriedOctal(std::string_view digits) {
  // Each digit is weighted by 8 even when it is 8 or 9. For example, V1779 gives ((1*8+7)*8+7)*8+9
  // = 1025, which is octal 2001, so the hint suggests V2001. More than ten digits give no
  // suggestion.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  int64_t value = 0;
  for (char c : digits) value = value * 8 + (c - '0');
  return value;
}

// The text with `letters` and another element number: the station digits as
// typed, the number in octal as wide as typed, or in the driver's notation
// after two station digits as wide as the area's digits.
std::string Respelled(const GateTextParts& parts, const std::string& letters, int digitCount, int64_t element,
                      size_t typedWidth, GateNotation notation) {
  // Driver notation uses the area's width only when the station has two digits; otherwise the
  // typed width holds. So X18 becomes X20, and 01X0018 in a four-digit area becomes 01X0020. A
  // number wider than the width is kept whole.
  std::string number = Octal(element);
  const bool driverForm = notation == GateNotation::kDriver && parts.station.size() == 2;
  const size_t width = driverForm ? static_cast<size_t>(digitCount) : typedWidth;
  if (number.size() < width) number.insert(0, width - number.size(), '0');
  return std::string(parts.station) + letters + number;
}

std::string BitOfWordHint(const std::string& word, std::string_view bit) {
  return "the DL 205 has no gate for one bit of a word: read " + word + " and look at bit " + std::string(bit) +
         " of its value, or keep the bit in a bit area (X, Y, C, ...)";
}

// "8 is not an octal digit", "8 and 9 are not octal digits"
std::string WrongDigits(std::string_view digits) {
  const bool eight = digits.find('8') != std::string_view::npos;
  const bool nine = digits.find('9') != std::string_view::npos;
  // Called only for digits that hold an 8 or a 9, so the last line only has to tell those two
  // apart.
  if (eight && nine) return "8 and 9 are not octal digits";
  return std::string(eight ? "8" : "9") + " is not an octal digit";
}

}  // namespace

std::string GateFormHint(std::string_view text, GateNotation notation) {
  const bool driver = notation == GateNotation::kDriver;
  const std::string example = driver ? "01V02000" : "V2000";
  const std::string typed(text);
  if (text.empty()) return "a gate is a memory area's letters and an element number, as in " + example;
  // Blanks are removed and the joined text is checked again. It has no blanks left, so the
  // recursion goes one level deep, and a clean result suggests the joined text itself.
  if (text.find_first_of(" \t") != std::string_view::npos) {
    std::string joined;
    for (char c : text) {
      if (c != ' ' && c != '\t') joined += c;
    }
    const std::string rest = GateFormHint(joined, notation);
    return "a gate has no blanks in it" + (rest.empty() ? ": try " + joined : "; " + rest);
  }

  const GateTextParts parts = SplitGateText(text);
  // With no letters: if nothing follows either, no area was named; otherwise the first character
  // of rest is reported as out of place.
  if (parts.letters.empty()) {
    if (parts.rest.empty()) {
      return typed + " names no memory area: the area's letters go before the element number, as in " + example +
             "; the areas are " + AreaList();
    }
    return "'" + std::string(1, parts.rest[0]) + "' does not belong in a gate: it is " +
           (driver ? "a two-digit station number, " : "") + "a memory area's letters and an octal element number, as in " +
           example;
  }
  // User notation takes one or two station digits; driver notation checks for exactly two further
  // down.
  if (!driver && parts.station.size() > 2) {
    return "a station number has one or two digits, not '" + std::string(parts.station) + "' as in " + typed;
  }

  // A real area wins over the foreign table, so foreign letters are looked up only when no area
  // matches.
  const MemoryArea* area = FindAreaByLetters(parts.letters);
  const ForeignLetters* foreign = area == nullptr ? FindForeign(parts.letters) : nullptr;
  if (area == nullptr && foreign == nullptr) return parts.letters + " names no memory area; the areas are " + AreaList();
  const std::string_view rest = parts.rest;
  const size_t dot = rest.find('.');
  const std::string_view number = rest.substr(0, dot);
  // A dot with only digits before it is read as bit-of-word notation, as in V2000.3.
  const bool bitOfWord = dot != std::string_view::npos && AllDigits(number);
  if (foreign != nullptr && foreign->kind == Foreign::kConstant) {
    return std::string(foreign->letters) + " marks a constant in ladder logic, not memory; the areas are " + AreaList();
  }
  if (foreign != nullptr && foreign->kind == Foreign::kBitOfWord) {
    if (!bitOfWord) {
      return "B marks one bit of a V word in ladder logic (B2000.3 is bit 3 of V2000); the DL 205 has no gate for "
             "one bit of a word: read the word and look at the bit";
    }
    // The B number becomes the V word's element, with the station kept as typed.
    const std::string word = std::string(parts.station) + "V" + std::string(number);
    return typed + " is bit " + std::string(rest.substr(dot + 1)) + " of " + word + ": " +
           BitOfWordHint(word, rest.substr(dot + 1));
  }

  // The area's letters, or TA and CTA: an element number follows.
  const int digitCount = area != nullptr ? area->digitCount : VArea().digitCount;
  // A real area with no element number gets its element range; TA and CTA get an example ending in
  // 0.
  if (rest.empty()) {
    if (area != nullptr) return parts.letters + " needs an element number after the letters: " + ElementRange(*area);
    return parts.letters + " needs a number after the letters, as in " + parts.letters + "0";
  }
  // A dotted number on a real bit area is already a single bit. On a word area, or on TA and CTA,
  // the answer is to read the word.
  if (bitOfWord) {
    const std::string word = std::string(parts.station) + parts.letters + std::string(number);
    if (area != nullptr && area->kind == AreaKind::kBit) {
      return word + " is a single bit already (" + parts.letters + " is a bit area): leave out ." +
             std::string(rest.substr(dot + 1));
    }
    return BitOfWordHint(word, rest.substr(dot + 1));
  }
  // Anything left that is not a decimal digit is reported by its first such character.
  if (const size_t bad = rest.find_first_not_of(kDigits); bad != std::string_view::npos) {
    return "an element number has only the octal digits 0 to 7: '" + std::string(1, rest[bad]) + "' in " + typed +
           " is not one";
  }
  if (rest.find_first_of("89") != std::string_view::npos) {
    std::string hint = "element numbers are octal, as the PLC counts them: " + WrongDigits(rest);
    const std::optional<int64_t> meant = CarriedOctal(rest);
    // The respelling is offered only if the carried value fits: the area has no limit, the value
    // is within its highest address, or the letters are TA or CTA.
    const bool inRange =
        meant && (area == nullptr || area->highestAddress == kNoHighestAddress || *meant <= area->highestAddress);
    if (inRange) hint += "; try " + Respelled(parts, parts.letters, digitCount, *meant, rest.size(), notation);
    return hint;
  }
  if (foreign != nullptr) {
    // The element is read in octal, added to firstWord, and respelled as V in the typed or driver
    // width.
    const int64_t element = std::strtoll(std::string(rest).c_str(), nullptr, 8);
    return typed + " is " + foreign->what + Octal(element) + ", which the DL 205 keeps in V memory: try " +
           Respelled(parts, "V", digitCount, foreign->firstWord + element, rest.size(), notation);
  }

  const std::string letters = area->letters;
  // In driver notation the form is right once the station has two digits and the element has
  // exactly the area's digit count; range and type are left to RejectionHint.
  if (driver) {
    if (parts.station.size() != 2) return "a gate starts with a two-digit station number, 01 to 19, as in 01X0017";
    if (static_cast<int>(rest.size()) != area->digitCount) {
      return "a " + letters + " gate has exactly " + std::to_string(area->digitCount) +
             " octal digits after the letters, as in " + DriverExample(*area);
    }
    return "";
  }
  // In user notation leading zeros do not count, and all zeros count as one digit: V0002000 has
  // four significant digits.
  const size_t significant = rest.find_first_not_of('0');
  const size_t length = significant == std::string_view::npos ? 1 : rest.size() - significant;
  if (static_cast<int>(length) > area->digitCount) {
    return "a " + letters + " element number has at most " + std::to_string(area->digitCount) + " octal digits: " +
           typed;
  }
  return "";
}

// The form checks come first, so the later checks see text whose letters and octal digits have
// already passed.
std::string RejectionHint(std::string_view text, GateNotation notation, int32_t type, int32_t itemCount, bool block) {
  if (std::string form = GateFormHint(text, notation); !form.empty()) return form;
  const GateTextParts parts = SplitGateText(text);
  const MemoryArea* area = FindAreaByLetters(parts.letters);
  if (area == nullptr) return "";
  // The station range is checked only when station digits were typed; a short gate without them
  // passes this step.
  if (!parts.station.empty()) {
    const int station = std::atoi(std::string(parts.station).c_str());
    if (station == 0 || station >= 20) return "stations are numbered 01 to 19";
  }
  const std::string letters = area->letters;
  // GateFormHint has already passed the digits as octal, so the parse reads the whole rest.
  const int64_t element = std::strtoll(std::string(parts.rest).c_str(), nullptr, 8);
  if (area->highestAddress != kNoHighestAddress && element > area->highestAddress) {
    return "the highest " + letters + " element is " + letters + Octal(area->highestAddress);
  }
  if (!block) {
    // A single gate: a bit area needs ORNDAL_GATE_TYPE_BIT, and a word area needs 0 to 2.
    const bool fits = area->kind == AreaKind::kBit ? type == ORNDAL_GATE_TYPE_BIT : (type >= 0 && type <= 2);
    if (!fits) {
      return "gate type " + std::to_string(type) + " does not fit " + letters +
             (area->kind == AreaKind::kBit ? ", a bit area: it takes type 6" : ", a word area: it takes type 0, 1 or 2");
    }
    return "";
  }
  if (area->kind == AreaKind::kWord) {
    if (itemCount > kLongestVBlock) return "a V block holds at most " + std::to_string(kLongestVBlock) + " words";
    return "";
  }
  if (itemCount > kLongestBitBlock) {
    return "a block of a bit area holds at most " + std::to_string(kLongestBitBlock) + " bits";
  }
  // element % 8 is the last octal digit, so a bit block must start on an element ending in 0, such
  // as X20, and must span whole groups of eight.
  if (element % 8 != 0) return "a bit block starts at an element whose octal number ends in 0";
  if (itemCount % 8 != 0) return "a bit block covers a multiple of 8 elements";
  return "";
}

// Names the station file in which the typed station digits have no address.
std::string UnconfiguredStationHint(std::string_view stationDigits, const std::string& stationFile) {
  return "station " + std::string(stationDigits) + " has no address in " + stationFile +
         " ('orndal stations' shows the table)";
}

std::string NoDefaultStationHint(std::string_view typed) {
  return std::string(typed) + " names no station, and the station file lists several without 01: put the station "
                              "first, as in 02" + std::string(typed);
}

// Tells the user which full text the short form stands for, for places where the driver wants the
// full one.
std::string FullTextHint(std::string_view typed, std::string_view full) {
  return "the driver takes the full text " + std::string(full) + "; orndal read, write and poll expand " +
         std::string(typed) + " to it";
}

}  // namespace orndal::tool
