// SPDX-License-Identifier: GPL-3.0-or-later

#include "sim/FrameParser.h"

#include <QTest>

using Pieces = QList<QByteArray>;

// Feeds FrameParser bytes cut up the way serial reads may deliver them and checks which frames
// come out. The table pairs the pieces fed with the frames expected, and one parser takes the
// pieces of a row in order, so a frame may span several feed() calls. A separate case watches
// pending() while a frame is incomplete.
class TestFrameParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frames_data();
    void frames();
    void incompleteFrameWaitsForTheRest();
};

static QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// The explicit length of 1 keeps zero bytes, which a C string would lose.
static Pieces Bytewise(const QByteArray &bytes)
{
    Pieces pieces;
    for (const char byte : bytes)
        pieces.append(QByteArray(1, byte));
    return pieces;
}

void TestFrameParser::frames_data()
{
    QTest::addColumn<Pieces>("pieces");
    QTest::addColumn<Pieces>("frames");

    const QByteArray status = Hex("02880373");
    // In the good frames here the third byte counts the bytes before the checksum, and all bytes
    // add up to a multiple of 256. This one has 5 bytes, then 6a, with a sum of 0x200; its value
    // 03 e8 is 1000.
    const QByteArray pressureHigh = Hex("02a40503e86a");
    QTest::newRow("whole request") << Pieces{status} << Pieces{status};
    QTest::newRow("one byte at a time") << Bytewise(status) << Pieces{status};
    QTest::newRow("calibration frame split after its head") << Pieces{Hex("02a405"), Hex("03e86a")}
                                                           << Pieces{pressureHigh};
    QTest::newRow("two frames in one read") << Pieces{Hex("0280037b") + pressureHigh}
                                            << Pieces{Hex("0280037b"), pressureHigh};
    QTest::newRow("junk before, split across reads") << Pieces{Hex("ff0002"), Hex("88"), Hex("0373")}
                                                     << Pieces{status};
    // The last byte is one too high, so the sum is 0x101 instead of 0x100.
    QTest::newRow("wrong checksum dropped, next frame kept") << Pieces{Hex("02880374") + status}
                                                             << Pieces{status};
    // Read from the second 02, the bytes 02 fc 02 have length 2 and even add up to 0x100. Taking
    // them as a frame would eat the head of the status request.
    QTest::newRow("length below a frame's") << Pieces{Hex("0202fc") + status} << Pieces{status};
    // A stray 02 whose length byte promises a long frame must not swallow
    // the real frame behind it.
    QTest::newRow("stray head with a long length") << Pieces{Hex("0220"), Hex("0280037b")} << Pieces{Hex("0280037b")};
    QTest::newRow("zero byte inside a calibration frame") << Bytewise(Hex("02a605010052"))
                                                          << Pieces{Hex("02a605010052")};
    // 06 opens the instrument's replies, not a request, so it starts no frame here.
    QTest::newRow("nothing but junk") << Pieces{Hex("06880700"), Hex("ffffff")} << Pieces{};
}

void TestFrameParser::frames()
{
    QFETCH(Pieces, pieces);
    QFETCH(Pieces, frames);
    FrameParser parser;
    Pieces found;
    for (const QByteArray &piece : pieces) {
        for (const FrameParser::Chunk &chunk : parser.feed(piece)) {
            // Chunks that are not frames are passed over, so the table does not fix how junk is
            // reported.
            if (chunk.isFrame)
                found.append(chunk.bytes);
        }
    }
    QCOMPARE(found, frames);
}

void TestFrameParser::incompleteFrameWaitsForTheRest()
{
    FrameParser parser;
    // Four of six bytes have come: they are held back, not handed out as junk, and pending()
    // counts them.
    QVERIFY(parser.feed(Hex("02a40503")).isEmpty());
    QCOMPARE(parser.pending(), 4);
    const QList<FrameParser::Chunk> chunks = parser.feed(Hex("e86a"));
    QCOMPARE(chunks.size(), 1);
    QVERIFY(chunks[0].isFrame);
    QCOMPARE(parser.pending(), 0);
}

QTEST_GUILESS_MAIN(TestFrameParser)
#include "tst_frameparser.moc"
