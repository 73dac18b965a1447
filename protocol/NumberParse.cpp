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

} // namespace

// strtod reads what "%lf" reads: leading white space, a sign, the longest
// decimal number, and hexadecimal floating constants such as "0x1p3",
// which "%lf" accepts as well and which we keep. Only white space may
// follow: a typo behind a number ("1O1.3", "2,5") must never go out as the
// number in front of it. A result that is not finite ("nan", "inf",
// overflow) counts as unreadable; an underflow is 0 or a denormal and
// stands. Blanks are every Unicode blank, not only the "C" locale's: an
// input method types a full-width space ("20\u3000") as readily as ' '.
std::optional<double> ReadNumber(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from].isSpace())
        ++from;
    while (to > from && text[to - 1].isSpace())
        --to;
    const QByteArray bytes = QStringView(text).sliced(from, to - from).toUtf8();
    const char *begin = bytes.constData();
    const char *last = begin + bytes.size();
    char *end = nullptr;
    const double value = strtodC(begin, &end);
    if (end == begin || !std::isfinite(value) || end != last)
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
