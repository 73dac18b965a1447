// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <optional>

// Reads a number the way scanf's "%lf" reads one, independent of the
// process locale, but only when the whole text is that number: blanks in
// front and behind (any Unicode blank, U+3000 say) are allowed, anything
// else behind it makes the text unreadable. Gives nothing when no number can be read, and also for
// "nan", "inf" and values too large for a double, which "%lf" would
// accept but which no range check can judge.
std::optional<double> ReadNumber(const QString &text);

// Writes a value as printf's "%.*g" with precision 15 writes it.
QString FormatNumber(double value);
