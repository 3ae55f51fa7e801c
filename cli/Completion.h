// The bash completion script of zelno, made from its template at build time.
#pragma once

#include <QString>

namespace zelno::cli {

// `script` with its @WORDS@ (commands, options, banks, ports, formats) filled in.
QString completionScript(QString script);

} // namespace zelno::cli
