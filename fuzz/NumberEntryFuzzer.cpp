// SPDX-License-Identifier: GPL-3.0-or-later

// Text typed into an entry box of the input dialog, read as the dialog
// reads it, and what the calibration does with the number behind that.
// The same bytes are tried as UTF-8 and as UTF-16, since the box hands over
// any QString. Checked: a number read is finite; C white space in front
// or behind changes nothing, anything else behind makes the entry
// unreadable; the text the dialog writes back for a number reads in
// again and writes the same text; and the frame value conversions take the
// number without undefined behaviour (the sanitizers watch the casts).
#include "protocol/CalibrationValues.h"
#include "protocol/NumberParse.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool same(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Past this, 15 significant digits round up beyond the largest double, so
// the text of such a value reads as an overflow. The dialog only ever writes
// the values its procedure gave it, all far below.
constexpr double LARGEST_WRITTEN_BACK = 1.79769313486231e308;

// What the box shows for a value (the load direction of the exchange) reads
// back as a value that shows the same: 15 significant digits survive a trip
// through a double.
void checkWriteBack(double value)
{
    if (std::fabs(value) > LARGEST_WRITTEN_BACK)
        return;
    const QString shown = FormatNumber(value);
    const std::optional<double> again = ReadNumber(shown);
    check(again.has_value(), "the dialog's own text for a number is unreadable");
    check(FormatNumber(*again) == shown, "the dialog's own text does not read back to itself");
    check(*again == value || std::fabs(*again - value) <= std::fabs(value) * 1e-14, "write-back moved the value");
}

void checkEntry(const QString &text)
{
    const std::optional<double> number = ReadNumber(text);
    const std::optional<double> padded = ReadNumber(QStringLiteral(" \t\n\v\f\r") + text);
    check(number.has_value() == padded.has_value() && (!number || same(*number, *padded)),
        "leading white space changed the reading");
    const std::optional<double> trailed = ReadNumber(text + QStringLiteral(" \t\n\v\f\r"));
    check(number.has_value() == trailed.has_value() && (!number || same(*number, *trailed)),
        "trailing white space changed the reading");
    check(!ReadNumber(text + QStringLiteral("x")), "a letter behind the entry was ignored");
    if (!number)
        return;
    check(std::isfinite(*number), "a number read is not finite");
    checkWriteBack(*number);

    const double v = *number;
    for (const std::optional<std::int32_t> frame :
        {PressureValue(v), TemperatureValue(v), OxygenValue(v), FlowValue(v, 101.32, 20, 20), FlowValue(100, v, 20, 20),
            FlowValue(100, 101.32, v, 20), FlowValue(100, 101.32, 20, v)}) {
        check(!frame || (*frame >= 0 && *frame <= 0xFFFF), "frame value outside 16 bits");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    checkEntry(QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (size >= 2) {
        QString utf16(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
        std::memcpy(utf16.data(), data, size / 2 * 2);
        checkEntry(utf16);
    }
    // Any finite double as the dialog writes it into a box.
    if (size >= sizeof(double)) {
        double value;
        std::memcpy(&value, data, sizeof value);
        if (std::isfinite(value))
            checkWriteBack(value);
    }
    return 0;
}
