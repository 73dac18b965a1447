// SPDX-License-Identifier: GPL-3.0-or-later

#include "VirtualDesktop.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>


namespace {
// Runs an X server and a window manager as child processes and works the screen through
// command-line tools. start() has to succeed first, because it stores the display that
// environment() passes to every tool. Most calls go through run(), which waits for the tool to end
// and returns a null array on failure; the input methods turn that into a bool, and the reading
// ones parse the output. States that take time to settle are awaited with pollUntil().
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
} // namespace

bool pollUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // One last call after the time is up, so a condition that came true during the final sleep
        // still counts. A slow done() is not interrupted and can overrun the limit.
        if (clock.hasExpired(timeoutMs))
            return done();
        QThread::msleep(20);
    }
    return true;
}

VirtualDesktop::VirtualDesktop() = default;

VirtualDesktop::~VirtualDesktop()
{
    // The window manager is a client of the server, so it is stopped while its display still
    // exists.
    stop(m_windowManager);
    stop(m_server);
}

void VirtualDesktop::stopServer()
{
    // Killed rather than terminated, so the clients lose their connection without an orderly
    // shutdown. stop() then returns at once if the window manager has already ended by itself.
    m_server.kill();
    m_server.waitForFinished();
    stop(m_windowManager);
}

bool VirtualDesktop::start(QString &error)
{
    // Looked up before anything starts, so a missing tool is reported by name instead of showing
    // up later as a null array from run().
    for (const char *program : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "stdbuf", "xwd"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            error = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(program));
            return false;
        }
    }
    // Xvfb writes the display it took to our pipe once it accepts clients.
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QElapsedTimer clock;
    clock.start();
    // Ends on a whole line, on the server's exit or after 15 s; in the last two cases the number
    // read below is normally empty.
    while (!m_server.canReadLine() && m_server.state() != QProcess::NotRunning && !clock.hasExpired(15000))
        m_server.waitForReadyRead(100);
    const QByteArray number = m_server.readLine().trimmed();
    if (number.isEmpty()) {
        error = QStringLiteral("Xvfb gave no display");
        return false;
    }
    // A line "5" becomes ":5". This has to be set before environment() is called below, which
    // reads it.
    m_display = QStringLiteral(":") + QString::fromLatin1(number);

    QProcessEnvironment environment = this->environment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path());
    m_windowManager.setProcessEnvironment(environment);
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    // A running process is not enough: the window manager sets this property on the root window
    // once it manages the screen, and only then does xprop print a window id for it.
    const bool managed = pollUntil([this] {
        return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
            .contains("window id");
    });
    if (!managed) {
        error = QStringLiteral("openbox did not take the screen");
        return false;
    }
    return true;
}

QProcessEnvironment VirtualDesktop::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    // Under a Wayland session a program could otherwise open its windows there instead of on this
    // screen.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

QByteArray VirtualDesktop::run(const QString &program, const QStringList &arguments) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    // Also false when the program could not be started, so that case returns a null array too.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    QByteArray output = process.readAllStandardOutput();
    // A tool that succeeds without printing, as xdotool does for keys, must not look failed:
    // QByteArray("") is empty but not null, so isNull() tells failure alone.
    if (output.isNull())
        output = QByteArray("");
    return output;
}

QStringList VirtualDesktop::windows(qint64 pid, const QString &name) const
{
    // Names are compared here, on the bytes of the name as the window set
    // them: xdotool's own --name reads them through the tool's locale.
    const QRegularExpression pattern(name);
    // A failed search returns a null array, which splits into an empty list.
    const QByteArray found = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                             QStringLiteral("--pid"), QString::number(pid)});
    QStringList matching;
    for (const QString &window : QString::fromLatin1(found).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QByteArray title = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window});
        title.chop(1); // its newline
        // The pattern may match anywhere in the title: "Log" also finds "Event Log". Anchor it
        // with ^ and $ to demand the whole name.
        if (pattern.match(QString::fromUtf8(title)).hasMatch())
            matching << window;
    }
    return matching;
}

QString VirtualDesktop::activeWindow() const
{
    return QString::fromLatin1(run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})).trimmed();
}

QString VirtualDesktop::waitForActiveWindow(qint64 pid, const QString &name, int timeoutMs) const
{
    QString window;
    pollUntil(
        [&] {
            const QStringList found = windows(pid, name);
            const QString active = activeWindow();
            // Both ids come from xdotool, so they compare as text. Every try sets window anew, so
            // a time-out returns empty and not a window that had the focus earlier. An empty
            // active id never matches, as windows() drops empty parts.
            window = found.contains(active) ? active : QString();
            return !window.isEmpty();
        },
        timeoutMs);
    return window;
}

QString VirtualDesktop::windowState(const QString &window) const
{
    return QString::fromLatin1(run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_STATE"),
                                                             QStringLiteral("_NET_WM_STATE")}));
}

void VirtualDesktop::watchWindowState(QProcess &watcher, const QString &window) const
{
    // run() would wait for an end that -spy does not reach by itself, so the caller's own process
    // is used; the caller reads it and ends it.
    watcher.setProcessEnvironment(environment());
    // Line-buffered, so that nothing is lost in xprop's buffer at its end.
    watcher.start(QStringLiteral("stdbuf"), {QStringLiteral("-oL"), QStringLiteral("xprop"), QStringLiteral("-spy"),
                                             QStringLiteral("-id"), window, QStringLiteral("WM_STATE"),
                                             QStringLiteral("_NET_WM_STATE")});
}

bool VirtualDesktop::type(const QString &text) const
{
    // The "--" lets a text that begins with a dash be typed instead of read as an option. The
    // delay counts against run()'s 10 s: 10000 / 30 leaves room for about 333 characters.
    return !run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("--"), text})
                .isNull();
}

bool VirtualDesktop::key(const QStringList &keys) const
{
    // Each list entry is an argument of its own, pressed in order; a combination such as ctrl+a is
    // one entry.
    return !run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} + keys)
                .isNull();
}

bool VirtualDesktop::click(const QString &window, QPoint at) const
{
    // Move and click are one xdotool command, so the click follows the move directly; the point
    // counts from the window's upper left corner.
    return !run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                            QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                                            QStringLiteral("1")})
                .isNull();
}

QRect VirtualDesktop::geometry(const QString &window) const
{
    // xwininfo's absolute corner and size of the window itself, without
    // what the window manager puts around it.
    const QString info = QString::fromLatin1(run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}));
    // Gives -1 for a missing field. The match is case-sensitive, so "Width" does not stop at
    // xwininfo's "Border width".
    const auto field = [&info](const char *name) {
        const QRegularExpression pattern(QStringLiteral("%1:\\s+(-?\\d+)").arg(QString::fromLatin1(name)));
        const QRegularExpressionMatch match = pattern.match(info);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    const int width = field("Width"), height = field("Height");
    // Only the size tells a failed reading, since a corner can rightly be negative for a window
    // partly off the screen.
    if (width <= 0 || height <= 0)
        return {};
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), width, height);
}

bool VirtualDesktop::minimise(const QString &window) const
{
    return !run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window}).isNull();
}

QImage VirtualDesktop::grab(const QString &window) const
{
    // xwd's dump: a header of big-endian 32-bit fields, the window's name,
    // the colour map, then the rows; a 24-bit screen has 32-bit pixels.
    const QByteArray dump = run(QStringLiteral("xwd"), {QStringLiteral("-silent"), QStringLiteral("-id"), window});
    // Reads the four bytes at 4 * index, highest first: 00 00 00 64 gives 100. Nothing is checked
    // here, so it may be called only after the size test below.
    const auto field = [&dump](int index) -> quint32 {
        const auto *p = reinterpret_cast<const uchar *>(dump.constData()) + 4 * index;
        return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    };
    // The highest field read is 19, which ends at byte 80, so 100 bytes cover them all. The null
    // array of a failed run stops here too.
    if (dump.size() < 100)
        return {};
    const quint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const quint32 bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    // Each colour map entry takes 12 bytes: a header of 120 and 256 colours put the first row at
    // 120 + 3072 = 3192. Widening before multiplying keeps the product from wrapping at 32 bits.
    const qsizetype start = qsizetype(headerSize) + qsizetype(colours) * 12;
    if (bitsPerPixel != 32 || dump.size() < start + qsizetype(bytesPerLine) * height)
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        // Steps by bytesPerLine and not by 4 * width, as a row may have padding at its end.
        const auto *row = reinterpret_cast<const uchar *>(dump.constData()) + start + qsizetype(bytesPerLine) * y;
        for (quint32 x = 0; x < width; ++x) {
            const uchar *p = row + 4 * x;
            // With byte order 0 the blue byte comes first: 10 20 30 00 gives red 30, green 20,
            // blue 10. Otherwise the unused byte leads and red, green and blue follow.
            const QRgb pixel = byteOrder == 0 ? qRgb(p[2], p[1], p[0]) : qRgb(p[1], p[2], p[3]);
            image.setPixel(int(x), int(y), pixel);
        }
    }
    return image;
}
