// SPDX-License-Identifier: GPL-3.0-or-later

// The five calibration procedures: members of the main window, which owns
// the port and the low-point flags. Each asks for one point, scales it and
// sends one frame; the instrument reports the progress in its status reply.
#include "app/CQelvoDlg.h"

#include "calibration/CalibrationValues.h"
#include "calibration/SubDialog.h"
#include "device/Frames.h"
#include "platform/MessageBox.h"

#include <optional>

namespace {
const QString GROUP_CAPTION = QStringLiteral("操作提示");
const QString PROMPT_HIGH_FIRST = QStringLiteral("请输入高量程标定点的值：");
const QString PROMPT_LOW_AFTER_HIGH = QStringLiteral("高量程校准成功，请输入低量程标定点值：");
const QString PROMPT_LOW_FIRST = QStringLiteral("请输入低量程标定点的值：");
const QString PROMPT_HIGH_AFTER_LOW = QStringLiteral("低量程校准成功，请输入高量程标定点值：");

// One reference value in box 1005, scaled by the channel's conversion.
struct SinglePoint
{
    QString title;
    QString unit;
    QString hint;
    QString prompt;
    std::uint8_t command;
    std::optional<std::int32_t> (*convert)(double);
};

struct SinglePointAnswer
{
    CalibrationFrame frame;
    double entry;
    std::int32_t v;
};

// The frame to send, or nothing when the technician cancelled. A value
// that does not fit the frame keeps the dialog open, so it never reaches
// the instrument as some other number.
std::optional<SinglePointAnswer> AskSinglePoint(const SinglePoint &point)
{
    double entry = 0;
    SubDialog dlg(&entry, nullptr, nullptr, nullptr);
    dlg.m_title = point.title;
    dlg.m_unit = point.unit;
    dlg.m_unitSup = QString();
    dlg.m_groupCaption = GROUP_CAPTION;
    dlg.m_hint = point.hint;
    dlg.m_prompt = point.prompt;
    std::optional<std::int32_t> v;
    dlg.m_acceptCheck = [&] {
        v = point.convert(entry);
        return v.has_value();
    };
    if (dlg.DoModal() != IDOK)
        return std::nullopt;
    return SinglePointAnswer{CalibrationFrameFor(point.command, *v), entry, *v};
}

// Writes the frame and tells the window's consumers what went out; with no
// port open nothing went anywhere, and there is nothing to tell.
template <std::size_t N>
void Send(CQelvoDlg &dlg, const std::array<std::uint8_t, N> &frame, SentCalibration sent)
{
    dlg.m_com.WriteCom(frame.data(), static_cast<std::int32_t>(frame.size()));
    if (!dlg.m_com.isOpen())
        return;
    sent.portName = dlg.m_com.portName();
    sent.devicePath = dlg.m_com.devicePath();
    sent.frame = QByteArray(reinterpret_cast<const char *>(frame.data()), static_cast<qsizetype>(N));
    Q_EMIT dlg.calibrationSent(sent);
}

// Asks for the point and sends its frame, unless the technician cancelled.
void RunSinglePoint(CQelvoDlg &dlg, const SinglePoint &point, int channel, bool lowPoint)
{
    const std::optional<SinglePointAnswer> answer = AskSinglePoint(point);
    if (!answer)
        return;
    Send(dlg, answer->frame,
         {.channel = channel,
          .procedure = point.title,
          .point = lowPoint ? CalibrationPoint::Low : CalibrationPoint::High,
          .values = {{QString(), answer->entry, point.unit}},
          .v = answer->v});
}
} // namespace

void CQelvoDlg::OnCalFlow()
{
    double standardFlow = 0;
    double pressure = 0;
    double temperature = 0;
    double standardTemperature = 0;
    SubDialog dlg(&standardFlow, &pressure, &temperature, &standardTemperature);
    dlg.m_title = QStringLiteral("流量标定");
    dlg.m_unit = QStringLiteral("m /h");
    dlg.m_unitSup = QStringLiteral("3");
    dlg.m_flowMode = 1;
    dlg.m_extraLabel1 = QStringLiteral("标准流量");
    dlg.m_extraLabel2 = QStringLiteral("压力");
    dlg.m_extraLabel3 = QStringLiteral("温度");
    dlg.m_extraLabel4 = QStringLiteral("KPa");
    dlg.m_extraLabel5 = QStringLiteral("℃");
    dlg.m_extraLabel6 = QStringLiteral("℃");
    dlg.m_extraLabel7 = QStringLiteral("标准温度");
    dlg.m_groupCaption = GROUP_CAPTION;
    dlg.m_hint = QStringLiteral(
        "   仪器进行流量标定时，必须进行两点标定，首先进行高点标定，然后进行低点标定，否则视标定无效。");
    // The step is the one chosen now, whatever the status replies say
    // while the dialog is open.
    const bool lowPoint = m_lowPointNext[CH_FLOW] != 0;
    dlg.m_prompt = lowPoint ? PROMPT_LOW_AFTER_HIGH : PROMPT_HIGH_FIRST;
    std::optional<std::int32_t> v;
    dlg.m_acceptCheck = [&] {
        v = FlowValue(standardFlow, pressure, temperature, standardTemperature);
        return v.has_value();
    };
    if (dlg.DoModal() != IDOK)
        return;
    const CalibrationFrame frame = CalibrationFrameFor(lowPoint ? CMD_FLOW_CAL_LOW : CMD_FLOW_CAL_HIGH, *v);
    Send(*this, frame,
         {.channel = CH_FLOW,
          .procedure = dlg.m_title,
          .point = lowPoint ? CalibrationPoint::Low : CalibrationPoint::High,
          .values = {{dlg.m_extraLabel1, standardFlow, QStringLiteral("m³/h")},
                     {dlg.m_extraLabel2, pressure, dlg.m_extraLabel4},
                     {dlg.m_extraLabel3, temperature, dlg.m_extraLabel5},
                     {dlg.m_extraLabel7, standardTemperature, dlg.m_extraLabel6}},
          .v = *v});
}

void CQelvoDlg::OnCalOxygen()
{
    const bool lowPoint = m_lowPointNext[CH_OXYGEN] != 0;
    RunSinglePoint(*this, {
        QStringLiteral("氧气标定"),
        QStringLiteral("%"),
        QStringLiteral("   仪器进行氧气标定前，请确保风机已经关闭氧气必须进行两点标定，首先进行高点标定，然后进行低点标定，"
                       "否则视标定无效。"),
        lowPoint ? PROMPT_LOW_AFTER_HIGH : PROMPT_HIGH_FIRST,
        lowPoint ? CMD_O2_CAL_LOW : CMD_O2_CAL_HIGH,
        &OxygenValue,
    }, CH_OXYGEN, lowPoint);
}

void CQelvoDlg::OnZeroOxygen()
{
    double unused = 0;
    SubDialog dlg(&unused, nullptr, nullptr, nullptr);
    dlg.m_title = QStringLiteral("氧化锆调零");
    dlg.m_unit = QString();
    dlg.m_unitSup = QString();
    dlg.m_prompt = QStringLiteral("按下确定键后开始氧气调零");
    dlg.m_entryShowCmd = 0;
    dlg.m_groupCaption = GROUP_CAPTION;
    dlg.m_hint = QStringLiteral("   仪器调零前必须开着风机一分钟以上才能进行调零；调零过程中不得将流量分析仪的进口套在被测车辆上；"
                                "仪器附近也不要停放发动机启动的汽车。");
    if (dlg.DoModal() != IDOK)
        return;
    Send(*this, REQ_O2_ZERO, {.channel = CH_O2ZERO, .procedure = dlg.m_title, .point = CalibrationPoint::Zeroing});
}

void CQelvoDlg::OnCalTemperature()
{
    // Temperature starts with its low point: only a flag of exactly 1
    // asks for it.
    const bool lowPoint = m_lowPointNext[CH_TEMPERATURE] == 1;
    RunSinglePoint(*this, {
        QStringLiteral("温度标定"),
        QStringLiteral("℃"),
        QStringLiteral(
            "   仪器进行温度标定时，必须进行两点标定，首先进行低点标定，然后进行高点标定，否则视标定无效。"),
        lowPoint ? PROMPT_LOW_FIRST : PROMPT_HIGH_AFTER_LOW,
        lowPoint ? CMD_TEMP_CAL_LOW : CMD_TEMP_CAL_HIGH,
        &TemperatureValue,
    }, CH_TEMPERATURE, lowPoint);
}

void CQelvoDlg::OnCalPressure()
{
    const bool lowPoint = m_lowPointNext[CH_PRESSURE] != 0;
    RunSinglePoint(*this, {
        QStringLiteral("压力标定"),
        QStringLiteral("kPa"),
        QStringLiteral(
            "   仪器进行压力标定时，必须进行两点标定，首先进行高点标定，然后进行低点标定，否则视标定无效。"),
        lowPoint ? PROMPT_LOW_AFTER_HIGH : PROMPT_HIGH_FIRST,
        lowPoint ? CMD_PRES_CAL_LOW : CMD_PRES_CAL_HIGH,
        &PressureValue,
    }, CH_PRESSURE, lowPoint);
}
