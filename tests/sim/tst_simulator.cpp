// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/Frames.h"
#include "protocol/LogLine.h"
#include "protocol/MeasurementDecoding.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Copies the request's unsigned bytes into a QByteArray, which write() and QCOMPARE can use. The
// copy does not depend on the array it came from.
QByteArray Bytes(const Request &request)
{
    return QByteArray(reinterpret_cast<const char *>(request.data()), qsizetype(request.size()));
}

QByteArray Bytes(const CalibrationFrame &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
}

// True when all bytes, checksum included, add up to a multiple of 256: 06 80 03 77 gives 6 + 128 +
// 3 + 119 = 256. An empty array passes too, so callers check IsReply first.
bool SumsToZero(const QByteArray &frame)
{
    unsigned sum = 0;
    for (const char byte : frame)
        sum += static_cast<std::uint8_t>(byte);
    return sum % 256 == 0;
}

// The length byte counts everything but the checksum, hence the + 1: a length of 3 makes a reply
// of 4 bytes. The size is compared first, so a short or empty read never reaches the header check.
bool IsReply(const QByteArray &bytes, std::uint8_t command, std::uint8_t length)
{
    return bytes.size() == length + 1 && IsReplyHeader(reinterpret_cast<const std::uint8_t *>(bytes.constData()), command, length);
}

// The real qelvo-sim, and the test as the tool on its device.
class Simulator
{
public:
    // Starts the process and takes its first output line as the path of the device to open. Any
    // failure on the way leaves m_fd at -1, so a test must check isReady() before it exchanges
    // anything.
    explicit Simulator(const QStringList &arguments)
    {
        m_process.setProgram(qEnvironmentVariable("QELVO_BINARY_DIR") + QStringLiteral("/qelvo-sim"));
        m_process.setArguments(arguments);
        // Errors go straight to the test's own error output, which leaves the standard output to
        // the device line and the log.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return;
        QElapsedTimer clock;
        clock.start();
        // Waits for a whole line, not just for some bytes, so that a path still being written is
        // not cut short.
        while (!m_process.canReadLine() && clock.elapsed() < 5000)
            m_process.waitForReadyRead(100);
        m_device = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        openDevice();
    }

    // The kill is for tests that leave the process running. It gives the simulator no chance to
    // tidy up, so a test of its clean end has to terminate it beforehand.
    ~Simulator()
    {
        closeDevice();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    bool isReady() const { return m_fd >= 0; }
    QString device() const { return m_device; }
    QProcess &process() { return m_process; }

    void openDevice()
    {
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal; O_NONBLOCK keeps
        // open and read from waiting.
        m_fd = ::open(m_device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return;
        // Raw mode, because the frames are binary: a line in its usual mode would hold bytes back
        // until a newline, echo them to the simulator and take the 03 found in the frames for an
        // interrupt.
        termios line{};
        ::tcgetattr(m_fd, &line);
        ::cfmakeraw(&line);
        ::tcsetattr(m_fd, TCSANOW, &line);
    }

    void closeDevice()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Marks the device as closed, so isReady() turns false and a second close does nothing.
        m_fd = -1;
    }

    // What arrives within timeoutMs, or sooner once atLeast bytes are there.
    QByteArray read(int timeoutMs, int atLeast = 1 << 20)
    {
        // With the default atLeast the loop runs for the whole timeout, which is how the tests
        // show that nothing arrives. A chunk is appended whole, so the result can be longer than
        // atLeast, and surplus bytes then show up in the caller's comparison.
        QByteArray bytes;
        QElapsedTimer clock;
        clock.start();
        while (bytes.size() < atLeast) {
            // The time left is worked out anew on each pass, so bytes trickling in cannot stretch
            // the wait beyond timeoutMs.
            const int left = timeoutMs - int(clock.elapsed());
            if (left <= 0)
                break;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0)
                break;
            char buffer[256];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                bytes.append(buffer, n);
        }
        return bytes;
    }

    // A short write marks the running test as failed but returns only from this function; the
    // caller goes on.
    void write(const QByteArray &bytes) { QCOMPARE(::write(m_fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size())); }

    // Nothing is flushed first: bytes left unread by an earlier step would be counted as the start
    // of this reply.
    QByteArray exchange(const QByteArray &request, int replySize)
    {
        write(request);
        return read(2000, replySize);
    }

    // The code of one calibration field, from a status request.
    int code(int byte, int shift)
    {
        // A field is one nibble: of a byte 0x13, shift 4 gives 1 and shift 0 gives 3. The byte
        // index counts from the start of the reply, header included. No valid reply gives -1,
        // which no nibble can be.
        const QByteArray reply = exchange(Bytes(REQ_READ_STATUS), STATUS_REPLY_SIZE);
        if (!IsReply(reply, CMD_READ_STATUS, STATUS_REPLY_LENGTH))
            return -1;
        return static_cast<std::uint8_t>(reply[byte]) >> shift & 0x0F;
    }

    // Polls a calibration field until it shows `until`; the codes seen in
    // turn, each once.
    QList<int> watch(int byte, int shift, int until)
    {
        // Only repeats in a row are dropped, and a failed poll enters the list as -1. After 10 s
        // the list is returned without `until`, so the caller's comparison fails instead of
        // hanging.
        QList<int> seen;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            const int c = code(byte, shift);
            if (seen.isEmpty() || seen.constLast() != c)
                seen.append(c);
            if (c == until)
                break;
            // A state shorter than one round of polling could be missed, so the calibration stages
            // must last well beyond 40 ms.
            QTest::qWait(40);
        }
        return seen;
    }

    // The standard output after the device line, up to now.
    QList<QByteArray> outputLines()
    {
        m_process.waitForReadyRead(200);
        // The output is kept across calls, so every call returns all lines so far and a caller can
        // wait for a count.
        m_output += m_process.readAllStandardOutput();
        QList<QByteArray> lines = m_output.split('\n');
        // The newline that ends the last line leaves an empty piece after the split.
        if (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    QProcess m_process;
    QString m_device;
    QByteArray m_output;
    int m_fd = -1;
};

} // namespace

// Each test starts a Simulator of its own with its own options, so no state passes from one test
// to the next.
class TestSimulator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handshakeAndStatusReplies();
    void measurementDecodesToTheReadingsAskedFor();
    void calibrationOverTheLine();
    void faults_data();
    void faults();
    void logReopenAndCleanEnd();
};

void TestSimulator::handshakeAndStatusReplies()
{
    Simulator sim({"--abnormal", "pressure", "--preheat", "600", "--latency", "5"});
    QVERIFY2(sim.isReady(), qPrintable(sim.device()));
    QCOMPARE(sim.exchange(Bytes(REQ_HANDSHAKE), HANDSHAKE_REPLY_SIZE), QByteArray::fromHex("06800377"));

    const QByteArray status = sim.exchange(Bytes(REQ_READ_STATUS), STATUS_REPLY_SIZE);
    QVERIFY(IsReply(status, CMD_READ_STATUS, STATUS_REPLY_LENGTH));
    QVERIFY(SumsToZero(status));
    // The four bytes after the three of the header.
    QCOMPARE(status.mid(3, 4), QByteArray::fromHex("14000000")); // preheating, pressure abnormal, no calibration

    // Unknown requests and junk get nothing, and do not upset what follows.
    sim.write(QByteArray::fromHex("02990362") + QByteArray::fromHex("ff0602"));
    // The first frame has a correct sum (2 + 153 + 3 + 98 = 256), so only its command can rule it
    // out. The junk ends in 02, the byte requests begin with, and the next handshake must still be
    // recognised.
    QCOMPARE(sim.read(300), QByteArray());
    QCOMPARE(sim.exchange(Bytes(REQ_HANDSHAKE), HANDSHAKE_REPLY_SIZE), QByteArray::fromHex("06800377"));
}

void TestSimulator::measurementDecodesToTheReadingsAskedFor()
{
    Simulator sim({"--steady", "--oxygen", "20.9", "--pressure", "95.5", "--temperature", "-12.5", "--flow", "4.2"});
    QVERIFY(sim.isReady());
    const QByteArray reply = sim.exchange(Bytes(REQ_READ_MEASURE), MEASURE_REPLY_SIZE);
    QVERIFY(IsReply(reply, CMD_READ_MEASURE, MEASURE_REPLY_LENGTH));
    QVERIFY(SumsToZero(reply));
    // The temperature follows the header, oxygen and pressure: 3 + 2 + 2 = 7.
    QCOMPARE(reply.mid(7, 2), QByteArray::fromHex("ff83")); // -125 tenths, two's complement

    // As the tool shows them.
    const MeasurementTexts texts = DecodeMeasurement(reinterpret_cast<const std::uint8_t *>(reply.constData()));
    QCOMPARE(texts.oxygen, QStringLiteral("20.90"));
    QCOMPARE(texts.pressure, QStringLiteral("95.5"));
    QCOMPARE(texts.temperature, QStringLiteral("-12.5"));
    QCOMPARE(texts.flowActual, QStringLiteral(" 4.20"));
    // Colder than standard: the standard flow is the larger.
    QVERIFY(texts.flowStd.toDouble() > 4.2);
}

void TestSimulator::calibrationOverTheLine()
{
    // Stages of 0.6 s leave room for about 15 polls of 40 ms each, so watch() sees every code.
    Simulator sim({"--steady", "--pressure", "95", "--latency", "0", "--cal-seconds", "0.6", "--hold-seconds",
                   "0.6"});
    QVERIFY(sim.isReady());
    constexpr int byte = 5; // pressure: low nibble of status byte 5
    constexpr int shift = 0;

    // Out of order: the low point before the high point fails.
    sim.write(Bytes(CalibrationFrameFor(CMD_PRES_CAL_LOW, 800)));
    // Waiting for 0 also lets the failure clear before the next attempt begins.
    QCOMPARE(sim.watch(byte, shift, 0), (QList<int>{CAL_FAILED, 0}));

    // References are sent in tenths of a kPa: 1013 is 101.3, or 03f5 in the measurement reply.
    sim.write(Bytes(CalibrationFrameFor(CMD_PRES_CAL_HIGH, 1013)));
    QCOMPARE(sim.watch(byte, shift, CAL_WAIT_SECOND), (QList<int>{CAL_FIRST_RUNNING, CAL_WAIT_SECOND}));
    // The reading now shows the reference: 101.3 kPa.
    QCOMPARE(sim.exchange(Bytes(REQ_READ_MEASURE), MEASURE_REPLY_SIZE).mid(5, 2), QByteArray::fromHex("03f5"));

    // The same frame that failed above is accepted now, because the high point has been taken.
    sim.write(Bytes(CalibrationFrameFor(CMD_PRES_CAL_LOW, 800)));
    QCOMPARE(sim.watch(byte, shift, 0), (QList<int>{CAL_SECOND_RUNNING, CAL_DONE, 0}));
}

void TestSimulator::faults_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("handshakes");     // sent in turn; all but the last must get a plain reply
    QTest::addColumn<int>("quietMs");        // nothing may arrive this long after the last
    QTest::addColumn<QByteArray>("reply");   // what then arrives for it
    QTest::addColumn<bool>("statusAnswered");

    const QByteArray handshake = QByteArray::fromHex("06800377");
    QTest::newRow("silent") << QStringList{"--silent"} << 1 << 600 << QByteArray() << false;
    QTest::newRow("no handshake, the rest answered") << QStringList{"--no-handshake"} << 1 << 600 << QByteArray()
                                                     << true;
    // Too late for a tool that scans 300 ms after its request.
    QTest::newRow("late") << QStringList{"--late"} << 1 << 300 << handshake << true;
    // 78 in place of 77 makes the sum 257, while the header stays intact.
    QTest::newRow("bad checksum, good head") << QStringList{"--bad-checksum"} << 1 << 0
                                             << QByteArray::fromHex("06800378") << true;
    QTest::newRow("stray bytes before the fifth reply") << QStringList{"--stray", "3"} << 5 << 0
                                                        << QByteArray::fromHex("555555") + handshake << true;
}

void TestSimulator::faults()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, handshakes);
    QFETCH(int, quietMs);
    QFETCH(QByteArray, reply);
    QFETCH(bool, statusAnswered);
    Simulator sim(arguments);
    QVERIFY(sim.isReady());

    // Starts at 1, so the rows with a single handshake skip this loop and go straight to the one
    // under test.
    for (int i = 1; i < handshakes; ++i)
        QCOMPARE(sim.exchange(Bytes(REQ_HANDSHAKE), HANDSHAKE_REPLY_SIZE), QByteArray::fromHex("06800377"));
    sim.write(Bytes(REQ_HANDSHAKE));
    if (quietMs > 0)
        QCOMPARE(sim.read(quietMs), QByteArray());
    if (reply.isEmpty())
        QCOMPARE(sim.read(300), QByteArray());
    else
        QCOMPARE(sim.read(2000, int(reply.size())), reply);

    // IsReply looks at size and header and leaves the sum alone, so a damaged checksum would still
    // count as an answer. Where none comes, this waits the full 2 s.
    const QByteArray status = sim.exchange(Bytes(REQ_READ_STATUS), STATUS_REPLY_SIZE);
    QCOMPARE(IsReply(status, CMD_READ_STATUS, STATUS_REPLY_LENGTH), statusAnswered);
}

void TestSimulator::logReopenAndCleanEnd()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString link = directory.filePath(QStringLiteral("ttyQELVO"));
    Simulator sim({"--log", "--link", link});
    QVERIFY(sim.isReady());
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.device());

    QCOMPARE(sim.exchange(Bytes(REQ_HANDSHAKE), HANDSHAKE_REPLY_SIZE), QByteArray::fromHex("06800377"));
    // A port change: the tool closes the device and opens it again (the
    // simulator holds the line up meanwhile).
    sim.closeDevice();
    // Opens the same path as before, so the simulator must have kept its pty through the close.
    sim.openDevice();
    QVERIFY(sim.isReady());
    QCOMPARE(sim.exchange(Bytes(REQ_READ_STATUS), STATUS_REPLY_SIZE).size(), STATUS_REPLY_SIZE);

    QList<QByteArray> lines;
    QElapsedTimer clock;
    clock.start();
    // The body can be empty because outputLines() itself waits up to 200 ms for output.
    while ((lines = sim.outputLines()).size() < 4 && clock.elapsed() < 5000) {
    }
    QCOMPARE(lines.size(), 4);
    const QRegularExpression format(QStringLiteral("^\\d+ (RX|TX)( [0-9A-F]{2})+$"));
    QList<LogLine> log;
    for (const QByteArray &line : lines) {
        QVERIFY2(format.match(QString::fromLatin1(line)).hasMatch(), line.constData());
        LogLine parsed;
        QVERIFY(LogLine::parse(line, parsed));
        // The split took the newline away and format() supplies it, so the line must survive
        // parsing and formatting unchanged.
        QCOMPARE(parsed.format(), line + '\n');
        log.append(parsed);
    }
    // Directions are the simulator's: a request is received, a reply is sent.
    QVERIFY(log[0].received && log[0].bytes == Bytes(REQ_HANDSHAKE));
    QVERIFY(!log[1].received && log[1].bytes == QByteArray::fromHex("06800377"));
    QVERIFY(log[2].received && log[2].bytes == Bytes(REQ_READ_STATUS));
    QVERIFY(!log[3].received && log[3].bytes.size() == STATUS_REPLY_SIZE);
    for (qsizetype i = 1; i < log.size(); ++i)
        QVERIFY(log[i].ms >= log[i - 1].ms);

    // SIGTERM: a clean end, the link gone.
    sim.process().terminate();
    QVERIFY(sim.process().waitForFinished(5000));
    // A process that simply died of the signal would be reported as CrashExit; this one has to
    // handle it and return 0.
    QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.process().exitCode(), 0);
    // isSymLink() also sees a link whose target is gone, where exists() would report false and
    // hide a leftover.
    QVERIFY(!QFileInfo(link).isSymLink());
}

QTEST_GUILESS_MAIN(TestSimulator)
#include "tst_simulator.moc"
