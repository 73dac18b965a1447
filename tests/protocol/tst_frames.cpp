// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/Frames.h"
#include "protocol/ReplyScan.h"

#include <QTest>

#include <algorithm>

// Pins the bytes that go to the instrument and the way its replies are recognised. Requests and
// calibration frames are compared with literal bytes, and the checksum is also tested by its own
// rule, that a frame and its checksum add up to a multiple of 256. For replies, the header test
// comes first; then the same arrived bytes go through the early look and the real scan, each with
// its own expected answer. Nothing is kept between the slots.
class TestFrames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checksum_data();
    void checksum();
    void fixedRequests();
    void calibrationFrame_data();
    void calibrationFrame();
    void replyHeader();
    void wholeReplyInTheArrivedBytes_data();
    void wholeReplyInTheArrivedBytes();
};

using Bytes = QByteArray;
// Taking int values lets a row list bytes above 0x7F without a narrowing error; each is cut to its
// low 8 bits.
static Bytes bytes(std::initializer_list<int> values)
{
    Bytes result;
    for (int v : values)
        result.append(static_cast<char>(v));
    return result;
}

void TestFrames::checksum_data()
{
    QTest::addColumn<Bytes>("frame");
    QTest::addColumn<int>("expected");
    // 0x02 + 0x80 + 0x03 is 0x85, and 0x100 - 0x85 gives 0x7B.
    QTest::newRow("handshake") << bytes({0x02, 0x80, 0x03}) << 0x7B;
    QTest::newRow("measurement") << bytes({0x02, 0x86, 0x03}) << 0x75;
    QTest::newRow("status") << bytes({0x02, 0x88, 0x03}) << 0x73;
    QTest::newRow("zeroing") << bytes({0x02, 0xA1, 0x03}) << 0x5A;
    QTest::newRow("all zero") << bytes({0, 0, 0, 0, 0, 0, 0, 0}) << 0x00;
    QTest::newRow("pressure 100.0") << bytes({0x02, 0xA4, 0x05, 0x03, 0xE8}) << 0x6A;
    // Eight times 255 is 2040, which leaves 248 modulo 256; 8 more makes it a multiple of 256.
    QTest::newRow("sum wraps twice") << bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) << 0x08;
}

void TestFrames::checksum()
{
    QFETCH(Bytes, frame);
    QFETCH(int, expected);
    // FrameChecksum takes eight bytes, so shorter rows are filled up with zeros, which add nothing
    // to the sum. A row must not be longer than eight.
    std::uint8_t b[8] = {};
    for (int i = 0; i < frame.size(); ++i)
        b[i] = static_cast<std::uint8_t>(frame[i]);
    const std::uint8_t sum = FrameChecksum(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    QCOMPARE(int(sum), expected);
    unsigned total = sum;
    for (std::uint8_t v : b)
        total += v;
    QCOMPARE(total % 256, 0u);
}

void TestFrames::fixedRequests()
{
    QCOMPARE(REQ_HANDSHAKE, (Request{0x02, 0x80, 0x03, 0x7B}));
    QCOMPARE(REQ_READ_MEASURE, (Request{0x02, 0x86, 0x03, 0x75}));
    QCOMPARE(REQ_READ_STATUS, (Request{0x02, 0x88, 0x03, 0x73}));
    QCOMPARE(REQ_O2_ZERO, (Request{0x02, 0xA1, 0x03, 0x5A}));
    // They go out with count 0, so none may hold a zero byte.
    for (const Request &r : {REQ_HANDSHAKE, REQ_READ_MEASURE, REQ_READ_STATUS, REQ_O2_ZERO})
        QVERIFY(std::find(r.begin(), r.end(), 0) == r.end());
}

void TestFrames::calibrationFrame_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("v");
    QTest::addColumn<Bytes>("expected");
    // 1000 is 0x03E8, high byte first. The five bytes add up to 406, or 150 modulo 256, and 256 -
    // 150 is 106, the 0x6A at the end.
    QTest::newRow("pressure high 100.0") << int(CMD_PRES_CAL_HIGH) << 1000 << bytes({0x02, 0xA4, 0x05, 0x03, 0xE8, 0x6A});
    QTest::newRow("v 0 is still six bytes") << int(CMD_O2_CAL_HIGH) << 0 << bytes({0x02, 0xA2, 0x05, 0x00, 0x00, 0x57});
    QTest::newRow("v 255") << int(CMD_FLOW_CAL_HIGH) << 255 << bytes({0x02, 0xA6, 0x05, 0x00, 0xFF, 0x54});
    QTest::newRow("v 256") << int(CMD_FLOW_CAL_LOW) << 256 << bytes({0x02, 0xA7, 0x05, 0x01, 0x00, 0x51});
    QTest::newRow("v 65535") << int(CMD_TEMP_CAL_LOW) << 65535 << bytes({0x02, 0xA8, 0x05, 0xFF, 0xFF, 0x53});
    QTest::newRow("v 65536 keeps low 16 bits") << int(CMD_TEMP_CAL_HIGH) << 65536 << bytes({0x02, 0xA9, 0x05, 0x00, 0x00, 0x50});
    QTest::newRow("pressure 101.3") << int(CMD_PRES_CAL_LOW) << 1013 << bytes({0x02, 0xA5, 0x05, 0x03, 0xF5, 0x5C});
    // hi = -1 / 256 = 0 and lo = -1 % 256 = -1, each as its low 8 bits.
    QTest::newRow("negative v") << int(CMD_O2_CAL_LOW) << -1 << bytes({0x02, 0xA3, 0x05, 0x00, 0xFF, 0x57});
    // -300 / 256 is -1, sent as 0xFF, and -300 % 256 is -44, sent as 0xD4.
    QTest::newRow("negative v, larger") << int(CMD_O2_CAL_LOW) << -300 << bytes({0x02, 0xA3, 0x05, 0xFF, 0xD4, 0x83});
}

void TestFrames::calibrationFrame()
{
    QFETCH(int, code);
    QFETCH(int, v);
    QFETCH(Bytes, expected);
    const CalibrationFrame frame = CalibrationFrameFor(static_cast<std::uint8_t>(code), v);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(frame.data()), int(frame.size())).toHex(' '), expected.toHex(' '));
}

void TestFrames::replyHeader()
{
    const std::uint8_t status[] = {0x06, 0x88, 0x07, 0, 0, 0, 0, 0x00};
    QVERIFY(IsReplyHeader(status, CMD_READ_STATUS, STATUS_REPLY_LENGTH));
    // A wrong checksum is no reason to refuse a reply.
    QVERIFY(IsReplyHeader(status, CMD_READ_STATUS, STATUS_REPLY_LENGTH));
    QVERIFY(!IsReplyHeader(status, CMD_READ_MEASURE, MEASURE_REPLY_LENGTH));
    const std::uint8_t wrongLead[] = {0x02, 0x88, 0x07};
    QVERIFY(!IsReplyHeader(wrongLead, CMD_READ_STATUS, STATUS_REPLY_LENGTH));
    const std::uint8_t wrongLength[] = {0x06, 0x88, 0x0D};
    QVERIFY(!IsReplyHeader(wrongLength, CMD_READ_STATUS, STATUS_REPLY_LENGTH));
}

void TestFrames::wholeReplyInTheArrivedBytes_data()
{
    QTest::addColumn<QByteArray>("arrived");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("scanned"); // the scan itself, at its deadline
    const QByteArray reply = QByteArray::fromHex("0688070000000000");
    const QByteArray junk(STATUS_REPLY_SIZE, '\x55');
    QTest::newRow("whole") << reply << true << true;
    // The one row where the two answers differ: the early look wants the reply whole, while the
    // scan takes what has come by its deadline if the header fits.
    QTest::newRow("short by a byte") << reply.left(STATUS_REPLY_SIZE - 1) << false << true;
    QTest::newRow("after junk, whole") << junk + junk + reply << true << true;
    // The scan reads whole sizes: a header off their grid is never seen.
    QTest::newRow("off the grid") << QByteArray(1, '\x55') + reply + junk << false << false;
    QTest::newRow("measurement header") << QByteArray::fromHex("06860d0000000000") << false << false;
    // The reply lies in the last read the scan makes; one more block of junk, as in the next row,
    // puts it out of reach.
    QTest::newRow("in the last read") << junk.repeated(REPLY_SCAN_READS - 1) + reply << true << true;
    QTest::newRow("past the last read") << junk.repeated(REPLY_SCAN_READS) + reply << false << false;
}

// The prompt cycle's early look at what has arrived finds the reply just
// where the scan itself will, once the read that holds it is whole.
void TestFrames::wholeReplyInTheArrivedBytes()
{
    QFETCH(QByteArray, arrived);
    QFETCH(bool, found);
    QFETCH(bool, scanned);
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(arrived.constData());
    QCOMPARE(ScanFindsWholeReply(bytes, static_cast<std::size_t>(arrived.size()), STATUS_REPLY_SHAPE, REPLY_SCAN_READS), found);
    QByteArray queue = arrived;
    // Stands in for the port: it hands over at most what is queued, leaves the rest of the buffer
    // as it was, and removes what it gave, so that the next read goes on behind it.
    const auto read = [&queue](std::uint8_t *buffer, int count) {
        const qsizetype taken = std::min<qsizetype>(count, queue.size());
        std::copy_n(queue.constData(), taken, buffer);
        queue.remove(0, taken);
    };
    std::uint8_t scratch[SCRATCH_BUFFER_SIZE] = {};
    QCOMPARE(ScanForReply(read, scratch, STATUS_REPLY_SHAPE, REPLY_SCAN_READS), scanned);
}

QTEST_APPLESS_MAIN(TestFrames)
#include "tst_frames.moc"
