// Where the commands are listed, one line each, in the order --help and the parser take
// them; each command's spec is defined in its own file.
#include "cli/Options.h"

namespace zelno::cli {

std::span<const CommandSpec *const> commandSpecs()
{
    static const CommandSpec *const list[] = {
        [] { extern const CommandSpec kProbeCommand; return &kProbeCommand; }(),
        [] { extern const CommandSpec kReadCommand; return &kReadCommand; }(),
        [] { extern const CommandSpec kWriteCommand; return &kWriteCommand; }(),
        [] { extern const CommandSpec kVerifyCommand; return &kVerifyCommand; }(),
        [] { extern const CommandSpec kBlankCommand; return &kBlankCommand; }(),
        [] { extern const CommandSpec kEraseCommand; return &kEraseCommand; }(),
        [] { extern const CommandSpec kChipsCommand; return &kChipsCommand; }(),
        [] { extern const CommandSpec kCheckCommand; return &kCheckCommand; }(),
        [] { extern const CommandSpec kJobCommand; return &kJobCommand; }(),
    };
    return list;
}

} // namespace zelno::cli
