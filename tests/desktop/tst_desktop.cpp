// SPDX-License-Identifier: GPL-3.0-or-later

// The built tool on a desktop, used as a technician uses it: started with
// its port on a pty, typed into without selecting first, its port chosen
// with the arrow keys, stopped with a signal. What it sends is read at the
// instrument's end of the line, what it shows through the window manager.
#include "ScreenReader.h"
#include "VirtualDesktop.h"

#include "platform/DialogTemplate.h"
#include "protocol/CalibrationValues.h"
#include "protocol/Frames.h"
#include "protocol/LogLine.h"
#include "support/PtyPair.h"
#include "support/ReplyFrames.h"
#include "support/ScriptedPeer.h"
#include "ui/LampPanel.h"
#include "ui/PngResource.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <optional>

#include <signal.h>

namespace {
const QString MAIN_WINDOW = QStringLiteral("^流量分析仪$");
const QString MESSAGE_BOX = QStringLiteral("^qelvo$"); // the program's own name

QByteArray bytes(const CalibrationFrame &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.data()), static_cast<qsizetype>(frame.size()));
}

// The centre of a control of the main window, in client pixels.
QPoint centreOf(int id)
{
    const DialogTemplate t = DialogTemplate::load(102);
    for (const ControlTemplate &c : t.controls) {
        if (c.id == id)
            return QRect(t.toPixelsX(c.x), t.toPixelsY(c.y), t.toPixelsX(c.width), t.toPixelsY(c.height)).center();
    }
    return {};
}

// The rectangle of a control of the main window, in client pixels.
QRect rectOf(int id)
{
    const DialogTemplate t = DialogTemplate::load(102);
    for (const ControlTemplate &c : t.controls) {
        if (c.id == id)
            return QRect(t.toPixelsX(c.x), t.toPixelsY(c.y), t.toPixelsX(c.width), t.toPixelsY(c.height));
    }
    return {};
}

// How many pixels of the image's rectangle are of this colour, or of it
// blended with the value box's black at the smoothed edges of the strokes.
int pixelsOf(const QImage &image, QRect area, QColor colour)
{
    int count = 0;
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int level = std::max({c.red(), c.green(), c.blue()});
            if (level < 64)
                continue;
            const auto near = [level](int part, int full) { return std::abs(part - full * level / 255) <= 12; };
            const int top = std::max({colour.red(), colour.green(), colour.blue()});
            count += level <= top && near(c.red(), colour.red() * 255 / top) && near(c.green(), colour.green() * 255 / top)
                && near(c.blue(), colour.blue() * 255 / top);
        }
    return count;
}

// Keeps a picture of what a test saw where QELVO_SCREENSHOTS names a folder.
void keep(const QImage &image, const QString &name)
{
    const QString folder = QString::fromLocal8Bit(qgetenv("QELVO_SCREENSHOTS"));
    if (!folder.isEmpty() && !image.isNull())
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// An instrument that answers every request and never has a calibration
// under way, so that every press of a calibration button asks for the
// first point.
struct Instrument
{
    PtyPair pty;
    ScriptedPeer peer{pty, [](std::uint8_t command) {
                          switch (command) {
                          case CMD_HANDSHAKE:
                              return peer::HandshakeReply();
                          case CMD_READ_MEASURE:
                              return peer::MeasureReply(2090, 1013, 250, 500, 480);
                          case CMD_READ_STATUS:
                              return peer::StatusReply(0, 0, 0, 0);
                          default:
                              return QByteArray();
                          }
                      }};
};

// One run of the tool, in a home of its own (runtime directory, settings,
// journal), on the desktop.
class Tool
{
public:
    explicit Tool(VirtualDesktop &desktop)
        : m_desktop(desktop)
    {
        QFile::setPermissions(runtimeDirectory(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~Tool() { stop(SIGTERM); }
    Tool(const Tool &) = delete;
    Tool &operator=(const Tool &) = delete;

    QString runtimeDirectory() const { return m_home.path(); }
    QString path(const QString &name) const { return m_home.filePath(name); }

    // Starts the tool with these --port mappings and waits until its main
    // window (or the first window of that name) is shown and has the focus.
    bool start(const QStringList &ports, const QString &firstWindow = MAIN_WINDOW, const QStringList &options = {})
    {
        QProcessEnvironment environment = m_environment.isEmpty() ? m_desktop.environment() : m_environment;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(path(QStringLiteral("out")));
        m_process.setStandardErrorFile(path(QStringLiteral("err")));
        QStringList arguments = options;
        for (const QString &port : ports)
            arguments << QStringLiteral("--port") << port;
        m_process.start(QString::fromLocal8Bit(qgetenv("QELVO_BINARY_DIR")) + QStringLiteral("/qelvo"), arguments);
        if (!m_process.waitForStarted(10000))
            return false;
        m_window = m_desktop.waitForActiveWindow(pid(), firstWindow);
        if (m_window.isEmpty())
            qWarning("no window %s; the tool said: %s", qPrintable(firstWindow), standardError().constData());
        return !m_window.isEmpty();
    }

    // The desktop's environment in place of the plain one, for the next start.
    void setEnvironment(const QProcessEnvironment &environment) { m_environment = environment; }
    qint64 pid() const { return m_process.processId(); }
    QString window() const { return m_window; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }

    // Waits for the end, as after the close box; true when it ended on its
    // own with exit status 0. The bound only keeps a tool that never ends
    // from holding the suite: a slow machine (the sanitizers' exit, say) may
    // take long.
    bool waitForCleanExit(int timeoutMs = 120000)
    {
        return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }
    // Waits for the end, however it ended.
    bool waitForEnd(int timeoutMs = 120000) { return m_process.waitForFinished(timeoutMs); }
    void signal(int signalNumber) { ::kill(static_cast<pid_t>(pid()), signalNumber); }
    // Every run ends this way, so that no run leaves a lock behind.
    bool stop(int signalNumber)
    {
        if (!running())
            return false;
        signal(signalNumber);
        if (waitForCleanExit())
            return true;
        qWarning("the tool did not end cleanly (exit code %d); it said: %s", m_process.exitCode(),
                 standardError().right(4000).constData());
        m_process.kill();
        m_process.waitForFinished();
        return false;
    }

    QByteArray standardError() const
    {
        QFile file(path(QStringLiteral("err")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    VirtualDesktop &m_desktop;
    QProcessEnvironment m_environment;
    QTemporaryDir m_home;
    QProcess m_process;
    QString m_window;
};

// Where the serial port's lock of a device lives while the tool has it
// open: QSerialPort names it after the device's path.
QString lockFileOf(const QString &device)
{
    QString name = device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char *folder : {"/var/lock", "/run/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp",
                               "/var/tmp"}) {
        const QString file = QString::fromLatin1(folder) + QStringLiteral("/LCK..") + name;
        if (QFile::exists(file))
            return file;
    }
    return {};
}
} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pressureEntryTypedAsTheDialogOpens_data();
    void pressureEntryTypedAsTheDialogOpens();
    void typedPortTextNeverChangesThePort_data();
    void typedPortTextNeverChangesThePort();
    void portChangesKeepTheWindowShown();
    void stopSignalsEndAsTheCloseBox_data();
    void stopSignalsEndAsTheCloseBox();
    void stopDuringTheStartUpMessage();
    void twoPointFlowCalibrationTypedWithTab();
    void readingsDimWhileTheInstrumentIsAway();
    void modalWindowsNeverStayMinimised();
    void imagesGoOverTheConnection();
    void trendBesideTheWindow_data();
    void trendBesideTheWindow();
    void printPreviewOfTheRecord();
    void screenReaderHearsTheReadings();

private:
    VirtualDesktop m_desktop;
};

void TestDesktop::initTestCase()
{
    QString error;
    QVERIFY2(m_desktop.start(error), qPrintable(error));
}

void TestDesktop::pressureEntryTypedAsTheDialogOpens_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused"); // a message, nothing sent; then retyped
    QTest::addColumn<double>("sent");  // the value of the one frame sent

    QTest::newRow("blank first") << QStringLiteral(" 20") << false << 20.0;
    QTest::newRow("plus sign") << QStringLiteral("+20") << false << 20.0;
    QTest::newRow("fraction") << QStringLiteral("101.3") << false << 101.3;
    QTest::newRow("negative: range message") << QStringLiteral("-5") << true << 20.0;
    QTest::newRow("letter O: unreadable") << QStringLiteral("1O1.3") << true << 101.3;
}

// The dialog opens with "0" in its box; the technician types straight in.
// A refused entry is selected after the message, so retyping replaces it.
void TestDesktop::pressureEntryTypedAsTheDialogOpens()
{
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QFETCH(double, sent);

    Instrument com2;
    Tool tool(m_desktop);
    QVERIFY(tool.start({QStringLiteral("COM2=") + com2.pty.slavePath()}));
    QVERIFY(pollUntil([&] { return com2.peer.requests(CMD_READ_STATUS) > 0; }));

    QVERIFY(m_desktop.click(tool.window(), centreOf(1013)));
    QVERIFY(!m_desktop.waitForActiveWindow(tool.pid(), QStringLiteral("^压力标定$")).isEmpty());
    QVERIFY(m_desktop.type(typed));
    QVERIFY(m_desktop.key({QStringLiteral("Return")}));
    if (refused) {
        QVERIFY(!m_desktop.waitForActiveWindow(tool.pid(), MESSAGE_BOX).isEmpty());
        QVERIFY(com2.peer.frames(CMD_PRES_CAL_HIGH).isEmpty());
        QVERIFY(m_desktop.key({QStringLiteral("Return")}));
        QVERIFY(!m_desktop.waitForActiveWindow(tool.pid(), QStringLiteral("^压力标定$")).isEmpty());
        QVERIFY(m_desktop.type(QString::number(sent)));
        QVERIFY(m_desktop.key({QStringLiteral("Return")}));
    }
    QVERIFY(pollUntil([&] { return !com2.peer.frames(CMD_PRES_CAL_HIGH).isEmpty(); }));
    QVERIFY(pollUntil([&] { return m_desktop.windows(tool.pid(), QStringLiteral("^压力标定$")).isEmpty(); }));
    QCOMPARE(com2.peer.frames(CMD_PRES_CAL_HIGH),
             QList<QByteArray>{bytes(CalibrationFrameFor(CMD_PRES_CAL_HIGH, *PressureValue(sent)))});
    QVERIFY(tool.stop(SIGTERM));
}

void TestDesktop::typedPortTextNeverChangesThePort_data()
{
    QTest::addColumn<bool>("enter"); // else a click moves the focus on
    QTest::newRow("click elsewhere") << false;
    QTest::newRow("Enter") << true;
}

// "COM3" typed into the selector's field names another entry exactly. COM3
// leads nowhere, so any try to open it would show its message and print
// its path.
void TestDesktop::typedPortTextNeverChangesThePort()
{
    QFETCH(bool, enter);

    Instrument com2;
    Tool tool(m_desktop);
    const QString nowhere = tool.path(QStringLiteral("no-such-device"));
    QVERIFY(tool.start({QStringLiteral("COM2=") + com2.pty.slavePath(), QStringLiteral("COM3=") + nowhere}));
    QVERIFY(pollUntil([&] { return com2.peer.requests(CMD_READ_STATUS) > 0; }));

    QVERIFY(m_desktop.key({QStringLiteral("ctrl+a")}));
    QVERIFY(m_desktop.type(QStringLiteral("COM3")));
    if (enter) {
        QVERIFY(m_desktop.key({QStringLiteral("Return")}));
        QVERIFY(tool.waitForCleanExit());
    } else {
        QVERIFY(m_desktop.click(tool.window(), centreOf(1024)));
        // The poll goes on on COM2.
        const int status = com2.peer.requests(CMD_READ_STATUS);
        QVERIFY(pollUntil([&] { return com2.peer.requests(CMD_READ_STATUS) >= status + 2; }));
        QCOMPARE(m_desktop.windows(tool.pid(), QStringLiteral(".")), QStringList{tool.window()});
        QVERIFY(tool.stop(SIGTERM));
    }
    QCOMPARE(com2.peer.requests(CMD_HANDSHAKE), 1);
    QVERIFY2(!tool.standardError().contains(nowhere.toLocal8Bit()), tool.standardError().constData());
}

// The arrow keys in the selector's field change the port ten times; the
// window stays shown, restored and in front every time, and is never
// iconified on the way, not even for a moment.
void TestDesktop::portChangesKeepTheWindowShown()
{
    Instrument com2;
    Instrument com3;
    Tool tool(m_desktop);
    QVERIFY(tool.start({QStringLiteral("COM2=") + com2.pty.slavePath(), QStringLiteral("COM3=") + com3.pty.slavePath()}));
    QVERIFY(pollUntil([&] { return com2.peer.requests(CMD_READ_STATUS) > 0; }));
    QProcess watcher;
    m_desktop.watchWindowState(watcher, tool.window());
    QVERIFY(watcher.waitForReadyRead(10000));

    for (int change = 1; change <= 10; ++change) {
        const bool down = change % 2 == 1;
        Instrument &target = down ? com3 : com2;
        const int status = target.peer.requests(CMD_READ_STATUS);
        QVERIFY(m_desktop.key({down ? QStringLiteral("Down") : QStringLiteral("Up")}));
        // The new port has been through its handshake and is polled.
        QVERIFY2(pollUntil([&] { return target.peer.requests(CMD_READ_STATUS) > status; }),
                 qPrintable(QStringLiteral("change %1").arg(change)));
        const QString state = m_desktop.windowState(tool.window());
        QVERIFY2(state.contains(QStringLiteral("window state: Normal")) && !state.contains(QStringLiteral("HIDDEN")),
                 qPrintable(QStringLiteral("change %1: %2").arg(change).arg(state)));
        QCOMPARE(m_desktop.activeWindow(), tool.window());
    }
    QCOMPARE(com3.peer.requests(CMD_HANDSHAKE), 5);
    QCOMPARE(com2.peer.requests(CMD_HANDSHAKE), 6);
    watcher.terminate();
    QVERIFY(watcher.waitForFinished(5000));
    const QString seen = QString::fromLatin1(watcher.readAllStandardOutput());
    QVERIFY2(!seen.contains(QStringLiteral("Iconic")) && !seen.contains(QStringLiteral("HIDDEN")), qPrintable(seen));
    QVERIFY(tool.stop(SIGTERM));
}

void TestDesktop::stopSignalsEndAsTheCloseBox_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("dialogOpen"); // the calibration dialog is up
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("SIGHUP") << int(SIGHUP) << false;
    QTest::newRow("SIGTERM, calibration dialog open") << int(SIGTERM) << true;
    // Qt ends the tool through exit(), which runs no destructor.
    QTest::newRow("display gone") << 0 << false;
}

// The port is reached through a link of the test's own, so that its lock
// file has a name no other run shares. However the tool ends, its lock file
// and its socket go, so that the next run, or another program, finds the
// port free.
void TestDesktop::stopSignalsEndAsTheCloseBox()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, dialogOpen);

    // The display that goes is one of the row's own.
    std::optional<VirtualDesktop> ownDesktop;
    if (signalNumber == 0) {
        QString error;
        QVERIFY2(ownDesktop.emplace().start(error), qPrintable(error));
    }
    VirtualDesktop &desktop = ownDesktop ? *ownDesktop : m_desktop;
    Instrument com2;
    Tool tool(desktop);
    const QString device = tool.path(QStringLiteral("instrument"));
    QVERIFY(QFile::link(com2.pty.slavePath(), device));
    QVERIFY(tool.start({QStringLiteral("COM2=") + device}));
    QVERIFY(pollUntil([&] { return com2.peer.requests(CMD_READ_STATUS) > 0; }));
    const QString lock = lockFileOf(device);
    QVERIFY2(!lock.isEmpty(), "no lock file for the open port");
    const QString socket = tool.runtimeDirectory() + QStringLiteral("/qelvo.ident");
    QVERIFY(QFile::exists(socket));
    if (dialogOpen) {
        QVERIFY(m_desktop.click(tool.window(), centreOf(1013)));
        QVERIFY(!m_desktop.waitForActiveWindow(tool.pid(), QStringLiteral("^压力标定$")).isEmpty());
    }

    if (signalNumber != 0) {
        QVERIFY(tool.stop(signalNumber));
    } else {
        desktop.stopServer();
        QVERIFY(tool.waitForEnd());
    }
    QVERIFY2(!QFile::exists(lock), qPrintable(lock));
    QVERIFY(!QFile::exists(socket));
    QVERIFY(com2.peer.frames(CMD_PRES_CAL_HIGH).isEmpty());
}

// COM2 cannot be opened: its message comes before the window. Stopped
// there, the tool ends without ever showing its window for long.
void TestDesktop::stopDuringTheStartUpMessage()
{
    Tool tool(m_desktop);
    const QString message = QStringLiteral("^错误$");
    QVERIFY(tool.start({QStringLiteral("COM2=") + tool.path(QStringLiteral("no-such-device"))}, message));
    tool.signal(SIGTERM);
    // Taken inside the message's own loop: the box goes first, then the tool.
    QVERIFY(pollUntil([&] { return m_desktop.windows(tool.pid(), message).isEmpty(); }, 120000));
    QVERIFY(tool.waitForCleanExit());
    QVERIFY(!QFile::exists(tool.runtimeDirectory() + QStringLiteral("/qelvo.ident")));
}

// Against the simulated instrument, which carries the calibration through
// its two points: four boxes typed with Tab between them, for each point.
void TestDesktop::twoPointFlowCalibrationTypedWithTab()
{
    QTemporaryDir directory;
    const QString link = directory.filePath(QStringLiteral("instrument"));
    QProcess simulator;
    simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    simulator.start(QString::fromLocal8Bit(qgetenv("QELVO_BINARY_DIR")) + QStringLiteral("/qelvo-sim"),
                    {"--link", link, "--log", "--steady", "--preheat", "0", "--cal-seconds", "1", "--hold-seconds", "3"});
    QVERIFY(simulator.waitForReadyRead(10000) && QFileInfo::exists(link));
    QList<LogLine> log;
    const auto readLog = [&] {
        simulator.waitForReadyRead(0);
        while (simulator.canReadLine()) {
            LogLine line;
            if (LogLine::parse(simulator.readLine(), line))
                log << line;
        }
    };
    const auto received = [&](std::uint8_t command) {
        readLog();
        QList<QByteArray> frames;
        for (const LogLine &line : log) {
            if (line.received && line.bytes.size() > 1 && static_cast<std::uint8_t>(line.bytes[1]) == command)
                frames << line.bytes;
        }
        return frames;
    };
    // Status replies that report the flow calibration waiting for its
    // second point (the high nibble of byte 4).
    const auto waitingForSecond = [&] {
        readLog();
        int replies = 0;
        for (const LogLine &line : log) {
            if (!line.received && line.bytes.size() >= 7 && static_cast<std::uint8_t>(line.bytes[1]) == CMD_READ_STATUS
                && (static_cast<std::uint8_t>(line.bytes[4]) >> 4) == CAL_WAIT_SECOND)
                ++replies;
        }
        return replies;
    };

    Tool tool(m_desktop);
    QVERIFY(tool.start({QStringLiteral("COM2=") + link}));
    QVERIFY(pollUntil([&] { return !received(CMD_READ_STATUS).isEmpty(); }));
    const auto enterPoint = [&](const QStringList &entries) {
        QVERIFY(m_desktop.click(tool.window(), centreOf(1009)));
        QVERIFY(!m_desktop.waitForActiveWindow(tool.pid(), QStringLiteral("^流量标定$")).isEmpty());
        for (int i = 0; i < entries.size(); ++i) {
            if (i > 0)
                QVERIFY(m_desktop.key({QStringLiteral("Tab")}));
            QVERIFY(m_desktop.type(entries[i]));
        }
        QVERIFY(m_desktop.key({QStringLiteral("Return")}));
    };

    enterPoint({"600", "101.3", "20", "20"});
    QVERIFY(pollUntil([&] { return !received(CMD_FLOW_CAL_HIGH).isEmpty(); }));
    QCOMPARE(received(CMD_FLOW_CAL_HIGH), QList<QByteArray>{bytes(CalibrationFrameFor(CMD_FLOW_CAL_HIGH, *FlowValue(600, 101.3, 20, 20)))});
    // Two such replies: the tool has read at least one of them.
    QVERIFY(pollUntil([&] { return waitingForSecond() >= 2; }));

    enterPoint({"60", "101.3", "20", "20"});
    QVERIFY(pollUntil([&] { return !received(CMD_FLOW_CAL_LOW).isEmpty(); }));
    QCOMPARE(received(CMD_FLOW_CAL_LOW), QList<QByteArray>{bytes(CalibrationFrameFor(CMD_FLOW_CAL_LOW, *FlowValue(60, 101.3, 20, 20)))});
    QCOMPARE(received(CMD_FLOW_CAL_HIGH).size(), 1);
    QVERIFY(tool.stop(SIGTERM));
    simulator.terminate();
    QVERIFY(simulator.waitForFinished(5000));
}

// The instrument's link pulled and put back: the readings turn grey with
// their texts kept, and yellow again once it answers.
void TestDesktop::readingsDimWhileTheInstrumentIsAway()
{
    Instrument com2;
    Tool tool(m_desktop);
    const QString device = tool.path(QStringLiteral("instrument"));
    QVERIFY(QFile::link(com2.pty.slavePath(), device));
    QVERIFY(tool.start({QStringLiteral("COM2=") + device}));
    QVERIFY(pollUntil([&] { return com2.peer.requests(CMD_READ_MEASURE) > 1; }));
    const QRect pressure = rectOf(1024).adjusted(4, 4, -4, -4); // inside its frame
    const QColor yellow(255, 255, 0), grey(128, 128, 128);
    QImage shown;
    const auto showing = [&](QColor colour, QColor not_) {
        return pollUntil([&] {
            shown = m_desktop.grab(tool.window());
            return pixelsOf(shown, pressure, colour) > 20 && pixelsOf(shown, pressure, not_) == 0;
        });
    };
    const bool live = showing(yellow, grey);
    keep(shown, QStringLiteral("live"));
    QVERIFY2(live, qPrintable(QStringLiteral("%1 yellow, %2 grey in %3x%4").arg(pixelsOf(shown, pressure, yellow))
                                  .arg(pixelsOf(shown, pressure, grey)).arg(shown.width()).arg(shown.height())));

    QVERIFY(QFile::remove(device));
    QVERIFY2(showing(grey, yellow), qPrintable(tool.standardError()));
    keep(shown, QStringLiteral("pulled"));
    QVERIFY(QFile::link(com2.pty.slavePath(), device));
    QVERIFY2(showing(yellow, grey), qPrintable(tool.standardError()));
    QVERIFY(tool.stop(SIGTERM));
}

// Minimised by the window manager, the calibration dialog and a message
// box over it come back at once, in front and with the focus.
void TestDesktop::modalWindowsNeverStayMinimised()
{
    Instrument com2;
    Tool tool(m_desktop);
    QVERIFY(tool.start({QStringLiteral("COM2=") + com2.pty.slavePath()}));
    QVERIFY(pollUntil([&] { return com2.peer.requests(CMD_READ_STATUS) > 0; }));
    const auto comesBack = [&](const QString &name) {
        const QString window = m_desktop.waitForActiveWindow(tool.pid(), name);
        if (window.isEmpty() || !m_desktop.minimise(window))
            return false;
        return pollUntil([&] {
            const QString state = m_desktop.windowState(window);
            return state.contains(QStringLiteral("window state: Normal")) && !state.contains(QStringLiteral("HIDDEN"))
                && m_desktop.activeWindow() == window;
        });
    };

    QVERIFY(m_desktop.click(tool.window(), centreOf(1010)));
    QVERIFY(comesBack(QStringLiteral("^氧气标定$")));
    keep(m_desktop.grab(m_desktop.activeWindow()), QStringLiteral("dialog"));
    QVERIFY(m_desktop.type(QStringLiteral("abc")));
    QVERIFY(m_desktop.key({QStringLiteral("Return")}));
    QVERIFY(comesBack(MESSAGE_BOX));
    keep(m_desktop.grab(m_desktop.activeWindow()), QStringLiteral("box"));
    QVERIFY(m_desktop.key({QStringLiteral("Return")}));
    QVERIFY(!m_desktop.waitForActiveWindow(tool.pid(), QStringLiteral("^氧气标定$")).isEmpty());
    QVERIFY(m_desktop.key({QStringLiteral("Escape")}));
    QVERIFY(!m_desktop.waitForActiveWindow(tool.pid(), MAIN_WINDOW).isEmpty());
    QVERIFY(com2.peer.frames(CMD_O2_CAL_HIGH).isEmpty());
    QVERIFY(tool.stop(SIGTERM));
}

// The window's small updates are written on the X connection: no image
// shared with the X server, whose completion events would wake the tool at
// every caret blink.
void TestDesktop::imagesGoOverTheConnection()
{
    Instrument com2;
    Tool tool(m_desktop);
    QVERIFY(tool.start({QStringLiteral("COM2=") + com2.pty.slavePath()}));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(tool.pid()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(!mapped.contains("memfd:xorg"));
    QVERIFY(!mapped.contains("SYSV"));
    QVERIFY(tool.stop(SIGTERM));
}

void TestDesktop::trendBesideTheWindow_data()
{
    QTest::addColumn<bool>("atStart"); // --trend, else Ctrl+T later
    QTest::newRow("--trend") << true;
    QTest::newRow("Ctrl+T") << false;
}

// On this screen the two do not fit side by side at the trend's own
// width: the trend is narrower, and covers no lamp and no box. The
// calibration dialog opened then centres on the main window, its owner.
void TestDesktop::trendBesideTheWindow()
{
    QFETCH(bool, atStart);

    Instrument com2;
    Tool tool(m_desktop);
    const QString trendWindow = QStringLiteral("^测量趋势 - qelvo$");
    // Opened with the window, the trend comes up last and has the focus.
    QVERIFY(tool.start({QStringLiteral("COM2=") + com2.pty.slavePath()}, atStart ? trendWindow : MAIN_WINDOW,
                       atStart ? QStringList{QStringLiteral("--trend")} : QStringList{}));
    QVERIFY(pollUntil([&] { return com2.peer.requests(CMD_READ_STATUS) > 0; }));
    if (!atStart) {
        QVERIFY(m_desktop.key({QStringLiteral("ctrl+t")}));
        QVERIFY(!m_desktop.waitForActiveWindow(tool.pid(), trendWindow).isEmpty());
    }
    const QString window = m_desktop.windows(tool.pid(), MAIN_WINDOW).value(0);
    const QString trend = m_desktop.windows(tool.pid(), trendWindow).value(0);
    QVERIFY(!window.isEmpty() && !trend.isEmpty());
    // Once both have settled where they go.
    QRect main, over;
    QVERIFY(pollUntil([&] {
        const QRect m = m_desktop.geometry(window), t = m_desktop.geometry(trend);
        const bool same = m == main && t == over;
        main = m;
        over = t;
        QThread::msleep(200);
        return same && !main.isNull() && !over.isNull();
    }));
    const QImage green = LoadPngResource(135, "png");
    QList<QRect> shown;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel)
        shown << LampPanel::LampRect(green, channel);
    for (int id : {1021, 1023, 1024, 1025, 1026, 1005, 1006, 1007, 1008, 1014, 1015, 1016, 1017, 1018, 1022})
        shown << rectOf(id);
    QStringList covered;
    for (const QRect &rect : shown) {
        if (rect.translated(main.topLeft()).intersects(over))
            covered << QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    }
    QVERIFY2(covered.isEmpty(), qPrintable(QStringLiteral("the trend at %1,%2 %3x%4 covers %5")
                                               .arg(over.x()).arg(over.y()).arg(over.width()).arg(over.height())
                                               .arg(covered.join(QStringLiteral(", ")))));
    QVERIFY(QRect(0, 0, 1280, 1024).contains(over));

    QVERIFY(m_desktop.click(window, centreOf(1010)));
    const QString dialog = m_desktop.waitForActiveWindow(tool.pid(), QStringLiteral("^氧气标定$"));
    QVERIFY(!dialog.isEmpty());
    QRect centred;
    QVERIFY(pollUntil([&] {
        centred = m_desktop.geometry(dialog);
        return !centred.isNull();
    }));
    // Within a caption's height: Qt centres by an estimate of the frame.
    const QPoint off = centred.center() - main.center();
    QVERIFY2(std::abs(off.x()) <= 2 && std::abs(off.y()) <= 30,
             qPrintable(QStringLiteral("dialog at %1,%2, main window's centre %3,%4")
                            .arg(centred.center().x()).arg(centred.center().y())
                            .arg(main.center().x()).arg(main.center().y())));
    QVERIFY(m_desktop.key({QStringLiteral("Escape")}));
    QVERIFY(tool.stop(SIGTERM));
}

// Ctrl+P opens the print preview of today's calibration record, a window
// of its own over the main window, showing the page; Escape closes it and
// the main window has the focus again.
void TestDesktop::printPreviewOfTheRecord()
{
    Instrument com2;
    Tool tool(m_desktop);
    const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toUtf8();
    QDir().mkpath(tool.path(QStringLiteral("data/qelvo")));
    QFile journal(tool.path(QStringLiteral("data/qelvo/calibrations.csv")));
    QVERIFY(journal.open(QIODevice::WriteOnly));
    journal.write("time,port,device,procedure,point,values,v,frame,outcome,outcome key,reading\n" + today
                  + "T09:00:00.000+00:00,COM2,/dev/ttyS1,压力标定,high,110 kPa,1100,02 A4 05 04 4C 3D,,,101.3 kPa\n");
    journal.close();
    QVERIFY(tool.start({QStringLiteral("COM2=") + com2.pty.slavePath()}));
    QVERIFY(pollUntil([&] { return com2.peer.requests(CMD_READ_STATUS) > 0; }));
    QVERIFY(m_desktop.key({QStringLiteral("ctrl+p")}));
    const QString preview = m_desktop.waitForActiveWindow(
        tool.pid(), QStringLiteral("^标定记录 Calibration record – QR-\\d{8}-[0-9A-F]{8}$"));
    QVERIFY2(!preview.isEmpty(), tool.standardError().constData());
    // The page is drawn: white paper on the preview's grey, with text on it.
    QImage shown;
    QVERIFY(pollUntil([&] {
        shown = m_desktop.grab(preview);
        if (shown.isNull())
            return false;
        int white = 0, dark = 0;
        for (int y = 0; y < shown.height(); y += 3) {
            for (int x = 0; x < shown.width(); x += 3) {
                const QRgb pixel = shown.pixel(x, y);
                white += qGray(pixel) > 250;
                dark += qGray(pixel) < 140;
            }
        }
        return white > shown.width() * shown.height() / 90 && dark > 50;
    }));
    QVERIFY(m_desktop.key({QStringLiteral("Escape")}));
    QVERIFY(!m_desktop.waitForActiveWindow(tool.pid(), MAIN_WINDOW).isEmpty());
    QVERIFY(m_desktop.windows(tool.pid(), QStringLiteral("^标定记录")).isEmpty());
    QVERIFY(tool.stop(SIGTERM));
}

// Through AT-SPI, as a screen reader reads the window: the oxygen box says
// what the window shows and follows a change, a lamp says its colour and
// that it blinks, the dialog's boxes are named, and nothing of it costs a
// warning on standard error.
void TestDesktop::screenReaderHearsTheReadings()
{
    ScreenReader reader(m_desktop);
    QString error;
    QVERIFY2(reader.start(error), qPrintable(error));
    std::atomic<int> oxygen{2086};
    std::atomic<int> oxygenCalibration{0};
    PtyPair pty;
    ScriptedPeer peer(pty, [&](std::uint8_t command) {
        switch (command) {
        case CMD_HANDSHAKE:
            return peer::HandshakeReply();
        case CMD_READ_MEASURE:
            return peer::MeasureReply(oxygen, 1013, 250, 500, 480);
        case CMD_READ_STATUS:
            return peer::StatusReply(0, oxygenCalibration, 0, 0);
        default:
            return QByteArray();
        }
    });
    Tool tool(m_desktop);
    tool.setEnvironment(reader.environment());
    QVERIFY(tool.start({QStringLiteral("COM2=") + pty.slavePath()}));
    const QString window = QStringLiteral("流量分析仪");
    const auto says = [&](const QString &name, const QString &role) {
        return reader.find(tool.pid(), window, name, role)[QStringLiteral("text")].toString();
    };
    const QString name = QStringLiteral("氧气浓度");
    QVERIFY2(pollUntil([&] { return says(name, QStringLiteral("text")) == QStringLiteral("20.86"); }, 20000),
             qPrintable(says(name, QStringLiteral("text"))));
    const QJsonObject box = reader.find(tool.pid(), window, name, QStringLiteral("text"));
    QCOMPARE(box[QStringLiteral("description")].toString(), QStringLiteral("%"));
    QVERIFY(box[QStringLiteral("states")].toArray().contains(QStringLiteral("read only")));
    const QString lamp = QStringLiteral("氧气标定中");
    QCOMPARE(says(lamp, QStringLiteral("label")), QStringLiteral("绿色，常亮"));

    QVERIFY(reader.listen(tool.pid()));
    oxygen = 2101;
    oxygenCalibration = CAL_FIRST_RUNNING;
    const auto heard = [&](const QString &who, const QString &text) {
        const QList<QJsonObject> events = reader.heard();
        return std::any_of(events.cbegin(), events.cend(), [&](const QJsonObject &event) {
            return event[QStringLiteral("name")].toString() == who && event[QStringLiteral("text")].toString() == text
                && event[QStringLiteral("event")].toString().startsWith(QStringLiteral("object:text-changed"));
        });
    };
    QVERIFY2(pollUntil([&] { return heard(name, QStringLiteral("21.01")); }),
             qPrintable(QString::number(reader.heard().size())));
    QCOMPARE(says(name, QStringLiteral("text")), QStringLiteral("21.01"));
    QVERIFY(pollUntil([&] { return heard(lamp, QStringLiteral("红黄交替，闪烁")); }));
    QVERIFY(reader.find(tool.pid(), window, lamp, QStringLiteral("label"))[QStringLiteral("states")].toArray()
                .contains(QStringLiteral("animated")));

    // The flow dialog's four boxes, each by its caption.
    oxygenCalibration = 0;
    QVERIFY(m_desktop.click(tool.window(), centreOf(1009)));
    QVERIFY(!m_desktop.waitForActiveWindow(tool.pid(), QStringLiteral("^流量标定$")).isEmpty());
    QStringList named;
    QVERIFY(pollUntil([&] {
        named.clear();
        for (const QJsonValue &value : reader.objects(tool.pid())) {
            const QJsonObject object = value.toObject();
            if (object[QStringLiteral("window")].toString() == QStringLiteral("流量标定")
                && object[QStringLiteral("role")].toString() == QStringLiteral("text"))
                named << object[QStringLiteral("name")].toString();
        }
        return named.size() == 4;
    }));
    QVERIFY2(!named.contains(QString()), qPrintable(named.join(QStringLiteral(", "))));
    QVERIFY(m_desktop.key({QStringLiteral("Escape")}));
    QVERIFY(tool.stop(SIGTERM));
    const QByteArray said = tool.standardError();
    QVERIFY2(!said.contains("ValueInterface") && !said.contains("ccessib"), said.constData());
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"

