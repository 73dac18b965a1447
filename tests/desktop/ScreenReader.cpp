// SPDX-License-Identifier: GPL-3.0-or-later

#include "ScreenReader.h"

#include "VirtualDesktop.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>

namespace {
// Debian's own interpreter, which has python3-pyatspi.
const QString PYTHON = QStringLiteral("/usr/bin/python3");
// The build must define the macro as a string literal, since QStringLiteral takes its text at
// compile time.
const QString CLIENT = QStringLiteral(QELVO_SCREEN_READER_SCRIPT);
} // namespace

// Only a reference is kept, so the desktop must outlive this object; it must also be started
// before start(), which copies its environment.
ScreenReader::ScreenReader(const VirtualDesktop &desktop) : m_desktop(desktop)
{
}

ScreenReader::~ScreenReader()
{
    // The listener goes before the bus it is connected through.
    for (QProcess *process : {&m_listener, &m_bus}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

bool ScreenReader::start(QString &error)
{
    if (!QFileInfo(PYTHON).isExecutable()) {
        error = QStringLiteral("%1 is not installed").arg(PYTHON);
        return false;
    }
    m_bus.setProcessEnvironment(m_desktop.environment());
    m_bus.setProcessChannelMode(QProcess::SeparateChannels);
    m_bus.setStandardErrorFile(QProcess::nullDevice());
    // With --nofork the daemon stays our child, so the destructor can end it; its address comes as
    // a line on standard output.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QElapsedTimer clock;
    clock.start();
    // Waiting for a whole line avoids reading half an address; a daemon that exits or never starts
    // ends the wait before the 10 s are up.
    while (!m_bus.canReadLine() && m_bus.state() != QProcess::NotRunning && !clock.hasExpired(10000))
        m_bus.waitForReadyRead(100);
    m_address = QString::fromLatin1(m_bus.readLine().trimmed());
    if (m_address.isEmpty()) {
        error = QStringLiteral("dbus-daemon gave no bus address");
        return false;
    }
    // The first look starts the accessibility bus and its registry, so
    // that a program started next finds them.
    QProcess probe;
    probe.setProcessEnvironment(clientEnvironment());
    probe.start(PYTHON, {CLIENT, QStringLiteral("objects"), QStringLiteral("0")});
    // Only the exit code within 20 s matters here; the objects printed are not looked at.
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0) {
        error = QStringLiteral("the AT-SPI client failed: %1").arg(QString::fromLocal8Bit(probe.readAllStandardError()));
        return false;
    }
    return true;
}

// Usable only once start() has read m_address; every client run goes through here and so shares
// the one bus.
QProcessEnvironment ScreenReader::clientEnvironment() const
{
    QProcessEnvironment environment = m_desktop.environment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    return environment;
}

QProcessEnvironment ScreenReader::environment() const
{
    QProcessEnvironment environment = clientEnvironment();
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return environment;
}

// Runs a new client for each call, so the result is a snapshot. A time-out or output that is not a
// JSON array gives an empty array, just as a program without objects does.
QJsonArray ScreenReader::objects(qint64 pid) const
{
    QProcess probe;
    probe.setProcessEnvironment(clientEnvironment());
    probe.start(PYTHON, {CLIENT, QStringLiteral("objects"), QString::number(pid)});
    if (!probe.waitForFinished(20000))
        return {};
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).array();
}

QJsonObject ScreenReader::find(qint64 pid, const QString &window, const QString &name, const QString &role) const
{
    for (const QJsonValue &value : objects(pid)) {
        const QJsonObject object = value.toObject();
        // isString() asks whether a text exists, not whether it has content: "" matches, a missing
        // or null text does not.
        if (object[QStringLiteral("window")].toString() == window && object[QStringLiteral("name")].toString() == name
            && object[QStringLiteral("role")].toString() == role && object[QStringLiteral("text")].isString())
            return object;
    }
    return {};
}

bool ScreenReader::listen(qint64 pid)
{
    m_listener.setProcessEnvironment(clientEnvironment());
    // -u turns off Python's output buffering, so each line arrives when it is printed.
    m_listener.start(PYTHON, {QStringLiteral("-u"), CLIENT, QStringLiteral("listen"), QString::number(pid)});
    QElapsedTimer clock;
    clock.start();
    while (!m_listener.canReadLine() && m_listener.state() != QProcess::NotRunning && !clock.hasExpired(20000))
        m_listener.waitForReadyRead(100);
    // Takes the "ready" line out of the stream, so that heard() parses only what follows it.
    return m_listener.readLine().trimmed() == "ready";
}

QList<QJsonObject> ScreenReader::heard()
{
    // Fetches what has already arrived without blocking, even when no event loop runs. A
    // half-written line stays in the buffer for the next call, and m_heard keeps growing, so each
    // call returns the earlier changes too.
    m_listener.waitForReadyRead(0);
    while (m_listener.canReadLine())
        m_heard << QJsonDocument::fromJson(m_listener.readLine()).object();
    return m_heard;
}
