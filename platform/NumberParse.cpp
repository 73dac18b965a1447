#include "platform/NumberParse.h"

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

// strtod reads exactly what "%lf" reads: leading white space, a sign, the
// longest decimal number (an exponent without digits is left behind, so
// "1e" is 1), and hexadecimal floating constants such as "0x1p3", which
// "%lf" accepts as well and which we keep. Characters outside ASCII arrive
// as bytes of 0x80 and above and end the number. A result that is not
// finite ("nan", "inf", overflow) counts as unreadable; an underflow is 0
// or a denormal and stands.
std::optional<double> ReadNumber(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const char *begin = bytes.constData();
    char *end = nullptr;
    const double value = strtodC(begin, &end);
    if (end == begin || !std::isfinite(value))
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
