// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/StateKeys.h"

#include "protocol/Channels.h"

#include <QHash>

#include <array>

namespace {
// Holds one table row per State and reads it both ways. StateText and StateKey(State) index the
// table by the enum's value, while StateKey(text) searches a hash built from the same rows.
// JournalOutcomeKey uses that text lookup to bring a row's outcome to a key, and falls back to the
// key as written.
struct Entry
{
    State state;
    const char *text; // UTF-8
    const char *key;
};

// The zeroing's states share the calibration's keys where they mean the
// same: a script asks whether it succeeded, not in which words.
constexpr std::array ENTRIES{
    Entry{State::None, "", "none"},
    Entry{State::Normal, "正常", "normal"},
    Entry{State::Abnormal, "不正常", "abnormal"},
    Entry{State::LowRange, "低量程", "low_range"},
    Entry{State::WaitingLow, "等待低点标定", "waiting_low"},
    Entry{State::WaitingHigh, "等待高点标定", "waiting_high"},
    Entry{State::RunningLow, "正在低点标定", "running_low"},
    Entry{State::RunningHigh, "正在高点标定", "running_high"},
    Entry{State::Succeeded, "标定成功", "succeeded"},
    Entry{State::Failed, "标定失败", "failed"},
    Entry{State::Zeroing, "正在调零", "running"},
    Entry{State::ZeroSucceeded, "调零成功", "succeeded"},
    Entry{State::ZeroFailed, "调零失败", "failed"},
    Entry{State::NoCalibration, "ended without an outcome: the channel shows no calibration", "none"},
    Entry{State::PortChanged, "ended without an outcome: another port was chosen", "port_changed"},
    Entry{State::PortLost, "ended without an outcome: the port was lost", "port_lost"},
    Entry{State::Stopped, "ended without an outcome: the tool stopped", "stopped"},
    Entry{State::NotSent, "not sent: no port is open", "not_sent"},
};

// Run at compile time: a row swapped or left out in the middle breaks the build. It walks the
// rows, not the enum, so a State added at the end needs its row added here by hand.
constexpr bool inOrder()
{
    for (std::size_t i = 0; i < ENTRIES.size(); ++i) {
        if (static_cast<std::size_t>(ENTRIES[i].state) != i)
            return false;
    }
    return true;
}
static_assert(inOrder(), "the table is indexed by State");

const Entry &entry(State state)
{
    return ENTRIES[static_cast<std::size_t>(state)];
}
} // namespace

QString StateText(State state)
{
    return QString::fromUtf8(entry(state).text);
}

QString StateKey(State state)
{
    return QString::fromLatin1(entry(state).key);
}

// The hash is built on the first call and matches whole texts only. Texts must stay unique in the
// table, since a later row with the same text would replace the earlier one's key.
QString StateKey(const QString &text)
{
    static const QHash<QString, QString> keys = [] {
        QHash<QString, QString> byText;
        for (const Entry &e : ENTRIES)
            byText.insert(QString::fromUtf8(e.text), QString::fromLatin1(e.key));
        return byText;
    }();
    return keys.value(text, QStringLiteral("unknown"));
}

QString JournalOutcomeKey(const QString &written, const QString &outcomeText)
{
    // A frame's row has neither.
    if (written.isEmpty() && outcomeText.isEmpty())
        return QString();
    const QString key = StateKey(outcomeText);
    // An empty text would give "none" and hide the written key, so it is passed over: "success"
    // with no text still becomes "succeeded" below.
    if (key != QLatin1String("unknown") && !outcomeText.isEmpty())
        return key;
    if (written == QLatin1String("success"))
        return StateKey(State::Succeeded);
    if (written == QLatin1String("failure"))
        return StateKey(State::Failed);
    return written;
}

QString LampKey(std::int32_t lamp)
{
    return lamp == LAMP_BLINK ? QStringLiteral("blinking") : QStringLiteral("steady");
}

QString PreheatKey(int code)
{
    return code ? QStringLiteral("preheating") : QStringLiteral("ready");
}
