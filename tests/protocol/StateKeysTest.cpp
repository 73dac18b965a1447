// SPDX-License-Identifier: GPL-3.0-or-later

// The one table of state keys: every text a status reply can give has its
// key, the keys of one channel tell its states apart, and the names
// earlier journals wrote read as today's.
#include "protocol/StateKeys.h"

#include "protocol/CalibrationPlan.h"
#include "protocol/StatusDecoding.h"

#include <QHash>
#include <QTest>

#include <cstdint>

// Drives the lookup from state texts to keys in two ways. Two slots sweep the decoders' inputs and
// pass what comes out to StateKey, where "unknown" means that a text has no entry. A data-driven
// slot gives JournalOutcomeKey the key and text of a written row and compares the key it reads
// from them. The slots share no state, so they can run in any order.
class StateKeysTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyDecodedTextHasAKey();
    void sensorTexts();
    void journalKeysReadAsTodays_data();
    void journalKeysReadAsTodays();
};

// Every status byte, and every code of every channel: no text without a
// key, and no key for two texts of one channel.
void StateKeysTest::everyDecodedTextHasAKey()
{
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        if (!ProcedureOf(channel))
            continue;
        // Made anew for each channel, because two channels may share a key for different texts:
        // 标定成功 and 调零成功 are both "succeeded".
        QHash<QString, QString> textOfKey;
        for (int code = 0; code < 16; ++code) {
            const QString text = CalibrationRowOf(channel, code).text;
            const QString key = StateKey(text);
            QVERIFY2(key != QLatin1String("unknown"), qPrintable(text));
            // With a new key, value() falls back to the text itself and the check passes. A second
            // text under a key already taken fails, while codes that share one text are accepted.
            QVERIFY2(textOfKey.value(key, text) == text, qPrintable(key));
            textOfKey.insert(key, text);
        }
    }
}

void StateKeysTest::sensorTexts()
{
    // The five low bits of the fourth byte run through their 32 combinations; the other bytes stay
    // fixed.
    for (int bits = 0; bits < 0x20; ++bits) {
        const std::uint8_t reply[] = {0x06, 0x06, 0x09, std::uint8_t(bits), 0, 0, 0, 0, 0};
        const StatusResult status = DecodeStatus(reply);
        for (const QString &text : {status.flowState, status.oxygenState, status.pressureState, status.temperatureState})
            QVERIFY2(StateKey(text) != QLatin1String("unknown"), qPrintable(text));
    }
    QCOMPARE(StateKey(QStringLiteral("低量程")), QStringLiteral("low_range"));
    QCOMPARE(StateKey(QStringLiteral("不正常")), QStringLiteral("abnormal"));
    QCOMPARE(StateKey(QString()), QStringLiteral("none"));
    QCOMPARE(StateKey(QStringLiteral("正常 ")), QStringLiteral("unknown"));
}

void StateKeysTest::journalKeysReadAsTodays_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("read");
    QTest::newRow("frame row") << QString() << QString() << QString();
    // The written key is the same in this row and the next, so the text has to decide between low
    // and high.
    QTest::newRow("waiting for the low point") << "waiting_second" << "等待低点标定" << "waiting_low";
    QTest::newRow("waiting for the high point") << "waiting_second" << "等待高点标定" << "waiting_high";
    QTest::newRow("success") << "success" << "标定成功" << "succeeded";
    QTest::newRow("zeroing failure") << "failure" << "调零失败" << "failed";
    QTest::newRow("today's key") << "waiting_low" << "等待低点标定" << "waiting_low";
    QTest::newRow("ended without an outcome")
        << "port_lost" << "ended without an outcome: the port was lost" << "port_lost";
    QTest::newRow("no calibration")
        << "none" << "ended without an outcome: the channel shows no calibration" << "none";
    QTest::newRow("before the key column") << QString() << "not sent: no port is open" << "not_sent";
    QTest::newRow("a text of its own") << "success" << "edited by hand" << "succeeded";
    QTest::newRow("a key of its own") << "later_key" << "edited by hand" << "later_key";
}

void StateKeysTest::journalKeysReadAsTodays()
{
    QFETCH(QString, written);
    QFETCH(QString, text);
    QFETCH(QString, read);
    QCOMPARE(JournalOutcomeKey(written, text), read);
}

QTEST_APPLESS_MAIN(StateKeysTest)
#include "StateKeysTest.moc"
