// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/DeviceIdentity.h"
#include "session/MyCom.h"
#include "session/PortMap.h"
#include "session/PortWatcher.h"
#include "support/PtyPair.h"

#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include <cstring>

#include <termios.h>
#include <unistd.h>

namespace {
// What the port signalled of its failures.
struct Failures
{
    // The lambda holds a pointer to this object while the connection lives as long as com, so a
    // Failures must not be copied or moved, and com must not emit failed once it is gone.
    explicit Failures(MyCom &com)
    {
        // With com as context in the same thread the lambda runs inside the emit, so the list is
        // already filled when OpenCom returns and can be checked on the next line.
        QObject::connect(&com, &MyCom::failed, &com, [this](const PortFailure &failure) { list << failure; });
    }
    // In the order signalled; the tests check its size too, so a failure told twice is caught.
    QList<PortFailure> list;
};
} // namespace

// Drives MyCom against pseudo-terminals: the slave path is entered in PortMap under a COM name,
// OpenCom gets the index, and the test plays the instrument on the master side. Slots ending in
// _data fill the rows that the slot of the same name fetches. The last tests check which device
// may be taken back after a loss, first through PortWatcher and then on DeviceIdentity alone.
class TestMyCom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every test function and every data row. The port map is shared by
    // the whole process, so a device left under COM2 would otherwise reach the next test.
    void cleanup() { PortMap::clear(); }
    void portNames_data();
    void portNames();
    void openFailureNamesThePort_data();
    void openFailureNamesThePort();
    void opensRaw8N1();
    void secondOpenIsRefused();
    void notASerialLine();
    void readTakesOnlyWhatArrived();
    void writeCountZeroStopsAtZeroByte();
    void unreadInputKeepsTheNewestBytes();
    void flowControlKeptFromTheDriver_data();
    void flowControlKeptFromTheDriver();
    void closedObjectIsSilent();
    void lostDeviceIsTakenBackOnlyIfTheSame_data();
    void lostDeviceIsTakenBackOnlyIfTheSame();
    void sameDeviceRule_data();
    void sameDeviceRule();
    void identityFromSysfs();
};

// Counts this process's open descriptors. The listing may count the descriptor it uses itself, so
// only the difference between two calls means anything. QDir::System is needed because descriptors
// of pipes and sockets show up as links leading nowhere, which would be left out without it.
static int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

// Names count from one while indexes count from zero: 7 gives COM8. The rows past the range, 12
// and -1, fall to COM10 just as 9 does.
void TestMyCom::portNames_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "COM1";
    QTest::newRow("1") << 1 << "COM2";
    QTest::newRow("7") << 7 << "COM8";
    QTest::newRow("8") << 8 << "COM9";
    QTest::newRow("9") << 9 << "COM10";
    QTest::newRow("12") << 12 << "COM10";
    QTest::newRow("-1") << -1 << "COM10";
}

void TestMyCom::portNames()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QCOMPARE(PortMap::portName(index), name);
}

void TestMyCom::openFailureNamesThePort_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::newRow("COM2") << 1 << QStringLiteral("COM2");
    QTest::newRow("index 12 opens COM10") << 12 << QStringLiteral("COM10");
}

// The failure must carry the index as it was passed but the name it resolved to: index 12 is
// reported as 12 together with COM10.
void TestMyCom::openFailureNamesThePort()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    const QString device = QStringLiteral("/nonexistent/qelvo-test-port");
    // Entered under the resolved name, since that is where OpenCom has to find it; for index 12
    // the device sits under COM10.
    PortMap::setDevice(PortMap::portName(index), device);
    MyCom com;
    Failures failures(com);
    // OpenCom returns 0 when the device cannot be opened, -1 when it opens but its line state
    // cannot be read, and a positive value on success.
    QCOMPARE(com.OpenCom(index, 9600), std::intptr_t(0));
    QVERIFY(!com.isOpen());
    QCOMPARE(failures.list.size(), 1);
    const PortFailure &failure = failures.list.first();
    QCOMPARE(failure.kind, PortFailure::Kind::CannotOpen);
    QCOMPARE(failure.index, index); // the box counts from it
    QCOMPARE(failure.name, name);
    QCOMPARE(failure.device, device);
    QVERIFY(!failure.reason.isEmpty());
}

// Checks the line settings twice, in QSerialPort and in the driver, and then sends all 256 byte
// values through in each direction.
void TestMyCom::opensRaw8N1()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
    MyCom com;
    Failures failures(com);
    QVERIFY(com.OpenCom(1, 9600) > 0);
    QVERIFY(failures.list.isEmpty());
    QCOMPARE(com.handle()->baudRate(), 9600);
    QCOMPARE(com.handle()->dataBits(), QSerialPort::Data8);
    QCOMPARE(com.handle()->parity(), QSerialPort::NoParity);
    QCOMPARE(com.handle()->stopBits(), QSerialPort::OneStop);

    // Read from the descriptor itself, because the getters above report only what QSerialPort
    // believes it has set.
    termios tio{};
    QCOMPARE(::tcgetattr(com.handle()->handle(), &tio), 0);
    // Any of these would spoil binary traffic: ICANON holds input back until a line ends, ECHO
    // sends it back to the instrument, and ISIG takes bytes such as 0x03 as signals.
    QCOMPARE(tio.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), tcflag_t(0));
    // ICRNL would turn 0x0D into 0x0A, ISTRIP would cut the top bit, and IXON would swallow 0x11
    // and 0x13.
    QCOMPARE(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON), tcflag_t(0));
    QCOMPARE(tio.c_oflag & OPOST, tcflag_t(0));
    QCOMPARE(::cfgetospeed(&tio), speed_t(B9600));

    // Every byte value crosses unchanged in both directions.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // The count has to be given: the data begins with a zero byte, and with a count of 0 the write
    // would stop there.
    com.WriteCom(reinterpret_cast<const std::uint8_t *>(all.constData()), int(all.size()));
    QCOMPARE(pty.read(2000, int(all.size())), all);
    QByteArray received;
    qsizetype written = 0;
    // Four rounds of 64 bytes make up the 256; the limit of 200 keeps a failing read from looping
    // forever.
    for (int tries = 0; tries < 200 && received.size() < all.size(); ++tries) {
        // A piece at a time, each once the last is read: only the newest
        // bytes wait to be read.
        if (received.size() == written) {
            pty.write(all.mid(written, 64));
            written += 64;
        }
        std::uint8_t buffer[64];
        // Filled with a value that breaks the counting pattern, so bytes the read left alone are
        // not counted. Only byte 238 is itself 0xEE, and the wait below makes sure that its whole
        // piece has arrived before the read.
        std::memset(buffer, 0xEE, sizeof buffer);
        // Runs the event loop until everything written and not yet read is waiting in the object,
        // so each read finds a full piece.
        QTRY_COMPARE(com.backlog(), written - received.size());
        com.ReadCom(buffer, sizeof buffer);
        int n = 0;
        // The read tells nothing of its count; the pattern shows it.
        while (n < int(sizeof buffer) && received.size() + n < all.size()
               && buffer[n] == std::uint8_t(received.size() + n))
            ++n;
        received.append(reinterpret_cast<const char *>(buffer), n);
    }
    QCOMPARE(received, all);
}

// A port held by one MyCom cannot be opened by another, even within the same process, and the
// refusal is reported as CannotOpen.
void TestMyCom::secondOpenIsRefused()
{
    PtyPair pty;
    PortMap::setDevice(QStringLiteral("COM3"), pty.slavePath());
    MyCom first;
    QVERIFY(first.OpenCom(2, 9600) > 0);
    MyCom second;
    Failures failures(second);
    QCOMPARE(second.OpenCom(2, 9600), std::intptr_t(0));
    QVERIFY(!second.isOpen());
    QCOMPARE(failures.list.size(), 1);
    QCOMPARE(failures.list.first().kind, PortFailure::Kind::CannotOpen);
    QCOMPARE(failures.list.first().index, 2);
    // Once the first lets go, the port can be had again.
    first.CloseCom();
    // The refused object is used again here: a failed open must leave it fit for another try.
    QVERIFY(second.OpenCom(2, 9600) > 0);
}

// /dev/null can be opened but has no line settings to read, which leads to the -1 result and
// StateUnreadable instead of CannotOpen.
void TestMyCom::notASerialLine()
{
    PortMap::setDevice(QStringLiteral("COM2"), QStringLiteral("/dev/null"));
    // Taken before the MyCom exists, so a descriptor kept after the failed open shows up as a
    // higher count.
    const int before = openDescriptors();
    MyCom com;
    Failures failures(com);
    QCOMPARE(com.OpenCom(1, 9600), std::intptr_t(-1));
    QVERIFY(!com.isOpen());
    QCOMPARE(openDescriptors(), before);
    QCOMPARE(failures.list.size(), 1);
    QCOMPARE(failures.list.first().kind, PortFailure::Kind::StateUnreadable);
    // Closing after a failed open must change nothing, neither leaving a descriptor open nor
    // closing one that belongs to something else.
    com.CloseCom();
    QCOMPARE(openDescriptors(), before);
}

// ReadCom does not wait for the count asked for and does not clear the rest of the buffer. Callers
// have to prepare the buffer themselves, as bytes beyond what arrived keep their old values.
void TestMyCom::readTakesOnlyWhatArrived()
{
    PtyPair pty;
    PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
    MyCom com;
    QVERIFY(com.OpenCom(1, 9600) > 0);

    std::uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    com.ReadCom(buffer, 8);
    const std::uint8_t untouched[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer), 8), QByteArray(reinterpret_cast<const char *>(untouched), 8));

    // Two bytes for a read of eight: they replace the 1 and 2 at the front, while 3 to 8 stay. The
    // explicit length keeps the literal's closing zero out.
    pty.write(QByteArray("\x06\x88", 2));
    QTRY_COMPARE(com.backlog(), qsizetype(2));
    com.ReadCom(buffer, 8);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer), 8), QByteArray("\x06\x88\x03\x04\x05\x06\x07\x08", 8));
}

// A count of 0 means text ended by a zero byte, which is not sent itself. Any other count is taken
// literally, zeros included.
void TestMyCom::writeCountZeroStopsAtZeroByte()
{
    PtyPair pty;
    PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
    MyCom com;
    QVERIFY(com.OpenCom(1, 9600) > 0);
    // The zero in second place ends the write at once: of the four bytes only 0x02 goes out.
    const std::uint8_t secondIsZero[] = {0x02, 0x00, 0x03, 0x7B};
    com.WriteCom(secondIsZero, 0);
    QCOMPARE(pty.read(300), QByteArray("\x02", 1));
    // The closing zero is the end mark, so four of the five bytes are sent.
    const std::uint8_t request[] = {0x02, 0x88, 0x03, 0x73, 0x00};
    com.WriteCom(request, 0);
    QCOMPARE(pty.read(300), QByteArray("\x02\x88\x03\x73", 4));
    // A frame with a zero byte inside goes out whole when its count is given.
    const std::uint8_t frame[] = {0x02, 0xA2, 0x05, 0x00, 0x00, 0x57};
    com.WriteCom(frame, 6);
    QCOMPARE(pty.read(300, 6), QByteArray("\x02\xA2\x05\x00\x00\x57", 6));
}

// Everything the driver holds is taken in, the newest bytes kept; the
// trace sees every byte once, those dropped too, and clearing drops the
// rest, so only what arrives afterwards is read.
void TestMyCom::unreadInputKeepsTheNewestBytes()
{
    PtyPair pty;
    PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
    MyCom com;
    QVERIFY(com.OpenCom(1, 9600) > 0);
    QByteArray traced;
    // The signal also has a flag for the direction; only received bytes are gathered, for
    // comparison with what was sent.
    QObject::connect(&com, &MyCom::bytesPassed, &com, [&traced](bool received, const QByteArray &bytes) {
        if (received)
            traced += bytes;
    });
    QByteArray sent;
    // Repeating after 251 rather than 256 keeps the pattern out of step with blocks of a power of
    // two: byte 256 has the value 5, not 0, so a block lost or taken twice would show.
    for (int i = 0; i < 1000; ++i)
        sent.append(char(i % 251));
    pty.write(sent);
    // All 1000 bytes are asked for, but no more than BACKLOG_SIZE can come back, and the match is
    // reached only when the last byte is in. Peeking takes nothing away, as the read below shows.
    QTRY_COMPARE(com.PeekCom(sent.size()), sent.right(MyCom::BACKLOG_SIZE));

    std::uint8_t buffer[4] = {};
    // Reading starts at the oldest byte still kept, not at the newest.
    com.ReadCom(buffer, 4);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer), 4), sent.right(MyCom::BACKLOG_SIZE).first(4));
    com.ClearInput();
    QCOMPARE(com.backlog(), qsizetype(0));
    // Reading, peeking and clearing must not trace a byte again, so the trace equals the 1000
    // bytes sent.
    QCOMPARE(traced, sent);

    // More than the driver holds, faster than any line: what it could not
    // take is lost there, and one read takes in all the rest.
    for (int i = 0; i < 16 * MyCom::READ_CHUNK_SIZE; ++i) {
        if (::write(pty.masterFd(), "\x55", 1) != 1)
            break;
    }
    com.ReadCom(buffer, 4);
    // The one read filled the backlog to its limit and then handed out 4 bytes from it.
    QCOMPARE(com.backlog(), MyCom::BACKLOG_SIZE - 4);
    QCOMPARE(com.handle()->bytesAvailable(), qint64(0));

    com.ClearInput();
    pty.write(QByteArray("\x06\x88", 2));
    QTRY_COMPARE(com.PeekCom(4), QByteArray("\x06\x88", 2));
    // Cleared so that the two bytes not delivered read as zero in the comparison below.
    std::memset(buffer, 0, sizeof buffer);
    com.ReadCom(buffer, 4);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer), 4), QByteArray("\x06\x88\x00\x00", 4));
}

// Each row is a state the driver is put in before the open. The last adds IXON and IXANY, which an
// open has to switch off while it keeps the rest.
void TestMyCom::flowControlKeptFromTheDriver_data()
{
    QTest::addColumn<unsigned>("cflag");
    QTest::addColumn<unsigned>("iflag");
    QTest::newRow("none") << 0u << 0u;
    QTest::newRow("RTS/CTS and XOFF") << unsigned(CRTSCTS) << unsigned(IXOFF);
    QTest::newRow("RTS/CTS, XOFF, XON, any restarts") << unsigned(CRTSCTS) << unsigned(IXOFF | IXON | IXANY);
}

// Whatever flow control the driver has before an open, the first one, the
// one after a port change and the one after the device came back each keep
// RTS/CTS and XOFF, with XON and its restart by any byte off; the bytes
// 0x11 and 0x13 cross both ways. On a pty the flags act on nothing: this
// shows that they are kept.
void TestMyCom::flowControlKeptFromTheDriver()
{
    QFETCH(unsigned, cflag);
    QFETCH(unsigned, iflag);
    PtyPair pty;
    QTemporaryDir directory;
    const QString link = directory.filePath(QStringLiteral("ttyQELVO"));
    QVERIFY(QFile::link(pty.slavePath(), link)); // a link is taken back
    PortMap::setDevice(QStringLiteral("COM2"), link);
    // On Linux the settings of a pty are reached through its master too, so the driver can be
    // changed while no one has the slave open. Only the flow control bits are replaced; all others
    // stay as they are.
    const auto setDriver = [&pty](tcflag_t c, tcflag_t i) {
        termios tio{};
        QCOMPARE(::tcgetattr(pty.masterFd(), &tio), 0);
        tio.c_cflag = (tio.c_cflag & ~tcflag_t(CRTSCTS)) | c;
        tio.c_iflag = (tio.c_iflag & ~tcflag_t(IXOFF | IXON | IXANY)) | i;
        QCOMPARE(::tcsetattr(pty.masterFd(), TCSANOW, &tio), 0);
    };
    MyCom com;
    Failures failures(com);
    // Checks the flags and then the traffic after an open; the text tells which open failed. The
    // test macros return only from the lambda, so the test itself goes on after a failure here.
    const auto expectKept = [&](const char *when, tcflag_t c, tcflag_t i) {
        termios tio{};
        QVERIFY2(::tcgetattr(com.handle()->handle(), &tio) == 0, when);
        QVERIFY2((tio.c_cflag & CRTSCTS) == (c & CRTSCTS), when);
        QVERIFY2((tio.c_iflag & IXOFF) == (i & IXOFF), when);
        QVERIFY2((tio.c_iflag & (IXON | IXANY)) == 0, when);
        // These bytes are XOFF and XON. With IXON on, the driver would act on them instead of
        // handing them over.
        const std::uint8_t controls[] = {0x13, 0x11, 0x13};
        com.WriteCom(controls, 3);
        QCOMPARE(pty.read(300, 3), QByteArray("\x13\x11\x13"));
        pty.write(QByteArray("\x13\x11", 2));
        QTRY_COMPARE(com.PeekCom(2), QByteArray("\x13\x11"));
        // Peeking left the two bytes in place; they would be in the way of the next round.
        com.ClearInput();
    };

    setDriver(cflag, iflag);
    QVERIFY(com.OpenCom(1, 9600) > 0);
    expectKept("open", cflag, iflag);

    // Each open takes what the driver has then, not what it had before.
    const tcflag_t otherC = ~cflag & CRTSCTS;
    const tcflag_t otherI = (iflag & (IXON | IXANY)) | (~iflag & IXOFF);
    com.CloseCom();
    setDriver(otherC, otherI);
    QVERIFY(com.OpenCom(1, 9600) > 0);
    expectKept("port changed", otherC, otherI);

    // Puts the object into the lost state while the pty lives on, so that ReopenCom can be tested
    // without a watcher. Neither the loss nor the return may be signalled as failed.
    com.LoseCom(QStringLiteral("pulled"));
    setDriver(cflag, iflag);
    QVERIFY(com.ReopenCom(9600));
    expectKept("taken back", cflag, iflag);
    QVERIFY(failures.list.isEmpty());
}

// Reading and writing without an open port both return 1, leave the buffer alone and signal
// nothing, and closing may be repeated.
void TestMyCom::closedObjectIsSilent()
{
    MyCom com;
    Failures failures(com);
    std::uint8_t buffer[4] = {9, 9, 9, 9};
    QCOMPARE(com.ReadCom(buffer, 4), 1);
    QCOMPARE(buffer[0], std::uint8_t(9));
    const std::uint8_t request[] = {0x02, 0x80, 0x03, 0x7B, 0};
    QCOMPARE(com.WriteCom(request, 0), 1);
    com.CloseCom();
    com.CloseCom();
    QVERIFY(failures.list.isEmpty());
}

void TestMyCom::lostDeviceIsTakenBackOnlyIfTheSame_data()
{
    QTest::addColumn<bool>("viaLink");
    QTest::newRow("pty closed, its number given to the next one") << false;
    QTest::newRow("link pointed at a new pty") << true;
}

// The device goes and a new pseudo-terminal takes its number at once, as
// another program's would. At its plain path it is not the instrument and
// is left alone, said once; a link names the device, whatever it leads to.
void TestMyCom::lostDeviceIsTakenBackOnlyIfTheSame()
{
    QFETCH(bool, viaLink);
    QTemporaryDir directory;
    const QString link = directory.filePath(QStringLiteral("ttyQELVO"));
    // Held by pointer so that the pair can be destroyed in the middle of the test, which is what
    // unplugging looks like to the port.
    auto first = std::make_unique<PtyPair>();
    const QString number = first->slavePath();
    if (viaLink)
        QVERIFY(QFile::link(number, link));
    PortMap::setDevice(QStringLiteral("COM2"), viaLink ? link : number);
    MyCom com;
    PortWatcher watcher(com, 9600);
    QSignalSpy back(&watcher, &PortWatcher::back);
    QSignalSpy refused(&watcher, &PortWatcher::refused);
    QVERIFY(com.OpenCom(1, 9600) > 0);

    // Closing the pair hangs up the slave; the wait below runs the event loop until the loss has
    // been noticed.
    first.reset();
    QTRY_VERIFY_WITH_TIMEOUT(com.isLost(), 3000);
    PtyPair next;
    // Linux gives out the lowest free terminal number, so the new pair normally gets the one just
    // released. If something else was quicker, the case cannot be set up and the row is skipped.
    if (next.slavePath() != number)
        QSKIP("another program took the terminal number first");
    if (viaLink) {
        // QFile::link does not replace an existing name, so the old link has to go first.
        QFile::remove(link);
        QVERIFY(QFile::link(next.slavePath(), link));
    }
    // Waits for either answer, so that a wrong one fails in the counts below rather than as a
    // timeout.
    QTRY_VERIFY_WITH_TIMEOUT(back.count() + refused.count() > 0, 3000);
    // Nothing more at the watcher's next look.
    QSignalSpy looked(watcher.findChild<QTimer *>(), &QTimer::timeout);
    QVERIFY(looked.wait(3 * PortWatcher::CHECK_INTERVAL_MS));
    QCOMPARE(back.count(), viaLink ? 1 : 0);
    QCOMPARE(refused.count(), viaLink ? 0 : 1);
    QCOMPARE(com.isOpen(), viaLink);

    const std::uint8_t handshake[] = {0x02, 0x80, 0x03, 0x7B};
    com.WriteCom(handshake, 4);
    // The bytes must reach the new terminal only through the link. At the plain path the port
    // stays closed, so nothing may be written to a terminal that now belongs to someone else.
    QCOMPARE(next.read(300, 4), viaLink ? QByteArray(reinterpret_cast<const char *>(handshake), 4) : QByteArray());
    if (!viaLink)
        QVERIFY(refused.constFirst().constFirst().toString().contains(QLatin1String("pseudo-terminal")));
}

// Each row gives the identity at the first open, the one found now, and a part of the expected
// reason. With a serial number the USB socket does not matter; without one the socket has to be
// the same.
void TestMyCom::sameDeviceRule_data()
{
    using Kind = DeviceIdentity::Kind;
    const DeviceIdentity adapter{Kind::Usb, QStringLiteral("0403"), QStringLiteral("6001"), QStringLiteral("A10K1"),
                                 QStringLiteral("1-1.2")};
    // Takes the identity by value and returns the changed copy, so adapter stays as it is for the
    // other rows. The field is chosen by a pointer to member.
    const auto with = [](DeviceIdentity identity, auto member, const QString &value) {
        identity.*member = value;
        return identity;
    };
    const DeviceIdentity noSerial = with(adapter, &DeviceIdentity::serial, QString());
    const auto only = [](Kind kind) {
        DeviceIdentity identity;
        identity.kind = kind;
        return identity;
    };
    // A USB adapter whose details are all empty, as when sysfs tells nothing of it.
    const DeviceIdentity unknownUsb = only(Kind::Usb);

    QTest::addColumn<DeviceIdentity>("first");
    QTest::addColumn<DeviceIdentity>("now");
    QTest::addColumn<QString>("refusal"); // a part of the reason; empty when taken
    QTest::newRow("link, anything behind it") << only(Kind::Link) << only(Kind::PseudoTerminal)
                                              << QString();
    QTest::newRow("fixed line") << only(Kind::Fixed) << only(Kind::Fixed) << QString();
    QTest::newRow("pseudo-terminal") << only(Kind::PseudoTerminal) << only(Kind::PseudoTerminal)
                                     << QStringLiteral("pseudo-terminal");
    QTest::newRow("same adapter, other socket")
        << adapter << with(adapter, &DeviceIdentity::usbPort, QStringLiteral("1-3")) << QString();
    QTest::newRow("other serial number") << adapter << with(adapter, &DeviceIdentity::serial, QStringLiteral("B77Q2"))
                                         << QStringLiteral("another adapter");
    QTest::newRow("other vendor") << adapter << with(adapter, &DeviceIdentity::vendor, QStringLiteral("1a86"))
                                  << QStringLiteral("another adapter");
    QTest::newRow("other product") << adapter << with(adapter, &DeviceIdentity::product, QStringLiteral("6015"))
                                   << QStringLiteral("another adapter");
    // A serial number that has vanished counts as a difference; it does not fall back to comparing
    // sockets, although the socket here is the same.
    QTest::newRow("serial gone") << adapter << noSerial << QStringLiteral("another adapter");
    QTest::newRow("no serial, same socket") << noSerial << noSerial << QString();
    QTest::newRow("no serial, other socket")
        << noSerial << with(noSerial, &DeviceIdentity::usbPort, QStringLiteral("1-3"))
        << QStringLiteral("another USB socket");
    // Nothing was known to compare with, so even a fully read adapter is refused. The reason has
    // to speak of the first open, unlike in the next two rows, where the present identity is what
    // is lacking.
    QTest::newRow("unread at the first open") << unknownUsb << adapter << QStringLiteral("when it was opened");
    QTest::newRow("unreadable now") << adapter << unknownUsb << QStringLiteral("cannot be read");
    QTest::newRow("a pty where the adapter was") << adapter << only(Kind::PseudoTerminal)
                                                 << QStringLiteral("cannot be read");
}

// An empty reason means that the device may be taken back. For a refusal only a part of the text
// is compared, so the wording around it can change; the whole reason is printed when the check
// fails.
void TestMyCom::sameDeviceRule()
{
    QFETCH(DeviceIdentity, first);
    QFETCH(DeviceIdentity, now);
    QFETCH(QString, refusal);
    const QString reason = DeviceIdentity::refusal(first, now);
    if (refusal.isEmpty())
        QCOMPARE(reason, QString());
    else
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
}

// A sysfs of our own: a ttyUSB below its USB interface, a ttyACM whose
// device is the interface, a UART on no bus of that kind.
void TestMyCom::identityFromSysfs()
{
    QTemporaryDir sys;
    const QString usbDevice = QStringLiteral("devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.2");
    // Makes the missing directories first. The file is closed when the lambda ends, so its text is
    // on disk before anything reads it.
    const auto write = [&sys](const QString &path, const QByteArray &text) {
        QVERIFY(QDir(sys.path()).mkpath(QFileInfo(sys.filePath(path)).path()));
        QFile file(sys.filePath(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // Builds what sysfs has for a terminal: a directory under class/tty with a link named device
    // that leads into the device tree.
    const auto device = [&sys](const QString &tty, const QString &target) {
        QVERIFY(QDir(sys.path()).mkpath(QStringLiteral("class/tty/") + tty));
        QVERIFY(QDir(sys.path()).mkpath(target));
        QVERIFY(QFile::link(sys.filePath(target), sys.filePath(QStringLiteral("class/tty/%1/device").arg(tty))));
    };
    // The attributes end in a newline as in the real sysfs, while the values expected below have
    // none, so it must be stripped.
    write(usbDevice + QStringLiteral("/idVendor"), "0403\n");
    write(usbDevice + QStringLiteral("/idProduct"), "6001\n");
    write(usbDevice + QStringLiteral("/serial"), "A10K1\n");
    // The attributes lie two levels above this target but only one above that of ttyACM0, so the
    // lookup cannot rely on a fixed depth.
    device(QStringLiteral("ttyUSB0"), usbDevice + QStringLiteral("/1-1.2:1.0/ttyUSB0"));
    device(QStringLiteral("ttyACM0"), usbDevice + QStringLiteral("/1-1.2:1.1"));
    device(QStringLiteral("ttyS0"), QStringLiteral("devices/pnp0/00:00/00:00:0/00:00:0.0"));

    for (const QString &name : {QStringLiteral("ttyUSB0"), QStringLiteral("ttyACM0")}) {
        // The root of the made-up sysfs is passed in, so the result does not depend on the
        // adapters plugged into the machine running the test.
        const DeviceIdentity usb = DeviceIdentity::of(QStringLiteral("/dev/") + name, sys.path());
        QCOMPARE(usb.kind, DeviceIdentity::Kind::Usb);
        QCOMPARE(usb.vendor, QStringLiteral("0403"));
        QCOMPARE(usb.product, QStringLiteral("6001"));
        QCOMPARE(usb.serial, QStringLiteral("A10K1"));
        QCOMPARE(usb.usbPort, QStringLiteral("1-1.2"));
    }
    // No USB attributes lie above this target, and the name is not that of an adapter, so the line
    // counts as fixed.
    QCOMPARE(DeviceIdentity::of(QStringLiteral("/dev/ttyS0"), sys.path()).kind, DeviceIdentity::Kind::Fixed);
    // An adapter by its name, even where sysfs tells nothing of it.
    const DeviceIdentity unknown = DeviceIdentity::of(QStringLiteral("/dev/ttyUSB7"), sys.path());
    QCOMPARE(unknown.kind, DeviceIdentity::Kind::Usb);
    QVERIFY(unknown.vendor.isEmpty());

    PtyPair pty;
    QCOMPARE(DeviceIdentity::of(pty.slavePath(), sys.path()).kind, DeviceIdentity::Kind::PseudoTerminal);
    const QString link = sys.filePath(QStringLiteral("by-id-link"));
    QVERIFY(QFile::link(pty.slavePath(), link));
    // The path itself decides before what it leads to: the same pty is a PseudoTerminal by its own
    // path and a Link through this one.
    QCOMPARE(DeviceIdentity::of(link, sys.path()).kind, DeviceIdentity::Kind::Link);
}

// Supplies a main with a QCoreApplication, which gives the waits above an event loop without
// needing a display. The moc file has to be included after it because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMyCom)
#include "tst_mycom.moc"
