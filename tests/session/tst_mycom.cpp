// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/MyCom.h"
#include "session/PortMap.h"
#include "support/PtyPair.h"

#include <QDir>
#include <QSerialPort>
#include <QTest>

#include <cstring>

#include <termios.h>
#include <unistd.h>

namespace {
// What the port signalled of its failures.
struct Failures
{
    explicit Failures(MyCom &com)
    {
        QObject::connect(&com, &MyCom::failed, &com, [this](const PortFailure &failure) { list << failure; });
    }
    QList<PortFailure> list;
};
} // namespace

class TestMyCom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
    void unreadInputIsBoundedAndCleared();
    void closedObjectIsSilent();
};

static int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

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

void TestMyCom::openFailureNamesThePort()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    const QString device = QStringLiteral("/nonexistent/qelvo-test-port");
    PortMap::setDevice(PortMap::portName(index), device);
    MyCom com;
    Failures failures(com);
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

    termios tio{};
    QCOMPARE(::tcgetattr(com.handle()->handle(), &tio), 0);
    QCOMPARE(tio.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), tcflag_t(0));
    QCOMPARE(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON), tcflag_t(0));
    QCOMPARE(tio.c_oflag & OPOST, tcflag_t(0));
    QCOMPARE(::cfgetospeed(&tio), speed_t(B9600));

    // Every byte value crosses unchanged in both directions.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    com.WriteCom(reinterpret_cast<const std::uint8_t *>(all.constData()), int(all.size()));
    QCOMPARE(pty.read(2000, int(all.size())), all);
    pty.write(all);
    QByteArray received;
    for (int tries = 0; tries < 200 && received.size() < all.size(); ++tries) {
        std::uint8_t buffer[64];
        std::memset(buffer, 0xEE, sizeof buffer);
        QTest::qWait(5);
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
    QVERIFY(second.OpenCom(2, 9600) > 0);
}

void TestMyCom::notASerialLine()
{
    PortMap::setDevice(QStringLiteral("COM2"), QStringLiteral("/dev/null"));
    const int before = openDescriptors();
    MyCom com;
    Failures failures(com);
    QCOMPARE(com.OpenCom(1, 9600), std::intptr_t(-1));
    QVERIFY(!com.isOpen());
    QCOMPARE(openDescriptors(), before);
    QCOMPARE(failures.list.size(), 1);
    QCOMPARE(failures.list.first().kind, PortFailure::Kind::StateUnreadable);
    com.CloseCom();
    QCOMPARE(openDescriptors(), before);
}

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

    pty.write(QByteArray("\x06\x88", 2));
    QTest::qWait(50);
    com.ReadCom(buffer, 8);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer), 8), QByteArray("\x06\x88\x03\x04\x05\x06\x07\x08", 8));
}

void TestMyCom::writeCountZeroStopsAtZeroByte()
{
    PtyPair pty;
    PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
    MyCom com;
    QVERIFY(com.OpenCom(1, 9600) > 0);
    const std::uint8_t secondIsZero[] = {0x02, 0x00, 0x03, 0x7B};
    com.WriteCom(secondIsZero, 0);
    QCOMPARE(pty.read(300), QByteArray("\x02", 1));
    const std::uint8_t request[] = {0x02, 0x88, 0x03, 0x73, 0x00};
    com.WriteCom(request, 0);
    QCOMPARE(pty.read(300), QByteArray("\x02\x88\x03\x73", 4));
    // A frame with a zero byte inside goes out whole when its count is given.
    const std::uint8_t frame[] = {0x02, 0xA2, 0x05, 0x00, 0x00, 0x57};
    com.WriteCom(frame, 6);
    QCOMPARE(pty.read(300, 6), QByteArray("\x02\xA2\x05\x00\x00\x57", 6));
}

// Beyond the bound the bytes wait in the driver; clearing drops both, so
// only what arrives afterwards is read.
void TestMyCom::unreadInputIsBoundedAndCleared()
{
    PtyPair pty;
    PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
    MyCom com;
    QVERIFY(com.OpenCom(1, 9600) > 0);
    QSerialPort *port = com.handle();
    // Nonblocking: what the pty cannot take now is dropped, as a driver does.
    for (int i = 0; i < 4 * MyCom::QUEUE_SIZE; ++i) {
        if (::write(pty.masterFd(), "\x55", 1) != 1)
            break;
    }
    const auto held = [port] {
        port->waitForReadyRead(10);
        return port->bytesAvailable();
    };
    QTRY_COMPARE(held(), MyCom::QUEUE_SIZE);
    QTest::qWait(50);
    QCOMPARE(held(), MyCom::QUEUE_SIZE);

    // The trace is told of what is dropped.
    std::int64_t traced = 0;
    QObject::connect(&com, &MyCom::bytesPassed, &com, [&traced](bool received, const QByteArray &bytes) {
        if (received)
            traced += bytes.size();
    });
    com.ClearInput();
    QCOMPARE(traced, MyCom::QUEUE_SIZE);
    QCOMPARE(port->bytesAvailable(), qint64(0));
    pty.write(QByteArray("\x06\x88", 2));
    QTest::qWait(50);
    std::uint8_t buffer[4] = {};
    com.ReadCom(buffer, 4);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer), 4), QByteArray("\x06\x88\x00\x00", 4));
}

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

QTEST_GUILESS_MAIN(TestMyCom)
#include "tst_mycom.moc"
