// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/StateKeys.h"

#include "protocol/Channels.h"

#include <QHash>

// Maps state texts, lamp values and channel numbers to words for output; the functions are
// independent and share no state, and the text table is built once, on first use.
QString StateKey(const QString &text)
{
    static const QHash<QString, QString> keys{
        {QString(), QStringLiteral("none")},
        {QStringLiteral("正常"), QStringLiteral("normal")},
        {QStringLiteral("不正常"), QStringLiteral("abnormal")},
        {QStringLiteral("低量程"), QStringLiteral("low_range")},
        {QStringLiteral("等待低点标定"), QStringLiteral("waiting_low")},
        {QStringLiteral("等待高点标定"), QStringLiteral("waiting_high")},
        {QStringLiteral("正在低点标定"), QStringLiteral("running_low")},
        {QStringLiteral("正在高点标定"), QStringLiteral("running_high")},
        {QStringLiteral("标定成功"), QStringLiteral("succeeded")},
        {QStringLiteral("标定失败"), QStringLiteral("failed")},
        {QStringLiteral("正在调零"), QStringLiteral("running")},
        {QStringLiteral("调零成功"), QStringLiteral("succeeded")},
        {QStringLiteral("调零失败"), QStringLiteral("failed")},
    };
    // The match is exact, so even an added space gives "unknown". Calibration and zeroing outcomes
    // share "succeeded" and "failed".
    return keys.value(text, QStringLiteral("unknown"));
}

QString LampKey(std::int32_t lamp)
{
    // Any value other than LAMP_BLINK counts as steady.
    return lamp == LAMP_BLINK ? QStringLiteral("blinking") : QStringLiteral("steady");
}

QString LampName(int channel)
{
    return QString::fromLatin1(ChannelKey(channel));
}
