// Where the commands are listed, one line each, in the order --help and the parser take
// them; each command's entry is defined in its own file.
#include "cli/Options.h"

namespace zelno::cli {

std::span<const CommandEntry *const> commandEntries()
{
    static const CommandEntry *const list[] = {
        [] { extern const CommandEntry kProbeCommand; return &kProbeCommand; }(),
        [] { extern const CommandEntry kReadCommand; return &kReadCommand; }(),
        [] { extern const CommandEntry kWriteCommand; return &kWriteCommand; }(),
        [] { extern const CommandEntry kVerifyCommand; return &kVerifyCommand; }(),
        [] { extern const CommandEntry kBlankCommand; return &kBlankCommand; }(),
        [] { extern const CommandEntry kEraseCommand; return &kEraseCommand; }(),
        [] { extern const CommandEntry kChipsCommand; return &kChipsCommand; }(),
        [] { extern const CommandEntry kCheckCommand; return &kCheckCommand; }(),
        [] { extern const CommandEntry kJobCommand; return &kJobCommand; }(),
    };
    return list;
}

} // namespace zelno::cli
