// fxtool schema: the commands of the text form with their fields, from the
// command schema itself: per field its type, offset, accepted range, unit,
// codes, modulation slot and scale, and meaning.
#include <cstdio>

#include "program/schema.h"
#include "tools/commands.h"
#include "tools/fxs/reference.h"
#include "tools/fxs/suggest.h"

namespace fx::tools {
namespace {

int Schema(const Args& args) {
  if (args.Has("--markdown")) {
    std::fputs(fxs::CommandsMarkdown().c_str(), stdout);
    return 0;
  }
  bool found = false;
  for (int opcode = 1; opcode < kOpcodeCount; ++opcode) {
    const OpcodeDesc& op = Describe(static_cast<uint8_t>(opcode));
    if (!op.Assigned() || (!args.positional.empty() && args.positional[0] != op.name)) continue;
    if (found) std::fputs("\n", stdout);
    found = true;
    std::fputs(fxs::CommandText(op).c_str(), stdout);
  }
  if (!found) {
    Fail(kSchemaCommand, "no command named '" + args.positional[0] + "'" +
                             fxs::DidYouMean(args.positional[0], fxs::CommandNames()) + " (fxtool schema lists them)");
    return 1;
  }
  return 0;
}

constexpr OptionDesc kSchemaOptions[] = {
    {"--markdown", "", "the whole reference as Markdown (docs/commands.md is this output)"},
};

}  // namespace

const CommandDesc kSchemaCommand = {
    .name = "schema",
    .arguments = "[COMMAND]",
    .summary = "describe the commands: per field its type, offset, range, unit, codes, modulation slot and meaning",
    .options = kSchemaOptions,
    .minPositional = 0,
    .maxPositional = 1,
    .run = Schema,
};

}  // namespace fx::tools
