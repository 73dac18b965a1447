// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/TemplateDialog.h"

#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>

class DataExchange;
class MyButton;
class QLineEdit;

// The modal calibration input dialog (template 145). One class serves
// three uses: one value with its unit, the four flow values in a layout of
// their own (m_flowMode), and a bare confirmation (entry hidden through
// m_entryShowCmd). The caller fills the members, runs DoModal() and reads
// its output locations after IDOK.
class SubDialog : public TemplateDialog
{
    Q_OBJECT

public:
    // Null where the caller wants no value. The locations must outlive the
    // run of the dialog.
    SubDialog(double *out1, double *out2, double *out3, double *out4, QWidget *parent = nullptr);
    ~SubDialog() override;

    // Builds the controls, initialises them and runs the dialog modally:
    // IDOK (1) after an accepted OK, IDCANCEL (2) otherwise.
    int DoModal();

    bool OnInitDialog();
    void DoDataExchange(DataExchange &dx) override;
    void OnOK() override;
    void OnCancel() override;
    // By the control's id: blue on white in the entry boxes, blue
    // captions, the hint and the red group caption on the panel colour.
    std::optional<ControlColours> OnCtlColor(const QWidget *control) const override;

    // Members, in declaration order; the caller assigns them directly.
    double *m_pOut1;
    double *m_pOut2;
    double *m_pOut3;
    double *m_pOut4;
    QFont m_promptFont;
    QFont m_textFont;
    QFont m_entryFont;
    QString m_title;
    std::int32_t m_entryShowCmd = 5; // 5 shows entry box 1005, 0 hides it
    std::int32_t m_flowMode = 0;
    QString m_prompt = QStringLiteral("m_String1");
    QString m_hint = QStringLiteral("m_String2");
    QString m_groupCaption = QStringLiteral("m_String3");
    QString m_unit = QStringLiteral("m_String4");
    MyButton *m_okButton = nullptr;
    MyButton *m_cancelButton = nullptr;
    double m_value1 = 0;
    QString m_unitSup;
    QLineEdit *m_entryBox = nullptr;
    double m_value3 = 0;
    double m_value2 = 0;
    QString m_extraLabel1;
    QString m_extraLabel2;
    QString m_extraLabel3;
    QString m_extraLabel4;
    QString m_extraLabel5;
    double m_value4 = 0;
    QString m_extraLabel6;
    QString m_extraLabel7;

    // The caller's last word on an OK, asked after the values have reached
    // the output locations: false keeps the dialog open with the rejection
    // hint, as a refused flow entry does. Empty: every OK that passed the
    // dialog's own checks is accepted.
    std::function<bool()> m_acceptCheck;

    // Shown in place of the hint when an OK is refused.
    static const QString REJECTION_HINT;

protected:
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void CreateControls();
    void ApplyPaintState();
    void ShowRejection();
};
