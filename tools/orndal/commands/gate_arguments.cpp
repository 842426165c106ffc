/*
 * Checks an optional --type name against the known value types, then parses each gate text into a
 * GateArgument, appending them in order; the first bad input ends with a usage error for the
 * command.
 */
#include "tools/orndal/commands/gate_arguments.h"

#include "tools/orndal/exit_codes.h"
#include "tools/orndal/output/output.h"

namespace orndal::tool {

int ParseGateArguments(std::string_view command, const std::vector<std::string>& gates,
                       const std::optional<std::string>& typeName, std::vector<GateArgument>* gateArguments,
                       std::optional<ValueType>* type) {
  if (typeName) {
    *type = FindValueType(*typeName);
    if (!*type) return UsageError(command, "--type is one of " + ValueTypeNames() + ", not '" + *typeName + "'");
  }
  // Parsing stops at the first bad gate, and the gates already parsed stay appended.
  for (const std::string& text : gates) {
    std::string error;
    const std::optional<GateArgument> gateArgument = ParseGateArgument(text, &error);
    if (!gateArgument) return UsageError(command, error);
    gateArguments->push_back(*gateArgument);
  }
  return kExitOk;
}

}  // namespace orndal::tool
