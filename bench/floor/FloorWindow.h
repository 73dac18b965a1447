// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/Channels.h"

#include <QPixmap>
#include <QSerialPort>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>

class FloorTrend;
class QComboBox;
class QLineEdit;

// The measuring stick of the cost benchmark: a plain window that does the
// tool's job and nothing more. It polls the instrument on the tool's
// cadence, shows the same fourteen boxes in the same fonts and colours and
// blinks six lamps from pictures scaled once, in a window of the tool's
// size, with the tool's title in its face and its port selector holding
// the focus, caret blinking. Written the ordinary way, with none of the
// tool's compatibility.
class FloorWindow : public QWidget
{
    Q_OBJECT

public:
    FloorWindow(const QString &device, const QString &pictures);

    // With --trend: each measurement goes to it too.
    void setTrend(FloorTrend *trend) { m_trend = trend; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void request(const std::array<std::uint8_t, 4> &frame, bool status);
    void readReply();
    void blink();
    QRect lampRect(int channel) const;

    QSerialPort m_port;
    QTimer m_blink;
    bool m_statusNext = true;
    bool m_awaitingStatus = false;
    bool m_phaseRed = false;
    std::array<QLineEdit *, 14> m_boxes{};
    QComboBox *m_ports;
    std::array<std::int32_t, CHANNEL_COUNT> m_lamps{};
    QPixmap m_green;
    QPixmap m_red;
    QPixmap m_yellow;
    FloorTrend *m_trend = nullptr;
};
