// SPDX-License-Identifier: GPL-3.0-or-later

#include "bench/Technician.h"

#include "bench/WindowWatcher.h"
#include "platform/DialogTemplate.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace {
constexpr int DIALOG_WAIT_MS = 5000;

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Runs the event loop until the watcher reports the awaited change or the
// time runs out; the change is 0 when it did not come.
std::uint32_t awaitWindow(WindowWatcher &watcher, bool mapping, std::uint32_t ignore, std::uint32_t wanted)
{
    QEventLoop loop;
    std::uint32_t seen = 0;
    const auto take = [&](std::uint32_t window) {
        if (window == ignore || (wanted && window != wanted))
            return;
        seen = window;
        loop.quit();
    };
    const QMetaObject::Connection connection = mapping
        ? QObject::connect(&watcher, &WindowWatcher::mapped, &loop, [&](std::uint32_t w, qint64) { take(w); })
        : QObject::connect(&watcher, &WindowWatcher::unmapped, &loop, [&](std::uint32_t w, qint64) { take(w); });
    QTimer::singleShot(DIALOG_WAIT_MS, &loop, &QEventLoop::quit);
    watcher.drain();
    if (!seen)
        loop.exec();
    QObject::disconnect(connection);
    return seen;
}
} // namespace

Technician::Technician(WindowWatcher &watcher, std::uint32_t mainWindow)
    : m_watcher(watcher)
    , m_mainWindow(mainWindow)
{
}

bool Technician::startAllCalibrations(QString &error)
{
    const QStringList accept{QStringLiteral("key"), QStringLiteral("Return")};
    // The flow dialog refuses a standard flow or a pressure below 1; its
    // boxes come in tab order: standard flow, pressure, temperature,
    // standard temperature. The other dialogs take their 0.
    const auto entry = [](const char *value, bool last) {
        QList<QStringList> keys{
            {QStringLiteral("key"), QStringLiteral("ctrl+a")}, {QStringLiteral("type"), QString::fromLatin1(value)}};
        if (!last)
            keys.append({QStringLiteral("key"), QStringLiteral("Tab")});
        return keys;
    };
    const QList<QStringList> flow = entry("600", false) + entry("100", false) + entry("25", false) + entry("20", true)
        + QList<QStringList>{accept};
    return press(1009, flow, error) && press(1010, {accept}, error) && press(1011, {accept}, error)
        && press(1012, {accept}, error) && press(1013, {accept}, error);
}

bool Technician::press(int buttonId, const QList<QStringList> &keys, QString &error)
{
    if (!pointAtButton(buttonId)) {
        error = QStringLiteral("button %1 is not in template 102").arg(buttonId);
        return false;
    }
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    const std::uint32_t dialog = awaitWindow(m_watcher, true, m_mainWindow, 0);
    if (!dialog) {
        error = QStringLiteral("no input dialog opened for button %1").arg(buttonId);
        return false;
    }
    for (const QStringList &step : keys)
        xdotool(step);
    if (!awaitWindow(m_watcher, false, 0, dialog)) {
        error = QStringLiteral("the input dialog of button %1 did not close").arg(buttonId);
        return false;
    }
    return true;
}

bool Technician::pointAtButton(int buttonId)
{
    const DialogTemplate main = DialogTemplate::load(102);
    for (const ControlTemplate &control : main.controls) {
        if (control.id != buttonId)
            continue;
        const int x = main.toPixelsX(control.x + control.width / 2);
        const int y = main.toPixelsY(control.y + control.height / 2);
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(m_mainWindow),
            QString::number(x), QString::number(y)});
    }
    return false;
}

// The top left corner of the screen: without a window manager the main
// window is placed well away from it.
void Technician::pointAway()
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
}
