// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/DisplayStart.h"

#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {
struct HeldMessage
{
    QtMsgType type;
    QString category;
    QString text;
};

QList<HeldMessage> g_held;
} // namespace

DisplayStart::DisplayStart(bool passOn)
    : m_passOn(passOn)
{
    g_held.clear();
    m_previous = qInstallMessageHandler(&DisplayStart::handler);
    imagesOverTheConnection();
}

// The window's updates are small: a box, a lamp, the caret. Written on
// the X connection each costs one write; through shared memory each also
// brings back a completion event that wakes the tool a second time. Qt
// reads the setting as the platform starts; what the tool starts later
// does not inherit it.
void DisplayStart::imagesOverTheConnection()
{
    m_imagesChosen = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (m_imagesChosen)
        qputenv("QT_XCB_NO_MITSHM", "1");
}

DisplayStart::~DisplayStart()
{
    if (m_imagesChosen)
        qunsetenv("QT_XCB_NO_MITSHM");
    qInstallMessageHandler(m_previous);
    const QList<HeldMessage> held = std::exchange(g_held, {});
    if (!m_passOn)
        return;
    for (const HeldMessage &message : held) {
        const QByteArray category = message.category.toUtf8();
        const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
        if (m_previous)
            m_previous(message.type, context, message.text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(message.text));
    }
}

void DisplayStart::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        g_held.append({type, QString::fromUtf8(context.category ? context.category : ""), message});
        return;
    }
    // Only the platform's start-up ends here; nothing else of Qt runs yet.
    QStringList messages;
    for (const HeldMessage &held : std::as_const(g_held))
        messages << held.text;
    messages << message;
    std::fprintf(stderr, "qelvo: %s\n", qPrintable(failureLine(messages)));
    std::fflush(stderr);
    std::_Exit(1);
}

QString DisplayStart::missingDisplay(const QStringList &arguments, const QProcessEnvironment &environment)
{
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform")
            || argument == QLatin1String("-display") || argument == QLatin1String("--display"))
            return {};
    }
    // Qt's default here is X, or Wayland in a Wayland session. A platform
    // asked for by name other than X is left to Qt: Wayland finds its
    // socket without WAYLAND_DISPLAY, others need no display at all.
    const QString platforms = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString &entry : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (entry.section(QLatin1Char(':'), 0, 0).trimmed() != QLatin1String("xcb"))
            return {};
    }
    if (!environment.value(QStringLiteral("DISPLAY")).isEmpty()
        || !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return {};
    return QStringLiteral("no display to open the window on: DISPLAY and WAYLAND_DISPLAY are unset");
}

QString DisplayStart::failureLine(const QStringList &messages)
{
    // The plugin's own reason comes first ("could not connect to display
    // :5"); the plugin loader's line names the platform.
    static const QRegularExpression pluginName(QStringLiteral("platform plugin \"([^\"]+)\""));
    QString reason;
    QString platform;
    for (const QString &message : messages) {
        const QRegularExpressionMatch match = pluginName.match(message);
        if (match.hasMatch()) {
            if (platform.isEmpty())
                platform = match.captured(1);
        } else if (reason.isEmpty() && !message.contains(QLatin1Char('\n'))) {
            reason = message.trimmed();
        }
    }
    QString line = QStringLiteral("the window system cannot be started");
    if (!platform.isEmpty())
        line += QStringLiteral(" (platform %1)").arg(platform);
    if (!reason.isEmpty())
        line += QStringLiteral(": ") + reason;
    return line.simplified();
}
