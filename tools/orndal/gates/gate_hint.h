// What a gate text probably got wrong, worded for the mistake: a blank in it,
// a character or digit that is no octal digit, a missing number, letters of
// another notation (TA, CTA, K, B, bit of a word), a station or element out
// of range, a gate type or block that does not fit the area, a station the
// station file lacks. Every hint the tool gives about a gate comes from here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orndal::tool {

enum class GateNotation {
  kShort,   // read, write, poll, serve: the station and the zero padding may be left out (V2000, 3C5)
  kDriver,  // parse: the driver's own form, as an HMI sends it (01V02000)
};

// What is wrong with the text's form in that notation; empty when nothing is.
std::string GateFormHint(std::string_view text, GateNotation notation);

// For a text the driver rejected: its form, then the station number, the
// element's range, and whether the gate type (`type`, sent with a single
// gate) or the block (`itemCount` elements) fits the area. Empty when
// nothing is found.
std::string RejectionHint(std::string_view text, GateNotation notation, int32_t type, int32_t itemCount, bool block);

// A gate whose station number has no address in the station file.
std::string UnconfiguredStationHint(std::string_view stationDigits, const std::string& stationFile);

// A text without station digits, when several stations are configured and
// 01 is not among them.
std::string NoDefaultStationHint(std::string_view typed);

// A short text that parse sent as typed, with the full text the other
// commands make of it.
std::string FullTextHint(std::string_view typed, std::string_view full);

}  // namespace orndal::tool
