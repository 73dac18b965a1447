// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <cstdint>

// Every state the tool shows or journals, with its text and its one stable
// English key, so that scripts need not compare Chinese: the sensor states,
// the calibration and zeroing states of the status reply, and the ways a
// journalled point ends without one. The CLI's output, the journal's
// outcome key and the broker's payloads all take their keys from here.
enum class State {
    None,         // an empty text: the channel shows no calibration
    Normal,       // 正常
    Abnormal,     // 不正常
    LowRange,     // 低量程
    WaitingLow,   // 等待低点标定
    WaitingHigh,  // 等待高点标定
    RunningLow,   // 正在低点标定
    RunningHigh,  // 正在高点标定
    Succeeded,    // 标定成功
    Failed,       // 标定失败
    Zeroing,      // 正在调零
    ZeroSucceeded, // 调零成功
    ZeroFailed,   // 调零失败
    // A journalled point that ended without a state of its channel.
    NoCalibration,
    PortChanged,
    PortLost,
    Stopped,
    NotSent,
};

QString StateText(State state);
QString StateKey(State state);
// The key of a text of the table: "none" for an empty text, "unknown" for
// one the table does not hold.
QString StateKey(const QString &text);

// The journal's outcome key of a row as read back: the key of its outcome
// text where the table knows the text, so that the names earlier journals
// wrote (waiting_second, success, failure) read as today's; otherwise the
// key as written.
QString JournalOutcomeKey(const QString &written, const QString &outcomeText);

// A lamp as scripts read it: "steady" or "blinking".
QString LampKey(std::int32_t lamp);
// The preheat channel has a lamp and no text: "preheating" or "ready".
QString PreheatKey(int code);
