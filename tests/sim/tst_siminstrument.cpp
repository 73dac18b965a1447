// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/Frames.h"
#include "sim/CalibrationChannel.h"
#include "sim/Instrument.h"

#include <QTest>

#include <cmath>

// The instrument is a function of the frames and the times they arrive,
// so its calibrations are walked here with a made-up clock.
class TestSimInstrument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoPointCalibrationWalksItsCodes_data();
    void twoPointCalibrationWalksItsCodes();
    void secondPointOutcome_data();
    void secondPointOutcome();
    void outOfOrder_data();
    void outOfOrder();
    void zeroing_data();
    void zeroing();
    void calibrationMovesTheReading();
    void stateByteCarriesPreheatAndAbnormalSensors();
    void readingsDriftNearTheirBase();
    void unknownFramesGetNoReply();
};

namespace {

// Both are milliseconds on the made-up clock and reach the instrument through Options(). The tests
// probe one millisecond before an end and the end itself, so a code must change exactly at RUN and
// at RUN + HOLD.
constexpr qint64 RUN = 3000;
constexpr qint64 HOLD = 5000;

// Where each calibration's code sits in the status data (bytes 3 to 6).
struct Field
{
    // An index into StatusData, where 0 is the state byte, which is byte 3 of the reply.
    int byte;
    int shift;
};
// Flow and oxygen share a byte: 0x13 in byte 1 means flow code 1 and oxygen code 3. Pressure and
// zeroing share byte 2 in the same way.
constexpr Field FLOW{1, 4};
constexpr Field OXYGEN{1, 0};
constexpr Field PRESSURE{2, 0};
constexpr Field ZEROING{2, 4};
constexpr Field TEMPERATURE{3, 0};

// With no preheat the state byte stays 0, which the comparisons of a whole status with Only() rely
// on.
SimulatorOptions Options(bool failCalibration = false)
{
    SimulatorOptions options;
    options.calibrationMs = RUN;
    options.holdMs = HOLD;
    options.preheatMs = 0;
    options.failCalibration = failCalibration;
    return options;
}

// Builds a bare request when v is negative and a calibration frame otherwise, so 0 is a real
// calibration value. The bytes are copied into the QByteArray, since the local array ends with the
// function.
QByteArray Frame(std::uint8_t command, int v = -1)
{
    if (v < 0) {
        const Request r = RequestFrame(command);
        return QByteArray(reinterpret_cast<const char *>(r.data()), qsizetype(r.size()));
    }
    const CalibrationFrame f = CalibrationFrameFor(command, v);
    return QByteArray(reinterpret_cast<const char *>(f.data()), qsizetype(f.size()));
}

int Code(Instrument &instrument, qint64 now, Field field)
{
    // The shift binds tighter than the mask: 0x13 with shift 4 gives 1, with shift 0 gives 3.
    return instrument.status(now)[field.byte] >> field.shift & 0x0F;
}

// A status with this one code set and everything else 0. Comparing against it also proves that no
// other channel and no state bit moved, which Code() cannot show.
StatusData Only(Field field, int code)
{
    StatusData data{};
    data[field.byte] = static_cast<std::uint8_t>(code << field.shift);
    return data;
}

} // namespace

// Lets a Field travel through the test table's QVariant. The macro must stand at global scope,
// hence after the unnamed namespace, and before the first column of that type.
Q_DECLARE_METATYPE(Field)

void TestSimInstrument::twoPointCalibrationWalksItsCodes_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("firstValue");
    QTest::addColumn<int>("secondValue");
    QTest::addColumn<Field>("field");
    // Flow, oxygen and pressure take the high point first, temperature the low.
    QTest::newRow("flow") << int(CMD_FLOW_CAL_HIGH) << int(CMD_FLOW_CAL_LOW) << 600 << 200 << FLOW;
    QTest::newRow("oxygen") << int(CMD_O2_CAL_HIGH) << int(CMD_O2_CAL_LOW) << 2090 << 500 << OXYGEN;
    QTest::newRow("pressure") << int(CMD_PRES_CAL_HIGH) << int(CMD_PRES_CAL_LOW) << 1013 << 800 << PRESSURE;
    // A first point of 0 must count as a value like any other.
    QTest::newRow("temperature from 0") << int(CMD_TEMP_CAL_LOW) << int(CMD_TEMP_CAL_HIGH) << 0 << 1000
                                        << TEMPERATURE;
}

// With RUN 3000 and HOLD 5000 the first point runs from 1000 to 3999 and the wait begins at 4000.
// The second point, sent at 600000, runs to 602999; done shows from 603000 to 607999, and at
// 608000 the status is all zero again.
void TestSimInstrument::twoPointCalibrationWalksItsCodes()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, firstValue);
    QFETCH(int, secondValue);
    QFETCH(Field, field);
    Instrument instrument(Options());

    QVERIFY(instrument.handle(1000, Frame(first, firstValue)).isEmpty()); // no reply to a command
    // Only this channel's field moves.
    QCOMPARE(instrument.status(1000), Only(field, CAL_FIRST_RUNNING));
    QCOMPARE(Code(instrument, 1000 + RUN - 1, field), CAL_FIRST_RUNNING);
    QCOMPARE(instrument.status(1000 + RUN), Only(field, CAL_WAIT_SECOND));
    // The second point is waited for as long as it takes.
    QCOMPARE(Code(instrument, 600000, field), CAL_WAIT_SECOND);

    instrument.handle(600000, Frame(second, secondValue));
    QCOMPARE(instrument.status(600000), Only(field, CAL_SECOND_RUNNING));
    QCOMPARE(Code(instrument, 600000 + RUN - 1, field), CAL_SECOND_RUNNING);
    QCOMPARE(instrument.status(600000 + RUN), Only(field, CAL_DONE));
    QCOMPARE(Code(instrument, 600000 + RUN + HOLD - 1, field), CAL_DONE);
    QCOMPARE(instrument.status(600000 + RUN + HOLD), StatusData{});
}

void TestSimInstrument::secondPointOutcome_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("firstValue");
    QTest::addColumn<int>("secondValue");
    QTest::addColumn<bool>("failCalibration");
    QTest::addColumn<Field>("field");
    QTest::addColumn<int>("outcome");
    const int flowHigh = CMD_FLOW_CAL_HIGH;
    const int flowLow = CMD_FLOW_CAL_LOW;
    const int tempLow = CMD_TEMP_CAL_LOW;
    const int tempHigh = CMD_TEMP_CAL_HIGH;
    // The high point must lie strictly above the low one: 600 over 200 passes, while 600 and 600
    // fails.
    QTest::newRow("flow, high above low") << flowHigh << flowLow << 600 << 200 << false << FLOW << CAL_DONE;
    QTest::newRow("flow, low equal to high") << flowHigh << flowLow << 600 << 600 << false << FLOW << CAL_FAILED;
    QTest::newRow("flow, low above high") << flowHigh << flowLow << 200 << 600 << false << FLOW << CAL_FAILED;
    QTest::newRow("temperature, high above low") << tempLow << tempHigh << 200 << 800 << false << TEMPERATURE
                                                 << CAL_DONE;
    // Temperature sends its low point first, so here low is 800 and high is 200. The outcome has
    // to compare high with low, not first with second, or this row and the one before it would
    // swap results.
    QTest::newRow("temperature, high below low") << tempLow << tempHigh << 800 << 200 << false << TEMPERATURE
                                                 << CAL_FAILED;
    QTest::newRow("--fail-cal") << flowHigh << flowLow << 600 << 200 << true << FLOW << CAL_FAILED;
}

void TestSimInstrument::secondPointOutcome()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, firstValue);
    QFETCH(int, secondValue);
    QFETCH(bool, failCalibration);
    QFETCH(Field, field);
    QFETCH(int, outcome);
    Instrument instrument(Options(failCalibration));
    instrument.handle(0, Frame(first, firstValue));
    // --fail-cal fails only the outcome: the first point is still accepted.
    QCOMPARE(Code(instrument, RUN, field), CAL_WAIT_SECOND);
    // The second point is sent at the very millisecond the wait begins, the earliest moment it is
    // in order.
    instrument.handle(RUN, Frame(second, secondValue));
    // Both values are known by now, but a bad pair still runs its full time; the verdict shows at
    // 6000.
    QCOMPARE(Code(instrument, 2 * RUN - 1, field), CAL_SECOND_RUNNING);
    QCOMPARE(Code(instrument, 2 * RUN, field), outcome);
    // Failure is held as long as success and then cleared, here at 2 * 3000 + 5000 = 11000.
    QCOMPARE(Code(instrument, 2 * RUN + HOLD, field), 0);
}

void TestSimInstrument::outOfOrder_data()
{
    // steps: time, command, time, command ... on the pressure channel
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("code");
    const int high = CMD_PRES_CAL_HIGH;
    const int low = CMD_PRES_CAL_LOW;
    // A point out of order fails at once, without a running phase.
    QTest::newRow("second point first") << QList<int>{0, low} << 0 << CAL_FAILED;
    QTest::newRow("its failure is held, then cleared") << QList<int>{0, low} << int(HOLD) << 0;
    QTest::newRow("first point while the first runs") << QList<int>{0, high, 1000, high} << 1000 << CAL_FAILED;
    QTest::newRow("second point while the first runs") << QList<int>{0, high, 1000, low} << 1000 << CAL_FAILED;
    // The first point ended at 3000 and the second runs from 4000 to 7000, so the command at 5000
    // falls in the middle of it.
    QTest::newRow("first point while the second runs")
        << QList<int>{0, high, 4000, low, 5000, high} << 5000 << CAL_FAILED;
    QTest::newRow("second point after done") << QList<int>{0, high, 4000, low, 8000, low} << 8000 << CAL_FAILED;
    // The hold counts from the failure at 1000, so it is still shown at 5999. The end of the first
    // run, due at 3000, must not overwrite it.
    QTest::newRow("the failure does not run out early")
        << QList<int>{0, high, 1000, high} << int(1000 + HOLD - 1) << CAL_FAILED;
    // Not out of order: a fresh first point while one is waited for starts
    // over, as after a restart of the tool.
    QTest::newRow("first point again while waiting") << QList<int>{0, high, 5000, high} << 5000
                                                     << CAL_FIRST_RUNNING;
    // The failure from time 0 would be shown until 5000; a new first point does not have to wait
    // for that.
    QTest::newRow("first point after a failure") << QList<int>{0, low, 1000, high} << 1000 << CAL_FIRST_RUNNING;
}

void TestSimInstrument::outOfOrder()
{
    QFETCH(QList<int>, steps);
    QFETCH(int, at);
    QFETCH(int, code);
    Instrument instrument(Options());
    // Steps are read in pairs. No status is asked for between them, so handle() itself has to
    // account for the time that has passed before it judges a command.
    for (qsizetype i = 0; i + 1 < steps.size(); i += 2)
        instrument.handle(steps[i], Frame(std::uint8_t(steps[i + 1]), 1000));
    QCOMPARE(Code(instrument, at, PRESSURE), code);
}

void TestSimInstrument::zeroing_data()
{
    QTest::addColumn<bool>("failCalibration");
    QTest::addColumn<QList<int>>("times"); // of the zeroing commands
    QTest::addColumn<QList<int>>("expected"); // time, code, time, code ...
    // One command at 0 runs to 2999, shows success from 3000 to 7999 and is cleared at 8000.
    QTest::newRow("succeeds") << false << QList<int>{0}
                              << QList<int>{0, ZERO_RUNNING, int(RUN - 1), ZERO_RUNNING, int(RUN), ZERO_SUCCESS,
                                            int(RUN + HOLD - 1), ZERO_SUCCESS, int(RUN + HOLD), 0};
    QTest::newRow("--fail-cal") << true << QList<int>{0}
                                << QList<int>{int(RUN), ZERO_FAILURE, int(RUN + HOLD), 0};
    // A repeat during the run turns into a failure at once, at 1000, instead of being ignored or
    // starting over.
    QTest::newRow("again while it runs") << false << QList<int>{0, 1000} << QList<int>{1000, ZERO_FAILURE};
    // The repeat at 4000 comes while the first success is still held, which lasts until 8000, and
    // starts a new run.
    QTest::newRow("again after it ended") << false << QList<int>{0, int(RUN + 1000)}
                                          << QList<int>{int(RUN + 1000), ZERO_RUNNING};
}

void TestSimInstrument::zeroing()
{
    QFETCH(bool, failCalibration);
    QFETCH(QList<int>, times);
    QFETCH(QList<int>, expected);
    Instrument instrument(Options(failCalibration));
    for (const int t : times)
        QVERIFY(instrument.handle(t, Frame(CMD_O2_ZERO)).isEmpty());
    for (qsizetype i = 0; i + 1 < expected.size(); i += 2) {
        // Comparing the whole status also shows that zeroing leaves the pressure code in the same
        // byte, and the oxygen calibration code, at 0.
        QCOMPARE(instrument.status(expected[i]), Only(ZEROING, expected[i + 1]));
    }
}

void TestSimInstrument::calibrationMovesTheReading()
{
    SimulatorOptions options = Options();
    // Without drift the reading can be compared with the base value itself.
    options.steady = true;
    options.pressure = 95.0;
    Instrument instrument(options);
    instrument.handle(0, Frame(CMD_PRES_CAL_HIGH, 1013));
    // The reading keeps its old value for as long as the point runs and takes the calibrated one
    // when the run ends. The first point alone is enough for that.
    QCOMPARE(instrument.readings(RUN - 1).pressure, 95.0);
    QCOMPARE(instrument.readings(RUN).pressure, 101.3);
    // ... and the measurement reply carries it: 1013 tenths of a kPa.
    const QByteArray reply = instrument.handle(RUN + 1, Frame(CMD_READ_MEASURE));
    // Bytes 3 and 4 of the reply carry oxygen and the next two pressure, high byte first: 0x03f5
    // is 1013.
    QCOMPARE(reply.mid(5, 2), QByteArray::fromHex("03f5"));
}

void TestSimInstrument::stateByteCarriesPreheatAndAbnormalSensors()
{
    SimulatorOptions options = Options();
    options.preheatMs = 10000;
    options.abnormalBits = 0x05; // flow low range, pressure abnormal
    Instrument instrument(options);
    // Preheating adds 0x10 to the sensor bits: 0x10 | 0x05 = 0x15. At 10000 that bit goes and the
    // sensor bits stay.
    QCOMPARE(int(instrument.status(0)[0]), 0x15);
    QCOMPARE(int(instrument.status(9999)[0]), 0x15);
    QCOMPARE(int(instrument.status(10000)[0]), 0x05);
}

void TestSimInstrument::readingsDriftNearTheirBase()
{
    SimulatorOptions options; // 20.9 %, 101.3 kPa, 25 degrees, 5 m3/min
    Instrument instrument(options);
    // The twin is not asked for time 0 as the first instrument is, so the equal readings below
    // also show that an extra call does not shift the drift.
    Instrument twin(options);
    // The two start values lie far outside the possible readings, so the first pass of the loop
    // replaces both.
    double lowest = 1e9;
    double highest = -1e9;
    Readings previous = instrument.readings(0);
    // Half an hour in steps of one second, 1800 readings, gives a slow drift time to show.
    for (qint64 t = 1000; t <= 30 * 60 * 1000; t += 1000) {
        const Readings r = instrument.readings(t);
        QVERIFY(std::abs(r.oxygen - 20.9) < 0.5);
        QVERIFY(std::abs(r.pressure - 101.3) < 1.0);
        QVERIFY(std::abs(r.temperature - 25.0) < 2.0);
        QVERIFY(std::abs(r.flowActual - 5.0) < 0.5);
        // Warmer than standard and at about standard pressure: a little lower.
        QVERIFY(r.flowStandard < r.flowActual && r.flowStandard > 0.9 * r.flowActual);
        // Slowly: no jumps from one second to the next.
        QVERIFY(std::abs(r.temperature - previous.temperature) < 0.3);
        QVERIFY(std::abs(r.pressure - previous.pressure) < 0.2);
        lowest = std::min(lowest, r.temperature);
        highest = std::max(highest, r.temperature);
        previous = r;
        // The same seed gives the same readings.
        QCOMPARE(twin.readings(t).temperature, r.temperature);
    }
    // Without this check an instrument with constant readings would pass all the limits above.
    QVERIFY(highest - lowest > 0.2); // it does move
}

void TestSimInstrument::unknownFramesGetNoReply()
{
    Instrument instrument(Options());
    QVERIFY(instrument.handle(0, Frame(0x99)).isEmpty());
    // A known code with the wrong length is not that command.
    QVERIFY(instrument.handle(0, Frame(CMD_HANDSHAKE, 5)).isEmpty());
    // A calibration command gets no reply even when it is valid, so the empty answer proves little
    // here. The all-zero status on the next line is what shows that no calibration started.
    QVERIFY(instrument.handle(0, Frame(CMD_PRES_CAL_HIGH)).isEmpty());
    QCOMPARE(instrument.status(0), StatusData{});
    // The same instrument still answers a proper handshake, so the silence above was not a dead
    // instrument.
    QCOMPARE(instrument.handle(0, Frame(CMD_HANDSHAKE)), QByteArray::fromHex("06800377"));
}

QTEST_GUILESS_MAIN(TestSimInstrument)
#include "tst_siminstrument.moc"
