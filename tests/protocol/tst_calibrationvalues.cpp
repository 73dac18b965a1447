// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/CalibrationValues.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {
// The expected v; NOTHING where no frame may be sent (every v sent is 0 or
// more).
using Value = int;
// Feeds typed reference values to the conversion functions and compares the integers they yield
// with fixed numbers. conversions picks PressureValue, TemperatureValue, OxygenValue or FlowValue
// by the row's quantity; frameValueBounds tests the range check FrameValue by itself. The
// functions return an optional, and both tests map an empty one to -1, so one int column can
// express a value as well as a refusal.
constexpr Value NOTHING = -1;

enum Quantity { Pressure, Temperature, Oxygen, Flow };
} // namespace

// The conversions from typed reference values to the integer a frame
// carries: truncated in double precision, never rounded, and nothing when
// the result would not arrive as the number typed.
class TestCalibrationValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conversions_data();
    void conversions();
    void frameValueBounds_data();
    void frameValueBounds();
};

// Pressure and temperature are carried in tenths, oxygen and flow in hundredths: 101.3 becomes
// 1013 and 20.9 becomes 2090. Pressure, temperature and oxygen rows have one entry, flow rows
// four.
void TestCalibrationValues::conversions_data()
{
    QTest::addColumn<int>("quantity");
    // For flow: standard flow, pressure, temperature, standard temperature.
    QTest::addColumn<QList<double>>("entries");
    QTest::addColumn<int>("expected");

    QTest::newRow("pressure 101.3") << int(Pressure) << QList<double>{101.3} << Value(1013);
    QTest::newRow("pressure 1000") << int(Pressure) << QList<double>{1000} << Value(10000);
    QTest::newRow("temperature 25.05 truncated") << int(Temperature) << QList<double>{25.05} << Value(250);
    QTest::newRow("oxygen 20.9") << int(Oxygen) << QList<double>{20.9} << Value(2090);
    // 2.3 has no exact double, and its product with 100 lies just below 230. Rounding, or adding a
    // small tolerance before truncating, would give 230 and fail here.
    QTest::newRow("oxygen 2.3 is 229.999...") << int(Oxygen) << QList<double>{2.3} << Value(229);
    QTest::newRow("oxygen 4.35 is 434.999...") << int(Oxygen) << QList<double>{4.35} << Value(434);
    QTest::newRow("oxygen 655.35 just fits") << int(Oxygen) << QList<double>{655.35} << Value(65535);
    QTest::newRow("oxygen 655.36 does not fit") << int(Oxygen) << QList<double>{655.36} << NOTHING;
    QTest::newRow("oxygen 1000 does not fit") << int(Oxygen) << QList<double>{1000} << NOTHING;
    QTest::newRow("flow 1.00 m3/min") << int(Flow) << QList<double>{60, 101.32, 20, 20} << Value(100);
    // The number fits 600 / 60 * 101.32 / 100 * 298.15 / 293.15 * 100, about 1030.48: the
    // temperatures enter in kelvin, and the fraction is cut off.
    QTest::newRow("flow 1030.48 truncated") << int(Flow) << QList<double>{600, 100, 25, 20} << Value(1030);
    QTest::newRow("flow smallest accepted") << int(Flow) << QList<double>{1, 1000, -100, 1000} << Value(0);
    QTest::newRow("flow extreme but accepted entries") << int(Flow) << QList<double>{1000, 1, 1000, 0} << NOTHING;
    QTest::newRow("flow divisor zero") << int(Flow) << QList<double>{60, 101.32, 20, -273.15} << NOTHING;
    QTest::newRow("flow divisor negative") << int(Flow) << QList<double>{60, 101.32, 20, -300} << NOTHING;
    // The quotient here is a small negative number. FrameValue would truncate that to 0 and accept
    // it, as the -0.999 row below shows, so FlowValue has to refuse the divisor itself.
    QTest::newRow("flow divisor far below zero, quotient above -1") << int(Flow) << QList<double>{1, 1, 0, -1000000}
                                                                    << NOTHING;
    // The divisor is 0.0001 here, positive but tiny, so the quotient runs far past 65535 and the
    // range check refuses it.
    QTest::newRow("flow divisor near zero") << int(Flow) << QList<double>{60, 101.32, 20, -273.1499} << NOTHING;
}

void TestCalibrationValues::conversions()
{
    QFETCH(int, quantity);
    QFETCH(QList<double>, entries);
    QFETCH(int, expected);
    // Starts empty, so a quantity without a case would read as a refusal.
    std::optional<std::int32_t> v;
    switch (quantity) {
    case Pressure:
        v = PressureValue(entries[0]);
        break;
    case Temperature:
        v = TemperatureValue(entries[0]);
        break;
    case Oxygen:
        v = OxygenValue(entries[0]);
        break;
    case Flow:
        v = FlowValue(entries[0], entries[1], entries[2], entries[3]);
        break;
    }
    QCOMPARE(v.value_or(NOTHING), expected);
}

// The accepted range is open at both ends: above -1 and below 65536. Truncation brings what lies
// between to 0 to 65535, the range of two bytes.
void TestCalibrationValues::frameValueBounds_data()
{
    QTest::addColumn<double>("scaled");
    QTest::addColumn<int>("expected");
    QTest::newRow("just below zero truncates to 0") << -0.999 << Value(0);
    QTest::newRow("-1") << -1.0 << NOTHING;
    QTest::newRow("65535.99") << 65535.99 << Value(65535);
    QTest::newRow("65536") << 65536.0 << NOTHING;
    // NaN makes every ordered comparison false, so a check that merely rejects values below or
    // above a limit would let it through to the integer conversion.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << NOTHING;
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << NOTHING;
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << NOTHING;
}

void TestCalibrationValues::frameValueBounds()
{
    QFETCH(double, scaled);
    QFETCH(int, expected);
    QCOMPARE(FrameValue(scaled).value_or(NOTHING), expected);
}

QTEST_APPLESS_MAIN(TestCalibrationValues)
#include "tst_calibrationvalues.moc"
