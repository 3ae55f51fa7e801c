#pragma once

#include <QString>

namespace zelno::test {

// Draws the window in its documented states into DIR; returns the exit code.
int writeScreenshots(const QString &dir);

} // namespace zelno::test
