// SPDX-License-Identifier: GPL-3.0-or-later

// The five reading texts of a measurement reply.
#include "protocol/MeasurementDecoding.h"

#include <QTest>

#include <array>
#include <cstdio>

// Checks how the raw 16-bit values of a measurement reply become the texts shown for oxygen,
// pressure, temperature and the two flows. FormatReading is first swept over the whole 16-bit
// range against printf, then compared with fixed texts for cases the sweep leaves out.
// DecodeMeasurement is run on replies assembled from ten data bytes, which covers byte order, sign
// and scale. Each _data function fills the table from which Qt Test feeds the function of the same
// name row by row, so column names and types must agree between the two. The rows share no state
// and need no application object.
class MeasurementDecodingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatReadingMatchesPrintf_data();
    void formatReadingMatchesPrintf();
    void formatReading_data();
    void formatReading();
    void decodeMeasurement_data();
    void decodeMeasurement();
};

// Every 16-bit raw value of each field kind, against the way readings have
// always been shown: the quotient in double, kept as float, widened again and
// printed with the field's format.
void MeasurementDecodingTest::formatReadingMatchesPrintf_data()
{
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("format");

    QTest::newRow("oxygen") << false << 2 << 4 << QByteArray("%4.2f");
    QTest::newRow("flow") << false << 2 << 5 << QByteArray("%5.2f");
    QTest::newRow("pressure") << false << 1 << 4 << QByteArray("%4.1f");
    QTest::newRow("temperature") << true << 1 << 4 << QByteArray("%4.1f");
}

void MeasurementDecodingTest::formatReadingMatchesPrintf()
{
    QFETCH(bool, isSigned);
    QFETCH(int, decimals);
    QFETCH(int, width);
    QFETCH(QByteArray, format);

    // Knows one and two decimals only; a row with another count would be divided by 10 and
    // compared with the wrong value.
    const double divisor = decimals == 2 ? 100.0 : 10.0;
    for (int bits = 0; bits <= 0xFFFF; ++bits) {
        // The same bits read two ways: 0xFFFF is -1 for the temperature, shown as -0.1, and 65535
        // for the others, shown as 655.35 with two decimals.
        const int raw = isSigned ? static_cast<std::int16_t>(bits) : bits;
        // The step through float has to stay, because it is part of the reference. 655.35 becomes
        // roughly 655.34998 there, which still prints as 655.35.
        const double shown = static_cast<double>(static_cast<float>(raw / divisor));
        const QString want = QString::asprintf(format.constData(), shown);
        std::array<char, 32> c{};
        // A second reference next to Qt's own formatter. 32 bytes are ample: the longest text,
        // -3276.8, has seven characters.
        std::snprintf(c.data(), c.size(), format.constData(), shown);

        const QString got = FormatReading(raw, decimals, width);
        // A plain comparison instead of QCOMPARE, so that the failure can name the raw value out
        // of 65536 and show all three texts.
        if (got != want || got != QLatin1String(c.data()))
            QFAIL(qPrintable(QStringLiteral("raw %1: got \"%2\", Qt \"%3\", C \"%4\"")
                                 .arg(raw)
                                 .arg(got, want, QLatin1String(c.data()))));
    }
}

void MeasurementDecodingTest::formatReading_data()
{
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");

    // Small negatives keep their sign in front of the zero.
    for (int tenths = 1; tenths <= 9; ++tenths)
        QTest::addRow("-0.%d", tenths) << -tenths << 1 << 4 << QStringLiteral("-0.%1").arg(tenths);
    QTest::newRow("-1.0") << -10 << 1 << 4 << QStringLiteral("-1.0");
    QTest::newRow("-0.05") << -5 << 2 << 4 << QStringLiteral("-0.05");
    QTest::newRow("fraction padded with zeros") << 5 << 2 << 4 << QStringLiteral("0.05");
    // The width is a minimum: 65535 gives six characters in a field of five, and nothing is cut
    // off.
    QTest::newRow("wider than the field") << 65535 << 2 << 5 << QStringLiteral("655.35");
    // No decimals means no point either, just the digits padded to the width. The sweep has no row
    // with zero decimals or zero width, so this row and the next cover them.
    QTest::newRow("no decimals") << 7 << 0 << 3 << QStringLiteral("  7");
    QTest::newRow("no width") << 15 << 1 << 0 << QStringLiteral("1.5");
}

void MeasurementDecodingTest::formatReading()
{
    QFETCH(int, raw);
    QFETCH(int, decimals);
    QFETCH(int, width);
    QFETCH(QString, text);

    QCOMPARE(FormatReading(raw, decimals, width), text);
}

void MeasurementDecodingTest::decodeMeasurement_data()
{
    QTest::addColumn<QByteArray>("data"); // bytes 3 to 12
    QTest::addColumn<QString>("oxygen");
    QTest::addColumn<QString>("pressure");
    QTest::addColumn<QString>("temperature");
    QTest::addColumn<QString>("flowActual");
    QTest::addColumn<QString>("flowStd");

    // Takes ints because 0xFF would be a narrowing error in a list of signed chars. In the row
    // that uses it the pairs read high byte first: 0x0102 is 258 or 2.58, 0x0304 is 772 or 77.2,
    // 0xFF9C is -100 or -10.0, 0x0506 is 1286 or 12.86, and 0x0708 is 1800 or 18.00.
    const auto bytes = [](std::initializer_list<int> list) {
        QByteArray data;
        for (int b : list)
            data.append(static_cast<char>(b));
        return data;
    };
    // The offset counts from the start of the reply, as in the frame, and the three head bytes are
    // taken off here: offset 9 sets data[6] and data[7]. All other fields stay zero, so a value
    // read from the wrong place shows up in two columns.
    const auto zeroWith = [&](int offset, int high, int low) {
        QByteArray data(10, '\0');
        data[offset - 3] = static_cast<char>(high);
        data[offset - 2] = static_cast<char>(low);
        return data;
    };

    // Shows the widths: 0.00 fills oxygen's four characters, while the flows, five wide, and the
    // one-decimal fields get a leading blank.
    QTest::newRow("all zero") << QByteArray(10, '\0') << "0.00" << " 0.0" << " 0.0" << " 0.00" << " 0.00";
    // A different value in every field shows each field's bytes, order and scale.
    QTest::newRow("each field its own value")
        << bytes({0x01, 0x02, 0x03, 0x04, 0xFF, 0x9C, 0x05, 0x06, 0x07, 0x08}) << "2.58"
        << "77.2"
        << "-10.0"
        << "12.86"
        << "18.00";
    QTest::newRow("oxygen 999") << zeroWith(3, 0x03, 0xE7) << "9.99" << " 0.0" << " 0.0" << " 0.00" << " 0.00";
    QTest::newRow("flow actual 999") << zeroWith(9, 0x03, 0xE7) << "0.00" << " 0.0" << " 0.0" << " 9.99"
                                     << " 0.00";
    QTest::newRow("flow actual 0xFFFF") << zeroWith(9, 0xFF, 0xFF) << "0.00" << " 0.0" << " 0.0" << "655.35"
                                        << " 0.00";
    QTest::newRow("flow standard 0xFFFF") << zeroWith(11, 0xFF, 0xFF) << "0.00" << " 0.0" << " 0.0" << " 0.00"
                                          << "655.35";
    QTest::newRow("oxygen 0xFFFF unsigned") << zeroWith(3, 0xFF, 0xFF) << "655.35" << " 0.0" << " 0.0" << " 0.00"
                                            << " 0.00";
    QTest::newRow("pressure 0xFFFF unsigned") << zeroWith(5, 0xFF, 0xFF) << "0.00" << "6553.5" << " 0.0"
                                              << " 0.00" << " 0.00";
    // The sign bit alone: 32768 for the unsigned pressure, shown as 3276.8. The same bytes in the
    // temperature field give -3276.8 below.
    QTest::newRow("pressure 0x8000 unsigned") << zeroWith(5, 0x80, 0x00) << "0.00" << "3276.8" << " 0.0"
                                              << " 0.00" << " 0.00";
    QTest::newRow("temperature 0xFFFF") << zeroWith(7, 0xFF, 0xFF) << "0.00" << " 0.0" << "-0.1" << " 0.00"
                                        << " 0.00";
    // 0xFFFB is -5, so the whole part is zero and the minus sign must come from the raw value, not
    // from the quotient before the point.
    QTest::newRow("temperature 0xFFFB") << zeroWith(7, 0xFF, 0xFB) << "0.00" << " 0.0" << "-0.5" << " 0.00"
                                        << " 0.00";
    QTest::newRow("temperature 0x8000") << zeroWith(7, 0x80, 0x00) << "0.00" << " 0.0" << "-3276.8" << " 0.00"
                                        << " 0.00";
    QTest::newRow("temperature 0x7FFF") << zeroWith(7, 0x7F, 0xFF) << "0.00" << " 0.0" << "3276.7" << " 0.00"
                                        << " 0.00";
    QTest::newRow("temperature 0x000F") << zeroWith(7, 0x00, 0x0F) << "0.00" << " 0.0" << " 1.5" << " 0.00"
                                        << " 0.00";
}

void MeasurementDecodingTest::decodeMeasurement()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, oxygen);
    QFETCH(QString, pressure);
    QFETCH(QString, temperature);
    QFETCH(QString, flowActual);
    QFETCH(QString, flowStd);

    // Head as received, then an arbitrary checksum byte: it is not looked at.
    std::array<std::uint8_t, 14> reply{0x06, 0x86, 0x0D};
    // Fills bytes 3 to 12, so a row should hold exactly ten bytes; a much longer one would write
    // past the array. The conversion from char to unsigned brings 0xFF back as 0xFF where char is
    // signed.
    std::copy(data.begin(), data.end(), reply.begin() + 3);
    reply[13] = 0x5A;

    // Only a pointer is passed, with no length, so the array has to hold the whole 14-byte reply.
    const MeasurementTexts texts = DecodeMeasurement(reply.data());
    QCOMPARE(texts.oxygen, oxygen);
    QCOMPARE(texts.pressure, pressure);
    QCOMPARE(texts.temperature, temperature);
    QCOMPARE(texts.flowActual, flowActual);
    QCOMPARE(texts.flowStd, flowStd);
}

QTEST_APPLESS_MAIN(MeasurementDecodingTest)
#include "MeasurementDecodingTest.moc"
