// Where the commands are listed: each is declared in its own file, and --help and the
// parser take them in this order.
#include "cli/Options.h"

namespace zelno::cli {

extern const CommandSpec kProbeCommand, kReadCommand, kWriteCommand, kVerifyCommand, kBlankCommand, kEraseCommand,
    kChipsCommand, kCheckCommand, kJobCommand;

namespace {

constexpr const CommandSpec *kCommandList[] = {
    &kProbeCommand, &kReadCommand,  &kWriteCommand, &kVerifyCommand, &kBlankCommand,
    &kEraseCommand, &kChipsCommand, &kCheckCommand, &kJobCommand,
};

} // namespace

std::span<const CommandSpec *const> commandSpecs()
{
    return kCommandList;
}

} // namespace zelno::cli
