// SPDX-License-Identifier: GPL-3.0-or-later

#include "calibration/PointEntry.h"

#include "calibration/SubDialog.h"
#include "platform/MessageBox.h"

namespace {
// Fills the dialog from a procedure's texts, runs it and packs the accepted entries into a
// SentCalibration, without sending anything. The port, device path and frame are left unset in the
// result.
const QString GROUP_CAPTION = QStringLiteral("操作提示");
} // namespace

std::optional<SentCalibration> AskCalibrationPoint(const CalibrationProcedure &procedure,
                                                   std::int32_t lowPointNext, QWidget *parent)
{
    const CalibrationPoint point = procedure.nextPoint(lowPointNext);
    const std::span<const PointValue> asked = procedure.values;
    // A full set of four values selects the flow layout. Otherwise the last three pointers are
    // null, and the dialog skips them when it stores its entries.
    const bool flow = asked.size() == MAX_POINT_VALUES;
    PointValues values{};
    SubDialog dlg(&values[0], flow ? &values[1] : nullptr, flow ? &values[2] : nullptr, flow ? &values[3] : nullptr,
                  parent);
    dlg.m_title = procedure.caption;
    // A procedure may ask for no values, and then there is no asked[0] to read.
    dlg.m_unit = asked.empty() ? QString() : asked[0].unit;
    dlg.m_unitSup = asked.empty() ? QString() : asked[0].unitSup;
    dlg.m_groupCaption = GROUP_CAPTION;
    dlg.m_hint = procedure.hint;
    dlg.m_prompt = procedure.promptFor(point);
    if (procedure.isZeroing())
        dlg.m_entryShowCmd = 0;
    if (flow) {
        dlg.m_flowMode = 1;
        dlg.m_extraLabel1 = asked[0].label;
        dlg.m_extraLabel2 = asked[1].label;
        dlg.m_extraLabel3 = asked[2].label;
        dlg.m_extraLabel4 = asked[1].unit;
        dlg.m_extraLabel5 = asked[2].unit;
        dlg.m_extraLabel6 = asked[3].unit;
        dlg.m_extraLabel7 = asked[3].label;
    }
    std::optional<std::int32_t> v;
    if (procedure.convert) {
        // The dialog stores its entries in `values` before this check runs, so convert() sees what
        // was just typed. A refusal leaves `v` empty and the dialog open.
        dlg.m_acceptCheck = [&] {
            v = procedure.convert(values);
            return v.has_value();
        };
    }
    if (dlg.DoModal() != IDOK)
        return std::nullopt;

    // `v` stays empty for a procedure without a conversion.
    SentCalibration sent{.channel = procedure.channel, .procedure = procedure.caption, .point = point, .v = v};
    for (std::size_t i = 0; i < asked.size(); ++i)
        sent.values.append({asked[i].label, values[i], asked[i].journalUnit});
    return sent;
}
