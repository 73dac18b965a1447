// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "calibration/SentCalibration.h"
#include "device/MyCom.h"
#include "monitor/MeasurementDecoding.h"
#include "monitor/StatusDecoding.h"

#include <QBrush>
#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class MyButton;
class DataExchange;
class PortWatcher;
class DialogTemplate;
class WindowTimers;

using TimerId = std::uintptr_t;
inline constexpr TimerId TIMER_HANDSHAKE = 80;
inline constexpr TimerId TIMER_REQ_MEASURE = 86;
inline constexpr TimerId TIMER_REQ_STATUS = 88;
inline constexpr TimerId TIMER_REPLY = 99;
inline constexpr TimerId TIMER_BLINK_A = 100;
inline constexpr TimerId TIMER_BLINK_B = 101;

inline constexpr int HANDSHAKE_ATTEMPTS = 3;
inline constexpr int REPLY_SCAN_READS = 20;
inline constexpr int SCRATCH_BUFFER_SIZE = 30;

// What another program gets back when it asks the main window who it is.
inline constexpr std::uint32_t QELVO_IDENTIFICATION = 0x51454C56; // "QELV"

// The main window and the owner of all run-time state. Its handlers are
// kept by subsystem: app/ (life cycle, binding), monitor/ (poll cycle and
// reply decoding), calibration/ (the five procedures), ui/ (painting).
class CQelvoDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CQelvoDlg(QWidget *parent = nullptr);
    ~CQelvoDlg() override;

    // Builds the window, runs it modally and tears it down as the window's
    // destruction would; returns IDOK (1) or IDCANCEL (2).
    int DoModal();

    bool OnInitDialog();
    void DoDataExchange(DataExchange &dx);
    bool UpdateData(bool saveAndValidate);
    QWidget *GetDlgItem(int id) const;

    // Message handlers.
    void OnTimer(TimerId id);
    void OnPortSelChange();
    void OnDestroy();
    void OnMove(int x, int y);
    QIcon OnQueryDragIcon() const;
    std::uint32_t OnUserMessage(std::uintptr_t wParam, std::intptr_t lParam) const;
    void OnCalFlow();
    void OnCalOxygen();
    void OnZeroOxygen();
    void OnCalTemperature();
    void OnCalPressure();
    // The lost device is open again: the cycle restarts as on a port change.
    void OnPortBack();

    void DecodeReply(const std::uint8_t *reply, TimerId kind);

    // Timers of this window, by fixed id; the returned id is what is stored.
    TimerId SetTimer(TimerId id, int milliseconds);
    bool KillTimer(TimerId id);
    WindowTimers &timers() const { return *m_timers; }
    // Where lamp i (a channel) is drawn, in client pixels.
    QRect LampRect(int channel) const;

Q_SIGNALS:
    // What the poll cycle and the procedures produce, for the consumers
    // beside the window (journal, record, trend); the window applies the
    // same results to its own controls.
    void measurementDecoded(const Measurement &measurement);
    void statusDecoded(const StatusResult &status);
    void calibrationSent(const SentCalibration &sent);

public:
    // Data model, in declaration order.
    MyCom m_com;
    QFont m_fontValue;
    QFont m_fontTitle;
    QFont m_fontLabel;
    // QImage needs no imaging-library start-up, so there is no start-up
    // input and no token to keep.
    QImage m_imgLogo;
    QImage m_imgLampGreen;
    QImage m_imgLampRed;
    QImage m_imgLampYellow;
    QImage m_imgMeasureIcon;
    QImage m_imgStatusIcon;
    QImage m_imgCalibIcon;
    TimerId m_pollTimer = 0;
    TimerId m_replyTimer = 0;
    TimerId m_blinkTimer = 0;
    std::array<std::int32_t, CHANNEL_COUNT> m_lampState{};
    std::array<std::int32_t, CHANNEL_COUNT> m_lowPointNext{};
    QBrush m_brushBkgnd;
    QComboBox *m_comboPort = nullptr;
    QString m_strPort = QStringLiteral("COM1");
    QLineEdit *m_editFlowActual = nullptr;
    QString m_strFlowActual = QStringLiteral("0.00");
    QLineEdit *m_editFlowStd = nullptr;
    QString m_strFlowStd = QStringLiteral("0.00");
    QLineEdit *m_editPressure = nullptr;
    QString m_strPressure = QStringLiteral("0.0");
    QLineEdit *m_editTemperature = nullptr;
    QString m_strTemperature = QStringLiteral("0.0");
    QLineEdit *m_editOxygen = nullptr;
    QString m_strOxygen = QStringLiteral("0.00");
    QLineEdit *m_editFlowState = nullptr;
    QString m_strFlowState = QStringLiteral("正常");
    QLineEdit *m_editOxygenState = nullptr;
    QString m_strOxygenState = QStringLiteral("正常");
    QLineEdit *m_editPressureState = nullptr;
    QString m_strPressureState = QStringLiteral("正常");
    QLineEdit *m_editTemperatureState = nullptr;
    QString m_strTemperatureState = QStringLiteral("正常");
    MyButton *m_btnFlowCal = nullptr;
    MyButton *m_btnOxygenCal = nullptr;
    MyButton *m_btnO2Zero = nullptr;
    MyButton *m_btnTempCal = nullptr;
    MyButton *m_btnPresCal = nullptr;
    QLineEdit *m_editFlowCalState = nullptr;
    QLineEdit *m_editOxygenCalState = nullptr;
    QLineEdit *m_editO2ZeroState = nullptr;
    QLineEdit *m_editTempCalState = nullptr;
    QLineEdit *m_editPresCalState = nullptr;
    QLabel *m_staticTitle = nullptr;
    QFrame *m_staticLogo = nullptr; // the hidden black frame 1051
    QIcon m_hIcon;

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    // Enter: the texts go back into the members and the window closes.
    void accept() override;

private:
    // The stored timers killed, the handshake due in 100 ms.
    void RestartCycle();
    void OnHandshake(std::uint8_t *scratch);
    void OnRequest(TimerId id);
    void OnReply(std::uint8_t *scratch);
    void OnBlink(TimerId id);
    void OnPaint();
    void DrawLamps(class QPainter &painter, const QImage *blinkPicture);
    void ApplyFonts();
    void CreateControls();

    WindowTimers *m_timers = nullptr;
    PortWatcher *m_portWatcher = nullptr;
    bool m_destroyed = false;
    bool m_initialised = false;
    bool m_controlsAttached = false;
    // The picture a blink tick asked for while it repaints the lamp cells.
    const QImage *m_tickPicture = nullptr;
};
