// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/TemplateDialog.h"
#include "protocol/MeasurementDecoding.h"
#include "protocol/StatusDecoding.h"
#include "session/InstrumentSession.h"
#include "ui/LampPanel.h"
#include "ui/ScaledPicture.h"

#include <QBrush>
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
class QPainter;
class QTimer;
class MyButton;
class DataExchange;
class WindowCentring;
class WindowTimers;
struct PortFailure;

inline constexpr TimerId TIMER_BLINK_A = 100;
inline constexpr TimerId TIMER_BLINK_B = 101;

// What another program gets back when it asks the main window who it is.
inline constexpr std::uint32_t QELVO_IDENTIFICATION = 0x51454C56; // "QELV"

// The main window: one user of the instrument session it owns. It shows
// what the session decodes, runs the calibration dialog for a button and
// hands the point to the session, and blinks the lamps; the port, the poll
// cycle and the lamp and flag arrays are the session's, reachable here
// under their names.
class CQelvoDlg : public TemplateDialog
{
    Q_OBJECT

public:
    explicit CQelvoDlg(QWidget *parent = nullptr);
    ~CQelvoDlg() override;

    // Builds the window, runs it modally and tears it down as the window's
    // destruction would; returns IDOK (1) or IDCANCEL (2).
    int DoModal();

    bool OnInitDialog();
    void DoDataExchange(DataExchange &dx) override;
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
    // The lost device is open again and its cycle has started again: the
    // blinking waits for the handshake, as on a port change.
    void OnPortBack();

    // The session decodes the reply; what it decodes reaches the controls
    // through ApplyMeasurement and ApplyStatus.
    void DecodeReply(const std::uint8_t *reply, TimerId kind);
    void ApplyMeasurement(const Measurement &measurement);
    void ApplyStatus(const StatusResult &status);

    // Timers of this window by fixed id; the returned id is what is
    // stored. The cycle's (80 to 99) are armed on the session's timers,
    // the blink's on the window's own, which timers() gives.
    TimerId SetTimer(TimerId id, int milliseconds);
    bool KillTimer(TimerId id);
    WindowTimers &timers() const { return *m_timers; }
    InstrumentSession &session() { return m_session; }
    // By the control's id: yellow on black in the value boxes, grey on
    // black while the readings may be old, blue labels on the window's
    // background; the rest keeps the default look.
    std::optional<ControlColours> OnCtlColor(const QWidget *control) const override;
    // Where lamp i (a channel) is drawn, in client pixels.
    QRect LampRect(int channel) const;
    // Every lamp and box, and the port selector, in client pixels: what a
    // window beside this one should leave in view.
    QRect LampsAndBoxesRect() const;

    // No reply decoded for this long, and the readings and state texts are
    // drawn dimmed until the next one: they may no longer be the
    // instrument's. A lost or closed port dims them at once.
    static constexpr int STALE_MS = 3000;
    bool readingsStale() const { return m_stale; }
    // Centres the window once it is framed, with a companion where asked.
    WindowCentring &centring() const { return *m_centring; }
    // The invisible stand-in of lamp i for screen readers; it draws nothing.
    QWidget *lampMarker(int channel) const { return m_lampMarkers[static_cast<std::size_t>(channel)]; }

    // Data model, in declaration order. The session comes first: the port,
    // the stored cycle timers and the two arrays are its own.
    InstrumentSession m_session;
    MyCom &m_com;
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
    TimerId &m_pollTimer;
    TimerId &m_replyTimer;
    TimerId m_blinkTimer = 0;
    std::array<std::int32_t, CHANNEL_COUNT> &m_lampState;
    std::array<std::int32_t, CHANNEL_COUNT> &m_lowPointNext;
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

Q_SIGNALS:
    // Ctrl+T: the technician wants the trend window, again or anew.
    void trendAsked();
    // Ctrl+P: the print preview of today's calibration record of this port.
    void printAsked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Created, then initialised and running, then destroyed: once only.
    enum class Life { Created, Running, Destroyed };

    void OnHandshakeFinished(HandshakeOutcome outcome);
    void OnPortFailure(const PortFailure &failure);
    // The dialog of one procedure, and its point to the session.
    void RunCalibration(int channel);
    void OnBlink(TimerId id);
    void OnPaint(const QRegion &region);
    // The six lamps, with the painter the caller holds: the cells within
    // region cleared, then each green lamp drawn and each blinking one in
    // blinkPicture, which is none in a paint and the tick's colour in one.
    void DrawLamps(QPainter &painter, const QRegion &region, LampPanel::Blink blinkPicture);
    void ApplyFonts();
    void CreateControls();
    void OnReplyDecoded();
    void SetStale(bool stale);
    // Names and values of the readings, state texts and lamps, for screen
    // readers; nothing of them shows.
    void DescribeForScreenReaders();
    void UpdateLampValues();

    WindowTimers *m_timers = nullptr;
    Life m_life = Life::Created;
    // The picture a blink tick asked for while it repaints the lamp cells.
    QTimer *m_staleTimer = nullptr;
    WindowCentring *m_centring = nullptr;
    bool m_stale = false;
    std::array<QWidget *, CHANNEL_COUNT> m_lampMarkers{};
    LampPanel::Blink m_tick = LampPanel::Blink::None;
    // The pictures at the sizes they are drawn at, scaled once.
    LampPanel m_lamps;
    ScaledPicture m_logoScaled;
    std::array<ScaledPicture, 3> m_iconsScaled;
};
