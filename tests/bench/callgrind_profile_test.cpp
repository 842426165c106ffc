/*
 * Checks the callgrind reader and its report helpers. ParseCallgrind must give each object and
 * function pair its own cost and the file's total, and refuse files whose costs do not add up or
 * name what was never defined. DifferencePerUnit must share two runs' difference over a unit
 * count, and ShortFunctionName must strip argument lists, symbol versions and clone suffixes.
 */
#include "bench/callgrind_profile.h"

#include <gtest/gtest.h>

#include <sstream>

namespace orndal::bench {
namespace {

using Key = std::pair<std::string, std::string>;

// As callgrind writes it: names compressed to numbers after their first
// use (a callee's name defines its number too), relative and repeated
// positions, and after each calls= line the call's inclusive cost, which is
// the callee's and not the caller's own.
constexpr const char kCompressed[] = R"(# callgrind format
version: 1
creator: callgrind-3.19.0
cmd:  orndal poll 01V01400 --station 01=127.0.0.2
part: 1

desc: Trigger: Program termination

positions: instr line
events: Ir
summary: 700

ob=(1) /build/lib/libhei32_2.so
fl=(1) ???
fn=(1) hei::Exchange(hei::Channel&, bool)
0x10 0 100
+2 * 20
cob=(2) /usr/lib/i386-linux-gnu/libc.so.6
cfi=(2) ./time/clock_gettime.c
cfn=(2) clock_gettime@@GLIBC_2.17
calls=5 0x20 12
* * 300
+1 * 30

ob=(2)
fl=(2)
fn=(2)
0x20 12 300

ob=(3) /build/lib/liborndal32.so.0.2.0
fl=(3) ???
fn=(3) VpiMain
0x30 0 250
cob=(1)
cfn=(1)
calls=1 0x10 0
* * 450
-1 *

totals: 700
)";

// One position column, plain names, and one name in two libraries.
constexpr const char kPlain[] = R"(events: Ir
positions: line
summary: 23
ob=/lib/a.so
fn=0x000868b0
0 5
3 4
ob=/lib/b.so
fn=0x000868b0
0 14
)";

// In kCompressed, Exchange's own cost is 100 + 20 + 30 = 150, the 300 after its calls= line
// belonging to clock_gettime's own 300. VpiMain keeps 250, not the 450 it called, and 150 + 300 +
// 250 gives the total 700. In kPlain, 0x000868b0 counts 5 + 4 = 9 in a.so and 14 in b.so, kept
// apart by object.
TEST(CallgrindProfile, ReadsEachFunctionsOwnCost) {
  struct Case {
    const char* name;
    const char* text;
    uint64_t total;
    std::map<Key, uint64_t> selfCost;
  };
  const Case cases[] = {
      {"compressed",
       kCompressed,
       700,
       {{{"/build/lib/libhei32_2.so", "hei::Exchange(hei::Channel&, bool)"}, 150},
        {{"/usr/lib/i386-linux-gnu/libc.so.6", "clock_gettime@@GLIBC_2.17"}, 300},
        {{"/build/lib/liborndal32.so.0.2.0", "VpiMain"}, 250}}},
      {"plain", kPlain, 23, {{{"/lib/a.so", "0x000868b0"}, 9}, {{"/lib/b.so", "0x000868b0"}, 14}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.text);
    CallgrindProfile profile;
    std::string error;
    ASSERT_TRUE(ParseCallgrind(in, &profile, &error)) << error;
    EXPECT_EQ(profile.total, c.total);
    EXPECT_EQ(profile.selfCost, c.selfCost);
  }
}

// Each case must fail with an error containing its phrase. A number in parentheses that was never
// defined is an unknown name, and text without an events: line is refused.
TEST(CallgrindProfile, RefusesWhatItCannotAccountFor) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      // A cost counted twice or lost shows as a sum that is not the total.
      {"events: Ir\nsummary: 10\nfn=f\n0 4\n0 5\n", "add up to 9"},
      {"events: Ir\nsummary: 5\nfn=(7)\n0 5\n", "unknown function"},
      {"events: Ir\nsummary: 5\nob=(3)\nfn=f\n0 5\n", "unknown object"},
      {"summary: 5\nfn=f\n0 5\n", "not a callgrind file"},
      {"==123== Callgrind, a call-graph generating cache profiler\n", "not of the callgrind format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    CallgrindProfile profile;
    std::string error;
    EXPECT_FALSE(ParseCallgrind(in, &profile, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// With 2 units, f grows by (300 - 100) / 2 = 100, h by (40 - 10) / 2 = 15, and k, absent from the
// fewer run, by 20 / 2 = 10. Rows come largest first, libraries without their directories and
// functions without arguments or symbol versions.
TEST(CallgrindProfile, DifferencePerUnitNamesLibraryAndFunction) {
  CallgrindProfile fewer, more;
  fewer.selfCost = {{{"/lib/libx.so", "f(int)"}, 100}, {{"/lib/libx.so", "g()"}, 50},
                    {{"/usr/lib/libc.so.6", "h@@GLIBC_2.0"}, 10}};
  more.selfCost = {{{"/lib/libx.so", "f(int)"}, 300}, {{"/lib/libx.so", "g()"}, 50},
                   {{"/usr/lib/libc.so.6", "h@@GLIBC_2.0"}, 40}, {{"/lib/liby.so", "k"}, 20}};
  const std::vector<CostPerUnit> rows = DifferencePerUnit(fewer, more, 2);
  ASSERT_EQ(rows.size(), 3u);  // g costs the same in both runs
  EXPECT_EQ(rows[0].library, "libx.so");
  EXPECT_EQ(rows[0].function, "f");
  EXPECT_DOUBLE_EQ(rows[0].instructions, 100);
  EXPECT_EQ(rows[1].library, "libc.so.6");
  EXPECT_EQ(rows[1].function, "h");
  EXPECT_DOUBLE_EQ(rows[1].instructions, 15);
  EXPECT_EQ(rows[2].library, "liby.so");
  EXPECT_DOUBLE_EQ(rows[2].instructions, 10);
}

// Cuts at the argument list's parenthesis, keeping that of operator(), and at @@. Names with
// neither stay whole.
TEST(CallgrindProfile, ShortFunctionName) {
  const std::pair<const char*, const char*> cases[] = {
      {"hei::Exchange(hei::Channel&, hei::DeviceState const&, bool)", "hei::Exchange"},
      {"hei::Channel::IsQuiet(hei::net::Endpoint const&) const", "hei::Channel::IsQuiet"},
      {"std::chrono::_V2::steady_clock::now()", "std::chrono::_V2::steady_clock::now"},
      {"clock_gettime@@GLIBC_2.17", "clock_gettime"},
      {"Lambda::operator()(int) const", "Lambda::operator()"},
      {"f(void (*)(int))", "f"},
      {"hei::net::SendTo(int, unsigned char const*) [clone .isra.0]", "hei::net::SendTo"},
      {"0x0008cb10", "0x0008cb10"},
      {"VpiMain", "VpiMain"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(ShortFunctionName(name), expected) << name;
}

}  // namespace
}  // namespace orndal::bench
