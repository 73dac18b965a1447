// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/CQelvoDlg.h"

#include "app/IdentServer.h"
#include "calibration/PointEntry.h"
#include "platform/DataExchange.h"
#include "platform/DialogTemplate.h"
#include "platform/MessageBox.h"
#include "platform/OverlapMasks.h"
#include "platform/WindowCentring.h"
#include "session/PortMap.h"
#include "session/WindowTimers.h"
#include "ui/AccessibleLamp.h"
#include "ui/LampPanel.h"
#include "ui/MainWindowColours.h"
#include "ui/MyButton.h"
#include "ui/PngResource.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>

namespace {
constexpr int MAIN_TEMPLATE = 102;
constexpr int ID_PORT_SELECTOR = 1022;
constexpr int BLINK_PERIOD_MS = 1000;
// The single-precision 0.3 of the logo scale, multiplied in double.
constexpr double LOGO_SCALE = static_cast<double>(0.3f);
constexpr int STANDARD_ICON_SIZE = 32;

int scaled(int pixels)
{
    return static_cast<int>(pixels * LOGO_SCALE);
}

// A rectangle given by left, top, right and bottom, right and bottom
// excluded, as the fills take it.
QRect edges(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The value and state boxes and the port field fill their whole rectangle
// first, so that a new text or a caret blink repaints the box alone, not
// the window and the group under it. A box fills with the window's colour,
// which is what shows at its rounded corners; the port field with its own
// base, which is what the combo draws under it.
constexpr int OPAQUE_BOXES[] = {1021, 1023, 1024, 1025, 1026, 1005, 1006, 1007, 1008, 1014, 1015, 1016, 1017, 1018};

void makeOpaque(QWidget *box, QPalette::ColorRole fill)
{
    if (!box)
        return;
    box->setBackgroundRole(fill);
    box->setAutoFillBackground(true);
}

void giveFont(QWidget *control, const QFont &font)
{
    if (control)
        control->setFont(font);
}

// The controls each reading is shown in, in the order of READING_TABLE.
constexpr QLineEdit *CQelvoDlg::*READING_CONTROLS[READING_COUNT] = {
    &CQelvoDlg::m_editOxygen, &CQelvoDlg::m_editPressure, &CQelvoDlg::m_editTemperature,
    &CQelvoDlg::m_editFlowActual, &CQelvoDlg::m_editFlowStd};

// Each channel's state text and button; the preheat channel has a lamp
// only, and the zeroing's button is never touched.
struct ChannelControls
{
    QLineEdit *CQelvoDlg::*state;
    MyButton *CQelvoDlg::*button;
};
constexpr std::array<ChannelControls, CHANNEL_COUNT> CHANNEL_CONTROLS = [] {
    std::array<ChannelControls, CHANNEL_COUNT> controls{};
    controls[CH_FLOW] = {&CQelvoDlg::m_editFlowCalState, &CQelvoDlg::m_btnFlowCal};
    controls[CH_OXYGEN] = {&CQelvoDlg::m_editOxygenCalState, &CQelvoDlg::m_btnOxygenCal};
    controls[CH_TEMPERATURE] = {&CQelvoDlg::m_editTempCalState, &CQelvoDlg::m_btnTempCal};
    controls[CH_PRESSURE] = {&CQelvoDlg::m_editPresCalState, &CQelvoDlg::m_btnPresCal};
    controls[CH_O2ZERO] = {&CQelvoDlg::m_editO2ZeroState, nullptr};
    return controls;
}();
} // namespace

CQelvoDlg::CQelvoDlg(QWidget *parent)
    : TemplateDialog(parent)
    , m_com(m_session.com())
    , m_pollTimer(m_session.pollTimer())
    , m_replyTimer(m_session.replyTimer())
    , m_lampState(m_session.lampState())
    , m_lowPointNext(m_session.lowPointNext())
    // The window's own timers, the lamps' blink, need not be exact: each
    // tick may share a wake-up with the caret's or the poll's.
    , m_timers(new WindowTimers([this](TimerId id) { OnTimer(id); }, this, Qt::CoarseTimer))
{
    m_hIcon = LoadIconResource(128);
    connect(&m_session, &InstrumentSession::portFailed, this, &CQelvoDlg::OnPortFailure);
    connect(&m_session, &InstrumentSession::handshakeFinished, this, &CQelvoDlg::OnHandshakeFinished);
    connect(&m_session, &InstrumentSession::measurementDecoded, this, &CQelvoDlg::ApplyMeasurement);
    connect(&m_session, &InstrumentSession::statusDecoded, this, &CQelvoDlg::ApplyStatus);
    connect(&m_session, &InstrumentSession::portBack, this, &CQelvoDlg::OnPortBack);
    m_staleTimer = new QTimer(this);
    m_staleTimer->setSingleShot(true);
    m_staleTimer->setInterval(STALE_MS);
    connect(m_staleTimer, &QTimer::timeout, this, [this] { SetStale(true); });
    connect(&m_session, &InstrumentSession::measurementDecoded, this, &CQelvoDlg::OnReplyDecoded);
    connect(&m_session, &InstrumentSession::statusDecoded, this, &CQelvoDlg::OnReplyDecoded);
    connect(&m_session, &InstrumentSession::portLost, this, [this] { SetStale(true); });

    // Fixed size; title bar with close and minimise boxes and no maximise
    // box; a top-level window of its own, so it has its own task-bar entry.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Centred on the screen as it opens, by the frame the window manager
    // gives it.
    m_centring = new WindowCentring(this);
    // A key the window has no other use for; the trend is the recorders'.
    auto *trend = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    connect(trend, &QShortcut::activated, this, &CQelvoDlg::trendAsked);
    // As in any program that prints; the record is the recorders' too.
    auto *print = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    connect(print, &QShortcut::activated, this, &CQelvoDlg::printAsked);
}

CQelvoDlg::~CQelvoDlg()
{
    if (m_life == Life::Running)
        OnDestroy();
}

int CQelvoDlg::DoModal()
{
    OnInitDialog();
    IdentServer ident([this] { return OnUserMessage(0, 0); });
    ident.listen();
    const int result = exec() == QDialog::Accepted ? 1 : 2;
    OnDestroy();
    return result;
}

bool CQelvoDlg::OnInitDialog()
{
    // 1. Before the binding runs, so that it selects COM2.
    m_strPort = PortMap::portName(PortMap::START_PORT);
    // 2. Any failure has been reported already, before the window shows.
    m_session.OpenPort(PortMap::START_PORT);
    // 3. The dialog's own initialisation: controls, port list, binding.
    CreateControls();
    // 5. Point fonts, sizes given in tenths of a point. Given before the
    // binding fills the boxes: a box lays its text out as it gets it, and
    // laid out in the template's face first it would open that face's
    // files before the window shows, only to lay the text out again.
    m_fontValue = QFont(QStringLiteral("宋体"));
    m_fontValue.setPointSizeF(200 / 10.0);
    m_fontTitle = QFont(QStringLiteral("隶书"));
    m_fontTitle.setPointSizeF(320 / 10.0);
    m_fontLabel = QFont(QStringLiteral("宋体"));
    m_fontLabel.setPointSizeF(120 / 10.0);
    ApplyFonts();
    UpdateData(false);
    // 4. Big and small icon alike: Qt takes every size from one icon.
    setWindowIcon(m_hIcon);
    // 6. QImage needs no imaging-library start-up.
    // 7. The window's pictures.
    m_imgLogo = LoadPngResource(141, "png");
    m_imgLampGreen = LoadPngResource(135, "png");
    m_imgLampRed = LoadPngResource(138, "png");
    m_imgLampYellow = LoadPngResource(139, "png");
    m_imgMeasureIcon = LoadPngResource(142, "png");
    m_imgStatusIcon = LoadPngResource(144, "png");
    m_imgCalibIcon = LoadPngResource(143, "png");
    // Scaled once to the sizes they are drawn at.
    m_lamps.SetPictures(m_imgLampGreen, m_imgLampRed, m_imgLampYellow);
    m_logoScaled = ScaledPicture(m_imgLogo,
                                 QSize(FontScaled(scaled(m_imgLogo.width())), FontScaled(scaled(m_imgLogo.height()))));
    const QSize iconSize(m_logoScaled.size().height(), m_logoScaled.size().height());
    m_iconsScaled = {ScaledPicture(m_imgMeasureIcon, iconSize), ScaledPicture(m_imgStatusIcon, iconSize),
                     ScaledPicture(m_imgCalibIcon, iconSize)};
    // 8. The background brush, in the button-face colour; the window's own
    // background is that colour too, so cleared cells match it.
    m_brushBkgnd = QBrush(QApplication::palette().color(QPalette::Button));
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, m_brushBkgnd.color());
    setPalette(windowPalette);
    ColourControls();
    DescribeForScreenReaders();
    for (int id : OPAQUE_BOXES)
        makeOpaque(GetDlgItem(id), QPalette::Window);
    if (m_comboPort)
        makeOpaque(m_comboPort->lineEdit(), QPalette::Base);
    // Once the window is up: the masks spare later repaints only, and
    // measuring the captions' texts loads fonts that the first paint needs
    // anyway, so it need not hold the window back.
    QTimer::singleShot(0, this, [this] { MaskOverlappingControls(this); });
    // 9. The poll cycle starts with the handshake.
    m_session.Start();
    m_staleTimer->start();
    m_life = Life::Running;
    // 10. The first tab stop, the port selector, takes the focus.
    if (m_comboPort)
        m_comboPort->setFocus();
    return true;
}

void CQelvoDlg::CreateControls()
{
    CreateFromTemplate(MAIN_TEMPLATE, &MyButton::Create);
    if (auto *combo = qobject_cast<QComboBox *>(FindControl(this, ID_PORT_SELECTOR))) {
        // Only a choice from the list changes the port, by mouse or arrow
        // keys; text typed into the field never does.
        connect(combo, &QComboBox::activated, this, [this] { OnPortSelChange(); });
        // The keyboard's keys reach the combo, which hands them to its
        // field directly; watch them there.
        combo->installEventFilter(this);
    }
    const int buttons[] = {1009, 1010, 1011, 1012, 1013};
    void (CQelvoDlg::*handlers[])() = {&CQelvoDlg::OnCalFlow, &CQelvoDlg::OnCalOxygen, &CQelvoDlg::OnZeroOxygen,
                                      &CQelvoDlg::OnCalTemperature, &CQelvoDlg::OnCalPressure};
    for (int i = 0; i < 5; ++i) {
        if (auto *button = qobject_cast<QAbstractButton *>(FindControl(this, buttons[i])))
            connect(button, &QAbstractButton::clicked, this, [this, handler = handlers[i]] { (this->*handler)(); });
    }
}

void CQelvoDlg::DoDataExchange(DataExchange &dx)
{
    DDX_Control(dx, 1022, m_comboPort);
    DDX_CBString(dx, 1022, m_strPort);
    DDX_Control(dx, 1021, m_editFlowActual);
    DDX_Text(dx, 1021, m_strFlowActual);
    DDX_Control(dx, 1023, m_editFlowStd);
    DDX_Text(dx, 1023, m_strFlowStd);
    DDX_Control(dx, 1024, m_editPressure);
    DDX_Text(dx, 1024, m_strPressure);
    DDX_Control(dx, 1025, m_editTemperature);
    DDX_Text(dx, 1025, m_strTemperature);
    DDX_Control(dx, 1026, m_editOxygen);
    DDX_Text(dx, 1026, m_strOxygen);
    DDX_Control(dx, 1005, m_editFlowState);
    DDX_Text(dx, 1005, m_strFlowState);
    DDX_Control(dx, 1006, m_editOxygenState);
    DDX_Text(dx, 1006, m_strOxygenState);
    DDX_Control(dx, 1007, m_editPressureState);
    DDX_Text(dx, 1007, m_strPressureState);
    DDX_Control(dx, 1008, m_editTemperatureState);
    DDX_Text(dx, 1008, m_strTemperatureState);
    DDX_Control(dx, 1009, m_btnFlowCal);
    DDX_Control(dx, 1010, m_btnOxygenCal);
    DDX_Control(dx, 1011, m_btnO2Zero);
    DDX_Control(dx, 1012, m_btnTempCal);
    DDX_Control(dx, 1013, m_btnPresCal);
    DDX_Control(dx, 1014, m_editFlowCalState);
    DDX_Control(dx, 1015, m_editOxygenCalState);
    DDX_Control(dx, 1016, m_editO2ZeroState);
    DDX_Control(dx, 1017, m_editTempCalState);
    DDX_Control(dx, 1018, m_editPresCalState);
    DDX_Control(dx, 1027, m_staticTitle);
    DDX_Control(dx, 1051, m_staticLogo);
}

QWidget *CQelvoDlg::GetDlgItem(int id) const
{
    return FindControl(this, id);
}

namespace {
bool isCycleTimer(TimerId id)
{
    return id == TIMER_HANDSHAKE || id == TIMER_REQ_MEASURE || id == TIMER_REQ_STATUS || id == TIMER_REPLY;
}
} // namespace

TimerId CQelvoDlg::SetTimer(TimerId id, int milliseconds)
{
    // One set of ids for the window: the cycle's are armed on the session.
    return isCycleTimer(id) ? m_session.timers().set(id, milliseconds) : m_timers->set(id, milliseconds);
}

bool CQelvoDlg::KillTimer(TimerId id)
{
    return isCycleTimer(id) ? m_session.timers().kill(id) : m_timers->kill(id);
}

void CQelvoDlg::OnTimer(TimerId id)
{
    switch (id) {
    case TIMER_HANDSHAKE:
    case TIMER_REQ_MEASURE:
    case TIMER_REQ_STATUS:
    case TIMER_REPLY:
        m_session.OnTimer(id);
        break;
    case TIMER_BLINK_A:
    case TIMER_BLINK_B:
        OnBlink(id);
        break;
    default:
        break;
    }
}

void CQelvoDlg::OnPortSelChange()
{
    // What the window shows came from the port just closed.
    SetStale(true);
    m_session.ChangePort(m_comboPort ? m_comboPort->currentIndex() : -1);
    // The blinking starts again after the handshake.
    KillTimer(m_blinkTimer);
    // The whole window drawn anew, at once and without hiding it: the lamp
    // cells are cleared, as every paint leaves them, until the next tick.
    if (isVisible())
        repaint();
}

void CQelvoDlg::OnPortBack()
{
    KillTimer(m_blinkTimer);
}

void CQelvoDlg::OnPortFailure(const PortFailure &failure)
{
    SetStale(true);
    switch (failure.kind) {
    case PortFailure::Kind::CannotOpen:
        ShowMessageBox(nullptr, QStringLiteral("不能打开指定的串口%1, 请重新设置!").arg(failure.index + 1),
                       QStringLiteral("错误"), MessageIcon::Error);
        break;
    case PortFailure::Kind::StateUnreadable:
        ShowMessageBox(nullptr, QStringLiteral("错误"), QStringLiteral("不能读取通讯口状态！"), MessageIcon::Information);
        break;
    case PortFailure::Kind::SettingsFailed:
        ShowMessageBox(nullptr, QStringLiteral("错误"), QStringLiteral("通讯口设置失败！"), MessageIcon::Information);
        break;
    }
}

void CQelvoDlg::OnHandshakeFinished(HandshakeOutcome outcome)
{
    if (m_life == Life::Destroyed)
        return;
    // Shown before polling starts: the cycle waits for the box.
    if (outcome == HandshakeOutcome::Unanswered)
        ShowMessageBox(this, QStringLiteral("通讯失败！"), QStringLiteral("提示"), MessageIcon::Information);
    // Blinking starts whether the instrument answered or not.
    m_blinkTimer = SetTimer(TIMER_BLINK_A, BLINK_PERIOD_MS);
}

void CQelvoDlg::DecodeReply(const std::uint8_t *reply, TimerId kind)
{
    m_session.DecodeReply(reply, kind);
}

void CQelvoDlg::ApplyMeasurement(const Measurement &measurement)
{
    const MeasurementTexts texts = MeasurementTextsOf(measurement);
    for (int i = 0; i < READING_COUNT; ++i) {
        if (QLineEdit *edit = this->*READING_CONTROLS[i])
            edit->setText(texts.*READING_TABLE[i].text);
    }
}

void CQelvoDlg::ApplyStatus(const StatusResult &status)
{
    const std::pair<QLineEdit *, const QString *> states[] = {{m_editFlowState, &status.flowState},
                                                              {m_editOxygenState, &status.oxygenState},
                                                              {m_editPressureState, &status.pressureState},
                                                              {m_editTemperatureState, &status.temperatureState}};
    for (const auto &[edit, text] : states) {
        if (edit)
            edit->setText(*text);
    }
    // The lamps and flags are the session's, set already.
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const CalibrationRow &row = status.channels[channel];
        const ChannelControls &controls = CHANNEL_CONTROLS[channel];
        if (QLineEdit *edit = controls.state ? this->*controls.state : nullptr)
            edit->setText(row.text);
        if (MyButton *button = controls.button ? this->*controls.button : nullptr; button && row.buttonEnabled)
            button->setEnabled(*row.buttonEnabled);
    }
    UpdateLampValues();
}

void CQelvoDlg::OnReplyDecoded()
{
    m_staleTimer->start();
    SetStale(false);
}

void CQelvoDlg::SetStale(bool stale)
{
    if (stale)
        m_staleTimer->stop();
    if (stale == m_stale)
        return;
    m_stale = stale;
    // Only the value boxes' text colour changes, never their text.
    ColourControls();
}

std::optional<ControlColours> CQelvoDlg::OnCtlColor(const QWidget *control) const
{
    std::optional<ControlColours> colours = MainWindowColours(ControlId(control));
    // The value boxes, the controls with a background of their own, are
    // dimmed while their readings may be old.
    if (colours && colours->background && m_stale)
        colours->text = StaleValueColour();
    return colours;
}

void CQelvoDlg::DescribeForScreenReaders()
{
    // The boxes are read-only edit boxes, which Qt's own accessibility
    // reads out, text and changes alike: each is named by its caption and
    // described by its unit.
    const auto describe = [](QLineEdit *edit, const QString &name, const QString &unit) {
        if (!edit)
            return;
        edit->setAccessibleName(name);
        edit->setAccessibleDescription(unit);
    };
    for (int i = 0; i < READING_COUNT; ++i)
        describe(this->*READING_CONTROLS[i], QString::fromUtf8(READING_TABLE[i].caption),
                 QString::fromUtf8(READING_TABLE[i].unit));
    // The instrument's states by the labels beside them.
    const std::pair<QLineEdit *, int> states[] = {
        {m_editFlowState, 1047}, {m_editOxygenState, 1048}, {m_editPressureState, 1049}, {m_editTemperatureState, 1050}};
    for (const auto &[edit, label] : states) {
        if (auto *caption = qobject_cast<QLabel *>(GetDlgItem(label)))
            describe(edit, caption->text() + QStringLiteral("状态"), QString());
    }
    // Each calibration's state by its button.
    const std::pair<QLineEdit *, MyButton *> calibrations[] = {{m_editFlowCalState, m_btnFlowCal},
                                                               {m_editOxygenCalState, m_btnOxygenCal},
                                                               {m_editO2ZeroState, m_btnO2Zero},
                                                               {m_editTempCalState, m_btnTempCal},
                                                               {m_editPresCalState, m_btnPresCal}};
    for (const auto &[edit, button] : calibrations) {
        if (button)
            describe(edit, button->text(), QString());
    }
    // The lamps are drawn on the window itself; each has a stand-in that
    // draws nothing, takes no click and no focus, named by the label at
    // its left.
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        auto *marker = new QWidget(this);
        marker->setAttribute(Qt::WA_TransparentForMouseEvents);
        marker->setFocusPolicy(Qt::NoFocus);
        marker->setGeometry(LampRect(channel));
        const auto *caption = qobject_cast<QLabel *>(GetDlgItem(1041 + channel));
        AccessibleLamp::Describe(marker, caption ? caption->text() : QString(),
                                 m_lampState[static_cast<std::size_t>(channel)]);
        m_lampMarkers[static_cast<std::size_t>(channel)] = marker;
    }
}

void CQelvoDlg::UpdateLampValues()
{
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        if (QWidget *marker = m_lampMarkers[static_cast<std::size_t>(channel)])
            AccessibleLamp::SetState(marker, m_lampState[static_cast<std::size_t>(channel)]);
    }
}

void CQelvoDlg::OnCalFlow()
{
    RunCalibration(CH_FLOW);
}

void CQelvoDlg::OnCalOxygen()
{
    RunCalibration(CH_OXYGEN);
}

void CQelvoDlg::OnZeroOxygen()
{
    RunCalibration(CH_O2ZERO);
}

void CQelvoDlg::OnCalTemperature()
{
    RunCalibration(CH_TEMPERATURE);
}

void CQelvoDlg::OnCalPressure()
{
    RunCalibration(CH_PRESSURE);
}

void CQelvoDlg::RunCalibration(int channel)
{
    // The step is the one the flag names now, whatever the status replies
    // say while the dialog is open.
    if (const CalibrationProcedure *procedure = ProcedureOf(channel)) {
        if (const std::optional<SentCalibration> point = AskCalibrationPoint(*procedure, m_lowPointNext[channel]))
            m_session.SendCalibration(*point);
    }
}

void CQelvoDlg::OnDestroy()
{
    if (m_life == Life::Destroyed)
        return;
    m_life = Life::Destroyed;
    // No imaging library to shut down. The session kills the stored cycle
    // timers, and whatever else it has armed.
    m_session.Stop();
    m_staleTimer->stop();
    KillTimer(m_blinkTimer);
    // Whatever else is armed dies with the window.
    m_timers->killAll();
}

void CQelvoDlg::OnMove(int, int)
{
    // Qt repaints what a move uncovers by itself; there is no pending
    // region to flush here.
}

QIcon CQelvoDlg::OnQueryDragIcon() const
{
    // Window managers draw a minimised window from its window icon; Qt has
    // no drag-icon query, so this only answers for whoever asks.
    return m_hIcon;
}

std::uint32_t CQelvoDlg::OnUserMessage(std::uintptr_t, std::intptr_t) const
{
    return QELVO_IDENTIFICATION;
}

void CQelvoDlg::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    OnMove(x(), y());
}

bool CQelvoDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Enter and Esc in the selector are the dialog's keys, as they are in
    // every other control; neither the combo nor its field acts on them.
    if (event->type() == QEvent::KeyPress && m_comboPort && watched == m_comboPort) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape) {
            key->accept();
            keyPressEvent(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QRect CQelvoDlg::LampRect(int channel) const
{
    return LampPanel::LampRect(m_imgLampGreen, channel);
}

QRect CQelvoDlg::LampsAndBoxesRect() const
{
    QRect area;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel)
        area |= LampRect(channel);
    for (int id : OPAQUE_BOXES) {
        if (const QWidget *box = GetDlgItem(id))
            area |= box->geometry();
    }
    if (m_comboPort)
        area |= m_comboPort->geometry();
    return area;
}

void CQelvoDlg::ApplyFonts()
{
    // Given once, in the state that every paint of the window leaves them.
    giveFont(GetDlgItem(1027), m_fontTitle);
    for (int id = 1028; QWidget *control = GetDlgItem(id); ++id) {
        if (id < 1033 || id > 1036) // the units keep the template font
            control->setFont(m_fontLabel);
    }
    for (int id = 1009; QWidget *control = GetDlgItem(id); ++id)
        control->setFont(m_fontLabel);
    for (int id : {1021, 1023, 1024, 1025, 1026, 1005, 1006, 1007, 1008, 1014, 1015, 1016, 1017, 1018})
        giveFont(GetDlgItem(id), m_fontValue);
}

void CQelvoDlg::paintEvent(QPaintEvent *event)
{
    OnPaint(event->region());
}

void CQelvoDlg::OnPaint(const QRegion &region)
{
    // Only what the region touches is drawn: Qt clips to it anyway, and a
    // child's repaint asks for no more than the child.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    if (m_tick != LampPanel::Blink::None) {
        // A blink tick redraws the lamp cells and nothing else.
        DrawLamps(painter, region, m_tick);
        return;
    }

    if (isMinimized()) {
        const int x = (width() - STANDARD_ICON_SIZE + 1) / 2;
        const int y = (height() - STANDARD_ICON_SIZE + 1) / 2;
        m_hIcon.paint(&painter, x, y, STANDARD_ICON_SIZE, STANDARD_ICON_SIZE);
        return;
    }

    // Title band: screen rectangles of the title and of the outer frame,
    // their difference used as client coordinates unchanged.
    if (m_staticTitle) {
        const QRect title(m_staticTitle->mapToGlobal(QPoint(0, 0)), m_staticTitle->size());
        const QRect frame = frameGeometry();
        const QRect band = edges(title.left() - frame.left(), title.top() - frame.top(),
                                 title.left() + title.width() - frame.left(),
                                 title.top() + title.height() - frame.top() - FontScaled(20));
        if (region.intersects(band))
            painter.fillRect(band, m_brushBkgnd);
    }

    // Logo, scaled by 0.3; its clear rectangle ends two rows short. The
    // pictures' places, like their sizes, grow with the dialog units.
    const QSize logo = m_logoScaled.size();
    const QPoint logoAt(FontScaled(80), FontScaled(8));
    if (region.intersects(QRect(logoAt, logo))) {
        painter.fillRect(edges(logoAt.x(), logoAt.y(), logoAt.x() + logo.width(), logoAt.y() - 2 + logo.height()),
                         m_brushBkgnd);
        m_logoScaled.draw(painter, logoAt);
    }

    // The three group icons share the square derived from the logo.
    const int side = logo.height();
    const int iconX[] = {FontScaled(40), FontScaled(250), FontScaled(520)};
    for (std::size_t i = 0; i < m_iconsScaled.size(); ++i) {
        const QRect square(iconX[i], FontScaled(200), side, side);
        if (!region.intersects(square))
            continue;
        painter.fillRect(square, m_brushBkgnd);
        m_iconsScaled[i].draw(painter, square.topLeft());
    }

    // No blink picture in a paint: a blinking lamp stays empty until the
    // next tick.
    DrawLamps(painter, region, LampPanel::Blink::None);
}

void CQelvoDlg::DrawLamps(QPainter &painter, const QRegion &region, LampPanel::Blink blinkPicture)
{
    m_lamps.Draw(painter, region, blinkPicture, m_brushBkgnd, m_lampState);
}

void CQelvoDlg::OnBlink(TimerId id)
{
    KillTimer(id);
    const bool phaseA = id == TIMER_BLINK_A;
    // Only the cells whose picture changes: none while no lamp blinks and
    // every cell already shows its state.
    m_tick = phaseA ? LampPanel::Blink::Red : LampPanel::Blink::Yellow;
    const QRegion cells = m_lamps.Changing(m_tick, m_lampState);
    if (!cells.isEmpty())
        repaint(cells);
    m_tick = LampPanel::Blink::None;
    m_blinkTimer = SetTimer(phaseA ? TIMER_BLINK_B : TIMER_BLINK_A, BLINK_PERIOD_MS);
}
