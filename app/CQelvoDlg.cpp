// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/CQelvoDlg.h"

#include "app/IdentServer.h"
#include "device/PortMap.h"
#include "device/PortWatcher.h"
#include "platform/DataExchange.h"
#include "platform/DialogTemplate.h"
#include "platform/WindowCentring.h"
#include "platform/WindowTimers.h"
#include "ui/MyButton.h"
#include "ui/MainWindowColours.h"
#include "ui/PngResource.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {
constexpr int MAIN_TEMPLATE = 102;
constexpr int ID_PORT_SELECTOR = 1022;
constexpr std::int32_t BAUD = 9600;
} // namespace

CQelvoDlg::CQelvoDlg(QWidget *parent)
    : QDialog(parent)
    , m_timers(new WindowTimers([this](TimerId id) { OnTimer(id); }, this))
    , m_portWatcher(new PortWatcher(m_com, BAUD, [this] { OnPortBack(); }, this))
{
    m_hIcon = LoadIconResource(128);
    m_lampState.fill(LAMP_GREEN);
    m_lowPointNext.fill(0);
    m_lowPointNext[CH_TEMPERATURE] = 1;

    // Fixed size; title bar with close and minimise boxes and no maximise
    // box; a top-level window of its own, so it has its own task-bar entry.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Centred on the screen as it opens, by the frame the window manager
    // gives it.
    new WindowCentring(this);
}

CQelvoDlg::~CQelvoDlg()
{
    if (m_initialised && !m_destroyed)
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
    m_strPort = QStringLiteral("COM2");
    // 2. Any failure has been reported already, before the window shows.
    m_com.OpenCom(1, BAUD);
    // 3. The dialog's own initialisation: controls, port list, binding.
    CreateControls();
    UpdateData(false);
    // 4. Big and small icon alike: Qt takes every size from one icon.
    setWindowIcon(m_hIcon);
    // 5. Point fonts, sizes given in tenths of a point.
    m_fontValue = QFont(QStringLiteral("宋体"));
    m_fontValue.setPointSizeF(200 / 10.0);
    m_fontTitle = QFont(QStringLiteral("隶书"));
    m_fontTitle.setPointSizeF(320 / 10.0);
    m_fontLabel = QFont(QStringLiteral("宋体"));
    m_fontLabel.setPointSizeF(120 / 10.0);
    // 6. QImage needs no imaging-library start-up.
    // 7. The window's pictures.
    m_imgLogo = LoadPngResource(141, "png");
    m_imgLampGreen = LoadPngResource(135, "png");
    m_imgLampRed = LoadPngResource(138, "png");
    m_imgLampYellow = LoadPngResource(139, "png");
    m_imgMeasureIcon = LoadPngResource(142, "png");
    m_imgStatusIcon = LoadPngResource(144, "png");
    m_imgCalibIcon = LoadPngResource(143, "png");
    // 8. The background brush, in the button-face colour; the window's own
    // background is that colour too, so cleared cells match it.
    m_brushBkgnd = QBrush(QApplication::palette().color(QPalette::Button));
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, m_brushBkgnd.color());
    setPalette(windowPalette);
    ApplyControlColours(this, MainWindowColours);
    ApplyFonts();
    // 9. The poll cycle starts with the handshake.
    SetTimer(TIMER_HANDSHAKE, 100);
    m_initialised = true;
    // 10. The first tab stop, the port selector, takes the focus.
    if (m_comboPort)
        m_comboPort->setFocus();
    return true;
}

void CQelvoDlg::CreateControls()
{
    const DialogTemplate dialogTemplate = DialogTemplate::load(MAIN_TEMPLATE);
    BuildDialog(this, dialogTemplate, [](QWidget *parent) { return new MyButton(parent); });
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

bool CQelvoDlg::UpdateData(bool saveAndValidate)
{
    DataExchange dx(this, saveAndValidate);
    DoDataExchange(dx);
    return !dx.failed();
}

QWidget *CQelvoDlg::GetDlgItem(int id) const
{
    return FindControl(this, id);
}

TimerId CQelvoDlg::SetTimer(TimerId id, int milliseconds)
{
    return m_timers->set(id, milliseconds);
}

bool CQelvoDlg::KillTimer(TimerId id)
{
    return m_timers->kill(id);
}

void CQelvoDlg::OnTimer(TimerId id)
{
    // A fresh, zeroed scratch buffer for every timer event.
    std::uint8_t scratch[SCRATCH_BUFFER_SIZE] = {};
    switch (id) {
    case TIMER_HANDSHAKE:
        OnHandshake(scratch);
        break;
    case TIMER_REQ_MEASURE:
    case TIMER_REQ_STATUS:
        OnRequest(id);
        break;
    case TIMER_REPLY:
        OnReply(scratch);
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
    const int index = m_comboPort ? m_comboPort->currentIndex() : -1;
    if (index >= 0 && index < PortMap::SELECTOR_PORTS) {
        m_com.CloseCom();
        m_com.OpenCom(index, BAUD);
    }
    // The whole window drawn anew, at once and without hiding it: the lamp
    // cells are cleared, as every paint leaves them, until the next tick.
    if (isVisible())
        repaint();
    RestartCycle();
}

void CQelvoDlg::OnDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    // No imaging library to shut down.
    KillTimer(m_pollTimer);
    KillTimer(m_replyTimer);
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

void CQelvoDlg::accept()
{
    if (UpdateData(true))
        QDialog::accept();
}

void CQelvoDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            accept();
            return;
        case Qt::Key_Escape:
            reject();
            return;
        default:
            break;
        }
    }
    QDialog::keyPressEvent(event);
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
