// SPDX-License-Identifier: GPL-3.0-or-later

// The poll cycle's timer steps and the application of decoded replies:
// members of the main window, which owns the port and the timers.
#include "app/CQelvoDlg.h"

#include "device/Frames.h"
#include "monitor/MeasurementDecoding.h"
#include "monitor/ReplyScan.h"
#include "monitor/StatusDecoding.h"
#include "platform/MessageBox.h"
#include "ui/MyButton.h"

#include <QLineEdit>
#include <QThread>

namespace {
constexpr int REQUEST_DELAY_MS = 300;
constexpr int REPLY_DELAY_MS = 300;
constexpr int HANDSHAKE_WAIT_MS = 300;
constexpr int BLINK_PERIOD_MS = 1000;

// The requests go out as zero-terminated strings, written with count 0.
// Whatever is pending when a request goes out cannot answer it: it is
// dropped, so that after noise or a late reply the next reply read is the
// one to this request.
void writeRequest(MyCom &com, const Request &request)
{
    com.ClearInput();
    const std::uint8_t text[] = {request[0], request[1], request[2], request[3], 0};
    com.WriteCom(text, 0);
}

void clearHeader(std::uint8_t *buffer)
{
    buffer[0] = buffer[1] = buffer[2] = 0;
}

void applyRow(QLineEdit *edit, std::int32_t &lamp, std::int32_t *flag, MyButton *button, const CalibrationRow &row)
{
    if (edit)
        edit->setText(row.text);
    lamp = row.lamp;
    if (flag && row.lowPointNext)
        *flag = *row.lowPointNext;
    if (button)
        button->setEnabled(row.buttonEnabled);
}
} // namespace

void CQelvoDlg::OnHandshake(std::uint8_t *scratch)
{
    KillTimer(TIMER_HANDSHAKE);
    writeRequest(m_com, REQ_HANDSHAKE);
    bool answered = false;
    for (int attempt = 0; attempt < HANDSHAKE_ATTEMPTS && !answered; ++attempt) {
        QThread::msleep(HANDSHAKE_WAIT_MS);
        m_com.ReadCom(scratch, HANDSHAKE_REPLY_SIZE);
        if (IsReplyHeader(scratch, CMD_HANDSHAKE, HANDSHAKE_REPLY_LENGTH)) {
            clearHeader(scratch);
            answered = true;
        }
    }
    // A device that went away during the attempts is being waited for:
    // that is no failed handshake.
    if (!answered && !m_com.isLost())
        ShowMessageBox(this, QStringLiteral("通讯失败！"), QStringLiteral("提示"), MessageIcon::Information);
    // Polling and blinking start whether the instrument answered or not.
    m_pollTimer = SetTimer(TIMER_REQ_STATUS, REQUEST_DELAY_MS);
    m_blinkTimer = SetTimer(TIMER_BLINK_A, BLINK_PERIOD_MS);
}

void CQelvoDlg::RestartCycle()
{
    KillTimer(m_pollTimer);
    KillTimer(m_replyTimer);
    KillTimer(m_blinkTimer);
    SetTimer(TIMER_HANDSHAKE, 100);
}

void CQelvoDlg::OnPortBack()
{
    if (!m_destroyed)
        RestartCycle();
}

void CQelvoDlg::OnRequest(TimerId id)
{
    KillTimer(id);
    writeRequest(m_com, id == TIMER_REQ_MEASURE ? REQ_READ_MEASURE : REQ_READ_STATUS);
    // m_pollTimer still names this request when the reply timer fires.
    m_replyTimer = SetTimer(TIMER_REPLY, REPLY_DELAY_MS);
}

void CQelvoDlg::OnReply(std::uint8_t *scratch)
{
    KillTimer(TIMER_REPLY);
    const auto read = [this](std::uint8_t *buffer, int count) { m_com.ReadCom(buffer, count); };
    if (m_pollTimer == TIMER_REQ_MEASURE) {
        if (ScanForReply(read, scratch, MEASURE_REPLY_SIZE, CMD_READ_MEASURE, MEASURE_REPLY_LENGTH, REPLY_SCAN_READS)) {
            DecodeReply(scratch, TIMER_REQ_MEASURE);
            clearHeader(scratch);
        }
        m_pollTimer = SetTimer(TIMER_REQ_STATUS, REQUEST_DELAY_MS);
    } else if (m_pollTimer == TIMER_REQ_STATUS) {
        if (ScanForReply(read, scratch, STATUS_REPLY_SIZE, CMD_READ_STATUS, STATUS_REPLY_LENGTH, REPLY_SCAN_READS)) {
            DecodeReply(scratch, TIMER_REQ_STATUS);
            clearHeader(scratch);
        }
        m_pollTimer = SetTimer(TIMER_REQ_MEASURE, REQUEST_DELAY_MS);
    }
    // Any other value: no request is outstanding, and the cycle stays
    // stopped until the next port change.
}

void CQelvoDlg::DecodeReply(const std::uint8_t *reply, TimerId kind)
{
    if (kind == TIMER_REQ_MEASURE) {
        const Measurement measurement = ReadMeasurement(reply);
        const MeasurementTexts texts = MeasurementTextsOf(measurement);
        if (m_editOxygen)
            m_editOxygen->setText(texts.oxygen);
        if (m_editPressure)
            m_editPressure->setText(texts.pressure);
        if (m_editTemperature)
            m_editTemperature->setText(texts.temperature);
        if (m_editFlowActual)
            m_editFlowActual->setText(texts.flowActual);
        if (m_editFlowStd)
            m_editFlowStd->setText(texts.flowStd);
        Q_EMIT measurementDecoded(measurement);
        return;
    }
    if (kind != TIMER_REQ_STATUS)
        return;
    const StatusResult status = DecodeStatus(reply);
    const std::pair<QLineEdit *, const QString *> states[] = {{m_editFlowState, &status.flowState},
                                                              {m_editOxygenState, &status.oxygenState},
                                                              {m_editPressureState, &status.pressureState},
                                                              {m_editTemperatureState, &status.temperatureState}};
    for (const auto &[edit, text] : states) {
        if (edit)
            edit->setText(*text);
    }
    m_lampState[CH_PREHEAT] = status.preheatLamp;
    applyRow(m_editOxygenCalState, m_lampState[CH_OXYGEN], &m_lowPointNext[CH_OXYGEN], m_btnOxygenCal, status.oxygen);
    applyRow(m_editFlowCalState, m_lampState[CH_FLOW], &m_lowPointNext[CH_FLOW], m_btnFlowCal, status.flow);
    applyRow(m_editPresCalState, m_lampState[CH_PRESSURE], &m_lowPointNext[CH_PRESSURE], m_btnPresCal, status.pressure);
    // Zeroing has no flag, and its button 1011 is never touched.
    if (m_editO2ZeroState)
        m_editO2ZeroState->setText(status.zeroing.text);
    m_lampState[CH_O2ZERO] = status.zeroing.lamp;
    applyRow(m_editTempCalState, m_lampState[CH_TEMPERATURE], &m_lowPointNext[CH_TEMPERATURE], m_btnTempCal,
             status.temperature);
    Q_EMIT statusDecoded(status);
}
