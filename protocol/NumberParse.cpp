// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/NumberParse.h"

#include <QByteArray>

#include <charconv>
#include <cmath>

#include <locale.h>
#include <stdlib.h>
#ifdef __APPLE__
#include <xlocale.h>
#endif

namespace {
// strtod in the "C" locale: the tool runs in the user's locale, whose
// decimal comma must not change what a typed point means. Made once and
// kept for the life of the process.
double strtodC(const char *text, char **end)
{
#ifdef _WIN32
    static const _locale_t c = _create_locale(LC_ALL, "C");
    return _strtod_l(text, end, c);
#else
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(text, end, c);
#endif
}

// The white space of the "C" locale, the only blanks strtod skips.
bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

// strtod reads what "%lf" reads: leading white space, a sign, the longest
// decimal number, and hexadecimal floating constants such as "0x1p3",
// which "%lf" accepts as well and which we keep. Only white space may
// follow: a typo behind a number ("1O1.3", "2,5") must never go out as the
// number in front of it. A result that is not finite ("nan", "inf",
// overflow) counts as unreadable; an underflow is 0 or a denormal and
// stands.
std::optional<double> ReadNumber(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const char *begin = bytes.constData();
    const char *last = begin + bytes.size();
    char *end = nullptr;
    const double value = strtodC(begin, &end);
    if (end == begin || !std::isfinite(value))
        return std::nullopt;
    const char *rest = end;
    while (rest != last && isCSpace(*rest))
        ++rest;
    if (rest != last)
        return std::nullopt;
    return value;
}

// to_chars in general format is printf's "%.*g", without the locale's
// decimal comma; QString::asprintf would drop the sign of a negative zero.
QString FormatNumber(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}
