// A failed step in the words both front ends of the production line use, so that a board
// that failed in the window is logged as zelno logs it.
#pragma once

#include "banks/Banks.h"
#include "ops/FlashSteps.h"

#include <QString>

#include <cstdint>

namespace zelno::line {

// "Stopped" and "None" have no text here: each front end says those its own way. `fullWrite`
// names how the user asks for a chip erase ("--full", "full = true").
QString failureText(const ops::RunFailure &f, int32_t chipId, const banks::Bank &bank, const QString &fullWrite);

// The step's name in "stopped answering during the ...".
QString duringWhat(ops::Step step);
QString lostText(const QString &during);

} // namespace zelno::line
