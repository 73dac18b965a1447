// SPDX-License-Identifier: GPL-3.0-or-later

#include "calibration/SubDialog.h"

#include "calibration/SubDialogColours.h"
#include "platform/DataExchange.h"
#include "platform/DialogTemplate.h"
#include "platform/MessageBox.h"
#include "platform/StaysRestored.h"
#include "protocol/CalibrationPlan.h"
#include "protocol/CalibrationValues.h"
#include "protocol/EntryMessages.h"
#include "protocol/PointEntryCheck.h"
#include "ui/MyButton.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

#include <span>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {
constexpr int SUB_TEMPLATE = 145;
constexpr std::int32_t ENTRY_HIDDEN = 0; // the show command that hides
// The entry box of each of a point's values, in the plan's order.
constexpr int VALUE_BOXES[MAX_POINT_VALUES] = {1005, 1006, 1007, 1008};

QFont pointFont(const QString &face, int points)
{
    QFont font(face);
    font.setPointSize(points);
    return font;
}

// Where the flow mode puts its controls, in client pixels for a 96-dpi
// font, in the order they are placed.
struct Placement
{
    int id, x, y, width, height;
};

constexpr Placement FLOW_LAYOUT[] = {
    {1027, 10, 10, 390, 30},  // prompt
    {1008, 20, 120, 80, 30},  // standard temperature
    {1007, 280, 60, 80, 30},  // temperature
    {1006, 150, 60, 80, 30},  // pressure
    {1005, 20, 60, 80, 30},   // standard flow
    {1030, 110, 70, 50, 30},  // unit of the standard flow
    {1031, 118, 65, 10, 12},  // its superscript
    {1039, 240, 70, 50, 30},  // unit of the pressure
    {1040, 370, 70, 50, 30},  // unit of the temperature
    {1041, 110, 130, 50, 30}, // unit of the standard temperature
    {1036, 20, 40, 80, 20},   // captions of the four boxes
    {1037, 150, 40, 80, 20},
    {1038, 280, 40, 80, 20},
    {1042, 20, 100, 80, 20},
};
} // namespace

const QString SubDialog::REJECTION_HINT = RejectedPointMessage();

SubDialog::SubDialog(double *out1, double *out2, double *out3, double *out4, QWidget *parent)
    : TemplateDialog(parent)
    , m_pOut1(out1)
    , m_pOut2(out2)
    , m_pOut3(out3)
    , m_pOut4(out4)
    , m_promptFont(pointFont(QStringLiteral("宋体"), 12))
    , m_textFont(pointFont(QStringLiteral("宋体"), 10))
    , m_entryFont(pointFont(QStringLiteral("Times New Roman"), 16))
{
    // Caption with a close box only: no minimise, no maximise, no help.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Some window managers draw a minimise button all the same.
    new StaysRestored(this);
}

SubDialog::~SubDialog() = default;

int SubDialog::DoModal()
{
    OnInitDialog();
    return exec() == IDOK ? IDOK : IDCANCEL;
}

void SubDialog::CreateControls()
{
    CreateFromTemplate(SUB_TEMPLATE, &MyButton::Create);
    if (auto *ok = qobject_cast<QAbstractButton *>(FindControl(this, IDOK)))
        connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    if (auto *cancel = qobject_cast<QAbstractButton *>(FindControl(this, IDCANCEL)))
        connect(cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

bool SubDialog::OnInitDialog()
{
    CreateControls();
    setWindowTitle(m_title);
    UpdateData(false);
    ColourControls();
    // What every paint would apply: all of it is settled before the
    // dialog shows, and nothing changes it while it runs.
    ApplyPaintState();
    // Each entry box is named by its caption, as a screen reader finds it:
    // the prompt over the one box, or the four captions of the flow.
    const std::pair<int, int> flowCaptions[] = {{1036, 1005}, {1037, 1006}, {1038, 1007}, {1042, 1008}};
    const std::pair<int, int> promptOnly[] = {{1027, 1005}};
    for (const auto &[caption, entry] : m_flowMode != 0 ? std::span<const std::pair<int, int>>(flowCaptions)
                                                        : std::span<const std::pair<int, int>>(promptOnly)) {
        if (auto *label = qobject_cast<QLabel *>(FindControl(this, caption)))
            label->setBuddy(FindControl(this, entry));
    }
    // As every dialog opens: the first entry box has the focus with its
    // text selected, so that typing replaces the 0 instead of adding to it.
    FocusFirstControl(this);
    return true;
}

std::optional<ControlColours> SubDialog::OnCtlColor(const QWidget *control) const
{
    return SubDialogColours(ControlId(control));
}

void SubDialog::DoDataExchange(DataExchange &dx)
{
    DDX_Control(dx, IDOK, m_okButton);
    DDX_Control(dx, IDCANCEL, m_cancelButton);
    DDX_Control(dx, 1005, m_entryBox);
    DDX_Text(dx, 1027, m_prompt);
    DDX_Text(dx, 1028, m_hint);
    DDX_Text(dx, 1029, m_groupCaption);
    DDX_Text(dx, 1030, m_unit);
    DDX_Text(dx, 1031, m_unitSup);
    DDX_Text(dx, 1036, m_extraLabel1);
    DDX_Text(dx, 1037, m_extraLabel2);
    DDX_Text(dx, 1038, m_extraLabel3);
    DDX_Text(dx, 1039, m_extraLabel4);
    DDX_Text(dx, 1040, m_extraLabel5);
    DDX_Text(dx, 1041, m_extraLabel6);
    DDX_Text(dx, 1042, m_extraLabel7);
    // The four boxes in the order, and with the ranges, of the flow's
    // values, as qelvo-cli checks them: the first failure stops the
    // exchange and is the one reported. A single value uses the first box;
    // the others stay hidden with their 0.
    double *const values[MAX_POINT_VALUES] = {&m_value1, &m_value2, &m_value3, &m_value4};
    const std::span<const PointValue> flow = ProcedureOf(CH_FLOW)->values;
    for (const EntryStep &step : EntryOrder(MAX_POINT_VALUES)) {
        const int id = VALUE_BOXES[step.entry];
        double &value = *values[step.entry];
        if (step.kind == EntryStep::Read)
            DDX_Text(dx, id, value);
        else if (const std::optional<EntryRange> &range = flow[step.entry].range)
            DDV_MinMaxDouble(dx, id, value, range->minimum, range->maximum);
    }
}

void SubDialog::ApplyPaintState()
{
    if (m_entryBox)
        m_entryBox->setVisible(m_entryShowCmd != ENTRY_HIDDEN);

    if (QWidget *prompt = FindControl(this, 1027))
        prompt->setFont(m_promptFont);
    for (int id : {1028, 1029, 1030, 1031, 1036, 1037, 1038, 1039, 1040, 1041, 1042}) {
        if (QWidget *control = FindControl(this, id))
            control->setFont(m_textFont);
    }
    for (int id = 1005; id <= 1008; ++id) {
        if (QWidget *control = FindControl(this, id))
            control->setFont(m_entryFont);
    }
    // The buttons by their standard ids, up to the first id without one.
    for (int id = 1; QWidget *control = FindControl(this, id); ++id)
        control->setFont(m_textFont);

    if (m_flowMode != 0) {
        for (const Placement &p : FLOW_LAYOUT) {
            if (QWidget *control = FindControl(this, p.id)) {
                QRect rect(FontScaled(p.x), FontScaled(p.y), FontScaled(p.width), FontScaled(p.height));
                // The superscript's cell ends at its baseline; a face whose
                // ascent grows faster than the units keeps the digit whole.
                if (p.id == 1031)
                    rect.setHeight(qMax(rect.height(), QFontMetrics(control->font()).ascent() + 1));
                control->setGeometry(rect);
                control->show();
            }
        }
    }
}

void SubDialog::ShowRejection()
{
    m_hint = REJECTION_HINT;
    SetControlText(FindControl(this, 1028), m_hint);
}

void SubDialog::OnOK()
{
    if (!UpdateData(true))
        return;
    if (m_pOut1)
        *m_pOut1 = m_value1;
    if (m_pOut2)
        *m_pOut2 = m_value2;
    if (m_pOut3)
        *m_pOut3 = m_value3;
    if (m_pOut4)
        *m_pOut4 = m_value4;
    // Only the flow procedure hands over four locations. Both values have
    // passed their 0 to 1000 checks, so the conversions are safe.
    if (m_pOut1 && m_pOut2 && m_pOut3 && m_pOut4) {
        if (FlowPointRefused(*m_pOut1, *m_pOut2)) {
            ShowRejection();
            return;
        }
    }
    if (m_acceptCheck && !m_acceptCheck()) {
        ShowRejection();
        return;
    }
    done(IDOK);
}

void SubDialog::OnCancel()
{
    done(IDCANCEL);
}

bool SubDialog::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
#ifdef Q_OS_WIN
    // A press on the caption, the border or the system-menu icon is
    // dropped, so the dialog cannot be dragged away from where it opened.
    // Elsewhere the window manager owns the frame and no press reaches us.
    if (eventType == "windows_generic_MSG") {
        const MSG *msg = static_cast<const MSG *>(message);
        const auto hit = static_cast<int>(msg->wParam);
        if (msg->message == WM_NCLBUTTONDOWN && hit != HTMINBUTTON && hit != HTMAXBUTTON && hit != HTCLOSE) {
            *result = 0;
            return true;
        }
    }
#endif
    return QDialog::nativeEvent(eventType, message, result);
}
