// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/CalibrationPlan.h"
#include "protocol/Frames.h"

#include <QTest>

// The one table every user of a procedure reads: which point comes first,
// which flag asks for which point, and which command each point sends.
class CalibrationPlanTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void procedures_data();
    void procedures();
    void commandsFindTheirProcedure();
    void startingFlags();
};

// The commands are cast because the data stream checks each value against its column's type, and
// these columns are int.
void CalibrationPlanTest::procedures_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<CalibrationPoint>("first");
    QTest::addColumn<int>("highCommand");
    QTest::addColumn<int>("lowCommand");
    QTest::addColumn<int>("values");
    QTest::newRow("flow") << CH_FLOW << CalibrationPoint::High << int(CMD_FLOW_CAL_HIGH) << int(CMD_FLOW_CAL_LOW) << 4;
    QTest::newRow("oxygen") << CH_OXYGEN << CalibrationPoint::High << int(CMD_O2_CAL_HIGH) << int(CMD_O2_CAL_LOW) << 1;
    // The only row that begins with its low point; it keeps the flag checks in procedures() from
    // passing on a fixed high-then-low order.
    QTest::newRow("temperature") << CH_TEMPERATURE << CalibrationPoint::Low << int(CMD_TEMP_CAL_HIGH)
                                 << int(CMD_TEMP_CAL_LOW) << 1;
    QTest::newRow("pressure") << CH_PRESSURE << CalibrationPoint::High << int(CMD_PRES_CAL_HIGH)
                              << int(CMD_PRES_CAL_LOW) << 1;
    // Zeroing has a single point and takes no entered value, so both command columns hold the same
    // command.
    QTest::newRow("zeroing") << CH_O2ZERO << CalibrationPoint::Zeroing << int(CMD_O2_ZERO) << int(CMD_O2_ZERO) << 0;
}

void CalibrationPlanTest::procedures()
{
    QFETCH(int, channel);
    QFETCH(CalibrationPoint, first);
    QFETCH(int, highCommand);
    QFETCH(int, lowCommand);
    QFETCH(int, values);
    const CalibrationProcedure *procedure = ProcedureOf(channel);
    // Stops the row here on an unknown channel, before the pointer is used.
    QVERIFY(procedure);
    QCOMPARE(procedure->first, first);
    QCOMPARE(int(procedure->values.size()), values);
    QCOMPARE(int(procedure->commandFor(CalibrationPoint::High)), highCommand);
    QCOMPARE(int(procedure->commandFor(CalibrationPoint::Low)), lowCommand);
    // Zeroing leaves early: it has no second point, and the flag checks below would not hold, as
    // flag 0 gives Zeroing here and not High.
    if (first == CalibrationPoint::Zeroing) {
        QCOMPARE(procedure->nextPoint(0), CalibrationPoint::Zeroing);
        QVERIFY(!procedure->convert);
        QCOMPARE(procedure->promptFor(CalibrationPoint::Zeroing), procedure->firstPrompt);
        return;
    }
    // The flag names the low point; the channel asks for its first point on
    // the flag it starts with, and for its second on the other.
    QCOMPARE(procedure->nextPoint(procedure->flagForFirst()), first);
    QCOMPARE(procedure->nextPoint(procedure->flagForSecond()), procedure->second());
    // The same for both orders. Flow asks for High on 0 and then Low on 1; temperature asks for
    // Low on 1 and then High on 0.
    QCOMPARE(procedure->nextPoint(1), CalibrationPoint::Low);
    QCOMPARE(procedure->nextPoint(0), CalibrationPoint::High);
    // Only exactly 1 asks a low-first channel for its low point.
    QCOMPARE(procedure->nextPoint(2), first == CalibrationPoint::Low ? CalibrationPoint::High : CalibrationPoint::Low);
    QCOMPARE(procedure->promptFor(first), procedure->firstPrompt);
    QCOMPARE(procedure->promptFor(procedure->second()), procedure->secondPrompt);
    QVERIFY(procedure->firstPrompt != procedure->secondPrompt);
    QVERIFY(procedure->convert);
}

void CalibrationPlanTest::commandsFindTheirProcedure()
{
    for (const CalibrationProcedure &procedure : CalibrationPlan()) {
        for (const CalibrationPoint point : {CalibrationPoint::High, CalibrationPoint::Low}) {
            CalibrationPoint found = CalibrationPoint::High;
            // Compares addresses, so the lookup must return the plan's own entry and not a copy.
            // found starts as High, so the Low and Zeroing cases pass only if the lookup really
            // writes it.
            QCOMPARE(ProcedureOfCommand(procedure.commandFor(point), &found), &procedure);
            QCOMPARE(found, procedure.isZeroing() ? CalibrationPoint::Zeroing : point);
        }
    }
    // The braces need one common type, hence the cast on 0xAA. Commands outside the plan give a
    // null pointer, and the point argument may be left out.
    for (const std::uint8_t other : {CMD_HANDSHAKE, CMD_READ_MEASURE, CMD_READ_STATUS, std::uint8_t(0xAA)})
        QVERIFY(!ProcedureOfCommand(other));
}

void CalibrationPlanTest::startingFlags()
{
    const std::array<std::int32_t, CHANNEL_COUNT> flags = InitialLowPointFlags();
    // A 1 asks for the low point, so the channel at index 3 begins there. The extra parentheses
    // keep the macro from splitting the array at its commas.
    QCOMPARE(flags, (std::array<std::int32_t, CHANNEL_COUNT>{0, 0, 0, 1, 0, 0}));
}

QTEST_APPLESS_MAIN(CalibrationPlanTest)
#include "CalibrationPlanTest.moc"
