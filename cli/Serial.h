// The production line's serial numbers, under the command line's names.
#pragma once

#include "line/Serial.h"

namespace zelno::cli {

using line::parseSerialNumber;
using line::SerialFormat;
using line::serialFormatNamed;

} // namespace zelno::cli
