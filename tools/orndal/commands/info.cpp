// orndal info: GetDriverInfo, with the banner as the driver's code page 437
// bytes look on a UTF-8 terminal, and the HEI library that the driver loaded.
#include <cstdio>
#include <string>

#include "tools/orndal/commands/command_table.h"
#include "tools/orndal/exit_codes.h"
#include "tools/orndal/host/host_platform.h"
#include "tools/orndal/host/session.h"
#include "tools/orndal/output/code_page_437.h"

namespace orndal::tool {
namespace {

struct Arguments {
  bool raw = false;
};

// Binds --raw to arguments.raw; DeclareWith below pairs this with Run, so the flag is set before
// Run reads it.
void DeclareArguments(OptionSet& options, Arguments& arguments) {
  options.Flag("--raw", "print the banner's bytes as the driver gives them (code page 437)", &arguments.raw);
}

// Which HEI library the driver talks through decides what it can reach.
void PrintHeiLibrary(const HeiLibraryInUse& hei) {
  // An empty path means the driver loaded no HEI library, so only that line is printed: no origin
  // line and no check of missing functions follow.
  if (hei.path.empty()) {
    std::printf("HEI:      none found: no library gave the driver its HEIOpen\n");
    return;
  }
  std::printf("HEI:      %s\n", hei.path.c_str());
  // The wire protocol version is dereferenced only on this branch, where IsOurs holds; for any
  // other library it is never read.
  if (hei.IsOurs()) {
    std::printf("          this project's HEI library, wire protocol version %u (docs/hei-wire-protocol.md):\n"
                "          it reaches dl205sim and whatever speaks that protocol, no real module\n"
                "          (README: \"Deploying on a Windows host\")\n",
                static_cast<unsigned>(*hei.wireProtocolVersion));
  } else {
    std::printf("          not this project's HEI library (it has no HEIWireProtocolVersion): the module\n"
                "          maker's, or another\n");
  }
  if (hei.missingFunctions.empty()) {
    // The count of seven is fixed text here; the help below lists the seven names the driver
    // imports.
    std::printf("          exports all seven functions the driver imports\n");
  } else {
    // Each missing name gets a leading space to follow the colon: missing {"HEIOpen", "HEIClose"}
    // prints "imports: HEIOpen HEIClose; the driver".
    std::string names;
    for (const std::string& name : hei.missingFunctions) names += " " + name;
    std::printf("          LACKS functions the driver imports:%s; the driver cannot work with it\n",
                names.c_str());
  }
}

// Open loads the driver but sends no Init, because GetDriverInfo needs no station file. Everything
// is printed even when functions are missing; only the exit status tells a library with gaps from
// a full one.
int Run(Invocation& invocation, const Arguments& arguments) {
  Session session(invocation.common, stderr);
  if (const int failed = session.Open(); failed != kExitOk) return failed;
  const DriverInfo info = session.driver()->Info();
  // A null name or banner from the driver becomes an empty string, so printf and size() below
  // never see a null pointer.
  const std::string name = info.name != nullptr ? info.name : "";
  const std::string banner = info.banner != nullptr ? info.banner : "";

  std::printf("Driver:   %s\n", session.driver()->path().c_str());
  const HeiLibraryInUse hei = session.driver()->HeiLibrary();
  PrintHeiLibrary(hei);
  std::printf("Name:     %s\n", name.c_str());
  std::printf("Context:  %d bytes per instance\n", info.contextSize);
  // The size is that of the code page 437 bytes as the driver gave them, not of the UTF-8 text
  // shown, which can be longer for box-drawing characters.
  std::printf("Banner:   %zu bytes, code page 437%s\n", banner.size(), arguments.raw ? "" : ", shown in UTF-8");
  if (arguments.raw) {
    std::fputs(banner.c_str(), stdout);
  } else {
    // Converted, each code page 437 byte above 127 becomes its UTF-8 sequence; --raw skips this
    // and writes the bytes unchanged.
    WriteUtf8(stdout, CodePage437ToUtf8(banner));
  }
  // The newline test looks at the driver's banner, not the converted text, so both modes end the
  // same way; an empty banner adds no blank line.
  if (!banner.empty() && banner.back() != '\n') std::fputc('\n', stdout);
  // Missing imports make the result kExitSetupFailed (status 5 in the help) even though the driver
  // answered GetDriverInfo.
  return hei.missingFunctions.empty() ? kExitOk : kExitSetupFailed;
}

CommandRun Declare(OptionSet& options) { return DeclareWith<Arguments>(options, DeclareArguments, Run); }

}  // namespace

// Only kDriverOption applies: info needs the driver but no PLC or station file.
const ToolCommand kInfoCommand = {
    "info",
    "[--raw]",
    "the driver's name, context size and banner (GetDriverInfo), and its HEI library",
    "Sends GetDriverInfo (command 14) and prints the driver's name, the size of the\n"
    "context block a host provides per instance, and the banner. The banner is code\n"
    "page 437 text (box drawing and shades); it is shown in UTF-8 unless --raw.\n"
    "\n"
    "Also shows the HEI library that the driver loaded: its file and, for this\n"
    "project's own, the version of the wire protocol it speaks, which dl205sim serves\n"
    "and no module does. A real module needs the module maker's HEI library, which\n"
    "must export the seven functions the driver imports (HEIOpen, HEIOpenTransport,\n"
    "HEIOpenDevice, HEICCMRequest, HEICloseDevice, HEICloseTransport, HEIClose):\n"
    "info names any it lacks and then exits with status 5.",
    kDriverOption,
    Declare,
};

}  // namespace orndal::tool
