// SPDX-License-Identifier: GPL-3.0-or-later

// The status reply: sensor texts, the preheat lamp and the three tables
// that turn a calibration field into text, lamp, flag and button.
#include "protocol/StatusDecoding.h"

#include "protocol/Channels.h"

#include <QTest>

#include <array>

namespace {
// Checks how the instrument's status reply is decoded. The row tests ask CalibrationRowOf for a
// channel and a code and compare text, lamp, flag and button with fixed expectations, covering the
// codes 0 to 15. decodeStatus then wraps four data bytes in an eight-byte reply, runs DecodeStatus
// on it and checks which bit or nibble reaches which output. Its expected rows come from
// CalibrationRowOf itself, so it proves the wiring, and the row tests have to prove the contents.
// A test column holds a plain int, so an empty optional is written as -1.
constexpr int UNCHANGED = -1; // the row leaves the low-point flag alone

// The codes that mean no calibration under way.
constexpr std::array kIdleCodes{0, 2, 5, 6, 7, 9, 10, 11, 13, 14, 15};

// One line per row, so that a mismatch shows what differs.
QString describe(const CalibrationRow &row)
{
    // The button has three states: an empty optional, true and false. The outer conditional tests
    // for presence first, so the inner one dereferences a value that is there.
    return QStringLiteral("\"%1\" lamp %2 flag %3 %4")
        .arg(row.text)
        .arg(row.lamp)
        .arg(row.lowPointNext ? QString::number(*row.lowPointNext) : QStringLiteral("unchanged"))
        .arg(!row.buttonEnabled ? QStringLiteral("button unchanged")
                                : *row.buttonEnabled ? QStringLiteral("enabled")
                                                     : QStringLiteral("disabled"));
}

// The order here is the order in which addCalibrationRow streams its values, and the names are
// those checkCalibrationRow fetches. The columns must exist before the first row is added.
void addCalibrationColumns()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lamp");
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("enabled");
}

// The high point comes first on these three; temperature starts low.
constexpr int HIGH_FIRST[] = {CH_FLOW, CH_OXYGEN, CH_PRESSURE};

// Makes one data row per channel with the same expectation. Channel and code both go into the
// row's name, so names stay distinct within a table.
void addCalibrationRow(std::initializer_list<int> channels, int code, const char *text, int lamp, int flag,
                       bool enabled)
{
    for (int channel : channels)
        QTest::addRow("channel %d code %d", channel, code)
            << channel << code << QString::fromUtf8(text) << lamp << flag << enabled;
}

// One call yields three rows. The channels are named one by one because an initializer_list cannot
// be built from an array.
void addTwoPointRow(int code, const char *text, int lamp, int flag, bool enabled)
{
    addCalibrationRow({HIGH_FIRST[0], HIGH_FIRST[1], HIGH_FIRST[2]}, code, text, lamp, flag, enabled);
}

// Shared by twoPointRow and temperatureRow, which differ just in their data. A failing QCOMPARE
// returns from this helper, and the slots do nothing after calling it.
void checkCalibrationRow()
{
    QFETCH(int, channel);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, lamp);
    QFETCH(int, flag);
    QFETCH(bool, enabled);

    const CalibrationRow row = CalibrationRowOf(channel, code);
    QCOMPARE(row.text, text);
    QCOMPARE(row.lamp, lamp);
    // Presence is compared before the value: if the row wrongly has no flag, the function returns
    // here and the dereference below is not reached.
    QCOMPARE(row.lowPointNext.has_value(), flag != UNCHANGED);
    if (flag != UNCHANGED)
        QCOMPARE(*row.lowPointNext, flag);
    // The expected side is an optional holding a value, so an empty buttonEnabled fails even where
    // false is expected.
    QCOMPARE(row.buttonEnabled, std::optional<bool>(enabled));
}

// Takes the four data bytes as ints, so rows can be written in hex. The casts keep the low 8 bits:
// 0xF1 may become a negative char, but its bits are the same.
QByteArray bytes(int b3, int b4, int b5, int b6)
{
    return QByteArray{} + char(b3) + char(b4) + char(b5) + char(b6);
}
} // namespace

class StatusDecodingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoPointRow_data();
    void twoPointRow() { checkCalibrationRow(); }
    void temperatureRow_data();
    void temperatureRow() { checkCalibrationRow(); }
    void zeroRow_data();
    void zeroRow();
    void decodeStatus_data();
    void decodeStatus();
};

// Code 1 sets the flag to 1, so the next point is the low one. The running codes 3 and 12 leave
// the flag alone and disable the button; the other codes reset the flag to 0.
void StatusDecodingTest::twoPointRow_data()
{
    addCalibrationColumns();
    addTwoPointRow(1, "等待低点标定", LAMP_GREEN, 1, true);
    addTwoPointRow(3, "正在高点标定", LAMP_BLINK, UNCHANGED, false);
    addTwoPointRow(4, "标定成功", LAMP_GREEN, 0, true);
    addTwoPointRow(8, "标定失败", LAMP_GREEN, 0, true);
    addTwoPointRow(12, "正在低点标定", LAMP_BLINK, UNCHANGED, false);
    // Eleven idle codes and the five above make the 16 values a four-bit field can hold, so this
    // table has 48 rows for its three channels.
    for (int code : kIdleCodes)
        addTwoPointRow(code, "", LAMP_GREEN, 0, true);
}

// The mirror image of twoPointRow_data: low and high change places in the texts, and the flag is 0
// while the second point is awaited and 1 once the calibration has ended or is idle.
void StatusDecodingTest::temperatureRow_data()
{
    addCalibrationColumns();
    addCalibrationRow({CH_TEMPERATURE}, 1, "等待高点标定", LAMP_GREEN, 0, true);
    addCalibrationRow({CH_TEMPERATURE}, 3, "正在低点标定", LAMP_BLINK, UNCHANGED, false);
    addCalibrationRow({CH_TEMPERATURE}, 4, "标定成功", LAMP_GREEN, 1, true);
    addCalibrationRow({CH_TEMPERATURE}, 8, "标定失败", LAMP_GREEN, 1, true);
    addCalibrationRow({CH_TEMPERATURE}, 12, "正在高点标定", LAMP_BLINK, UNCHANGED, false);
    for (int code : kIdleCodes)
        addCalibrationRow({CH_TEMPERATURE}, code, "", LAMP_GREEN, 1, true);
}

void StatusDecodingTest::zeroRow_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lamp");

    QTest::newRow("code 1") << 1 << QStringLiteral("调零成功") << LAMP_GREEN;
    QTest::newRow("code 2") << 2 << QStringLiteral("调零失败") << LAMP_GREEN;
    QTest::newRow("code 3") << 3 << QStringLiteral("正在调零") << LAMP_BLINK;
    // Thirteen codes join the three above, again 16 in all. A null QString equals an empty one, so
    // the decoder may return either.
    for (int code : {0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})
        QTest::addRow("code %d", code) << code << QString() << LAMP_GREEN;
}

// checkCalibrationRow cannot serve here, because it demands a buttonEnabled that holds a value.
void StatusDecodingTest::zeroRow()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, lamp);

    const CalibrationRow row = CalibrationRowOf(CH_O2ZERO, code);
    QCOMPARE(row.text, text);
    QCOMPARE(row.lamp, lamp);
    // The zeroing has no flag, and its button is never touched.
    QVERIFY(!row.lowPointNext);
    QVERIFY(!row.buttonEnabled);
}

// Which bit and which field of the reply feeds which output. The tables are
// checked above; here each channel must get its own field, through its own
// table.
void StatusDecodingTest::decodeStatus_data()
{
    QTest::addColumn<QByteArray>("data"); // bytes 3 to 6
    QTest::addColumn<QStringList>("sensorTexts"); // flow, oxygen, pressure, temperature
    QTest::addColumn<int>("preheatLamp");
    // The order follows the bytes: low then high nibble of byte 4, the same for byte 5, then the
    // low nibble of byte 6. It differs from the order of the sensor texts.
    QTest::addColumn<QList<int>>("codes"); // oxygen, flow, pressure, zeroing, temperature

    const QString ok = QStringLiteral("正常");
    const QString low = QStringLiteral("低量程");
    const QString bad = QStringLiteral("不正常");
    const QStringList allNormal{ok, ok, ok, ok};
    const QList<int> idle{0, 0, 0, 0, 0};

    QTest::newRow("all zero") << bytes(0, 0, 0, 0) << allNormal << LAMP_GREEN << idle;
    // 0x1F sets bits 0 to 4: flow, oxygen, pressure and temperature in turn, then preheating. The
    // single-bit rows below show that no two of them are swapped.
    QTest::newRow("byte 3 0x1F") << bytes(0x1F, 0, 0, 0) << QStringList{low, bad, bad, bad} << LAMP_BLINK << idle;
    QTest::newRow("byte 3 0xE0, bits not read") << bytes(0xE0, 0, 0, 0) << allNormal << LAMP_GREEN << idle;
    QTest::newRow("flow low range") << bytes(0x01, 0, 0, 0) << QStringList{low, ok, ok, ok} << LAMP_GREEN << idle;
    QTest::newRow("oxygen abnormal") << bytes(0x02, 0, 0, 0) << QStringList{ok, bad, ok, ok} << LAMP_GREEN << idle;
    QTest::newRow("pressure abnormal") << bytes(0x04, 0, 0, 0) << QStringList{ok, ok, bad, ok} << LAMP_GREEN << idle;
    QTest::newRow("temperature abnormal")
        << bytes(0x08, 0, 0, 0) << QStringList{ok, ok, ok, bad} << LAMP_GREEN << idle;
    QTest::newRow("preheating only") << bytes(0x10, 0, 0, 0) << allNormal << LAMP_BLINK << idle;

    // 0x31 splits into oxygen 1 and flow 3; the row with 0x13 swaps the two, so exchanged nibbles
    // cannot pass both.
    QTest::newRow("byte 4 0x31") << bytes(0, 0x31, 0, 0) << allNormal << LAMP_GREEN << QList<int>{1, 3, 0, 0, 0};
    QTest::newRow("byte 4 0xC0") << bytes(0, 0xC0, 0, 0) << allNormal << LAMP_GREEN << QList<int>{0, 12, 0, 0, 0};
    QTest::newRow("byte 4 0x13") << bytes(0, 0x13, 0, 0) << allNormal << LAMP_GREEN << QList<int>{3, 1, 0, 0, 0};
    QTest::newRow("byte 5 0x08") << bytes(0, 0, 0x08, 0) << allNormal << LAMP_GREEN << QList<int>{0, 0, 8, 0, 0};
    QTest::newRow("byte 5 0x30") << bytes(0, 0, 0x30, 0) << allNormal << LAMP_GREEN << QList<int>{0, 0, 0, 3, 0};
    QTest::newRow("byte 5 0x21") << bytes(0, 0, 0x21, 0) << allNormal << LAMP_GREEN << QList<int>{0, 0, 1, 2, 0};
    // These codes need more than two bits. A decoder that read just bits 4 and 5 would turn 4,
    // sent as 0x40, into 0.
    for (int zeroing = 4; zeroing <= 15; ++zeroing)
        QTest::addRow("byte 5 high nibble %d", zeroing)
            << bytes(0, 0, zeroing << 4, 0) << allNormal << LAMP_GREEN << QList<int>{0, 0, 0, zeroing, 0};
    QTest::newRow("byte 6 0x01") << bytes(0, 0, 0, 0x01) << allNormal << LAMP_GREEN << QList<int>{0, 0, 0, 0, 1};
    QTest::newRow("byte 6 0xF1, high nibble not read")
        << bytes(0, 0, 0, 0xF1) << allNormal << LAMP_GREEN << QList<int>{0, 0, 0, 0, 1};
    QTest::newRow("byte 6 0x0C") << bytes(0, 0, 0, 0x0C) << allNormal << LAMP_GREEN << QList<int>{0, 0, 0, 0, 12};
    // 0x15 sets bits 0, 2 and 4; 0x84 gives oxygen 4 and flow 8; 0x3C gives pressure 12 and
    // zeroing 3; 0x93 gives temperature 3, its high nibble 9 being ignored.
    QTest::newRow("everything at once") << bytes(0x15, 0x84, 0x3C, 0x93) << QStringList{low, ok, bad, ok}
                                        << LAMP_BLINK << QList<int>{4, 8, 12, 3, 3};
}

void StatusDecodingTest::decodeStatus()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, sensorTexts);
    QFETCH(int, preheatLamp);
    QFETCH(QList<int>, codes);

    // Head as received, then an arbitrary checksum byte: it is not looked at.
    std::array<std::uint8_t, 8> reply{0x06, 0x88, 0x07};
    // The four data bytes land at indexes 3 to 6, between the head and the checksum at index 7.
    std::copy(data.begin(), data.end(), reply.begin() + 3);
    reply[7] = 0xEE;

    const StatusResult status = DecodeStatus(reply.data());
    QCOMPARE((QStringList{status.flowState, status.oxygenState, status.pressureState, status.temperatureState}),
             sensorTexts);
    QCOMPARE(status.channels[CH_PREHEAT].lamp, preheatLamp);
    // Must keep the order of the codes column, as both are walked with the same index below.
    const int channels[] = {CH_OXYGEN, CH_FLOW, CH_PRESSURE, CH_O2ZERO, CH_TEMPERATURE};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(status.codes[channels[i]], codes[i]);
        // The expected row is built from the code in the test data, not from status.codes, so a
        // row taken from another channel's field shows up. Comparing the descriptions prints both
        // rows whole.
        QCOMPARE(describe(status.channels[channels[i]]), describe(CalibrationRowOf(channels[i], codes[i])));
    }
}

QTEST_APPLESS_MAIN(StatusDecodingTest)
#include "StatusDecodingTest.moc"
