// SPDX-License-Identifier: GPL-3.0-or-later

#include "FloorWindow.h"

#include "FloorTrend.h"
#include "protocol/Frames.h"
#include "protocol/MeasurementDecoding.h"
#include "protocol/StatusDecoding.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>

namespace {
// The tool's boxes: the five readings, the four sensor states and the five
// calibration states, at the tool's places and sizes.
constexpr int READINGS = 5;
// The position in this table is the box's slot in m_boxes, and readReply fills the boxes by slot:
// 0 to 4 in the order of READING_TABLE, 5 to 8 by its sensor list, 9 to 13 by
// CALIBRATION_CHANNELS. Moving a row means moving its entry there too.
const QRect BOXES[14] = {
    {663, 124, 91, 34}, {374, 124, 91, 34}, {520, 124, 91, 34}, {37, 124, 91, 34}, {206, 124, 91, 34}, // readings
    {324, 296, 86, 34}, {324, 351, 86, 34}, {324, 405, 86, 34}, {324, 459, 86, 34}, // sensor states
    {581, 278, 186, 34}, {581, 336, 186, 34}, {581, 444, 186, 34}, {581, 499, 186, 34}, {581, 390, 186, 34}, // calibrations
};
// The tool's title and port selector, at its places.
const QRect TITLE(215, 19, 417, 49);
const QPoint PORTS(709, 41);
// Only the width is fixed; the height comes from the selector's size hint.
constexpr int PORTS_WIDTH = 84;
// Which calibration box shows which channel, in the order above.
constexpr int CALIBRATION_CHANNELS[5] = {CH_FLOW, CH_OXYGEN, CH_TEMPERATURE, CH_PRESSURE, CH_O2ZERO};
// The most readReply takes at once; whatever lies beyond it is dropped by the next request.
constexpr int REPLY_BYTES = 64;
const QColor FACE(236, 233, 216);

// Ignoring the aspect ratio makes the picture fill lampRect's 38 by 38 cell exactly, so painting
// never has to scale.
QPixmap scaledLamp(const QString &path)
{
    return QPixmap(path).scaled(38, 38, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
} // namespace

FloorWindow::FloorWindow(const QString &device, const QString &pictures)
    : m_green(scaledLamp(pictures + QStringLiteral("/135.png")))
    , m_red(scaledLamp(pictures + QStringLiteral("/138.png")))
    , m_yellow(scaledLamp(pictures + QStringLiteral("/139.png")))
{
    setWindowTitle(QStringLiteral("floor"));
    setFixedSize(810, 566);
    QPalette face = palette();
    face.setColor(QPalette::Window, FACE);
    setPalette(face);
    QFont value(QStringLiteral("宋体"));
    value.setPointSizeF(20);
    for (int i = 0; i < 14; ++i) {
        auto *box = new QLineEdit(this);
        box->setGeometry(BOXES[i]);
        box->setReadOnly(true);
        box->setAlignment(Qt::AlignCenter);
        box->setFocusPolicy(Qt::NoFocus);
        box->setFont(value);
        QPalette colours = box->palette();
        colours.setColor(QPalette::Text, QColor(255, 255, 0));
        colours.setColor(QPalette::Base, Qt::black);
        box->setPalette(colours);
        box->setAutoFillBackground(true);
        m_boxes[static_cast<std::size_t>(i)] = box;
    }
    // Until the first valid status reply every lamp is painted green.
    m_lamps.fill(LAMP_GREEN);

    // The title in the tool's face: 隶书, which the font substitutes give.
    auto *title = new QLabel(QStringLiteral("汽车排气流量分析仪"), this);
    QFont titleFace(QStringLiteral("隶书"));
    titleFace.setPointSizeF(32);
    title->setFont(titleFace);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette blue = title->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    title->setPalette(blue);
    title->setGeometry(TITLE);
    // The port selector as the tool has it: editable, COM1 to COM8 with
    // COM2 current, in the dialog's face, holding the focus.
    m_ports = new QComboBox(this);
    m_ports->setEditable(true);
    // The completer can only be taken away once the selector is editable, since it belongs to the
    // line edit that setEditable creates.
    m_ports->setInsertPolicy(QComboBox::NoInsert);
    m_ports->setCompleter(nullptr);
    QFont dialogFace(QStringLiteral("Times New Roman"));
    dialogFace.setPointSizeF(9);
    m_ports->setFont(dialogFace);
    for (int port = 1; port <= 8; ++port)
        m_ports->addItem(QStringLiteral("COM%1").arg(port));
    // Index 1 is COM2, as the items start with COM1 at 0.
    m_ports->setCurrentIndex(1);
    // The size hint depends on the font and must be asked for after setFont.
    m_ports->setGeometry(QRect(PORTS, QSize(PORTS_WIDTH, m_ports->sizeHint().height())));
    m_ports->setFocus();

    // The port opened is device, whatever the selector shows.
    m_port.setPortName(device);
    m_port.open(QIODevice::ReadWrite);
    // Handshake, then a request every 600 ms, status and measurement in
    // turn, each reply read 300 ms after its request.
    QTimer::singleShot(100, this, [this] {
        // Counted from the constructor, the handshake goes out at about 100 ms, its answer is
        // thrown away unread at 400 ms and the first status request follows at 700 ms.
        m_port.write(reinterpret_cast<const char *>(REQ_HANDSHAKE.data()), REQ_HANDSHAKE.size());
        QTimer::singleShot(300, this, [this] {
            m_port.readAll();
            QTimer::singleShot(300, this, [this] { request(REQ_READ_STATUS, true); });
        });
    });
    m_blink.setInterval(1000);
    connect(&m_blink, &QTimer::timeout, this, &FloorWindow::blink);
    m_blink.start();
}

// Starts one turn of an endless chain: request, readReply 300 ms later, then the next request. A
// second caller would start a second chain, and the two would discard each other's replies.
void FloorWindow::request(const std::array<std::uint8_t, 4> &frame, bool status)
{
    // Late bytes of the previous reply go first, so that the next reply starts at byte 0, where
    // readReply looks for its header.
    m_port.readAll();
    m_port.write(reinterpret_cast<const char *>(frame.data()), frame.size());
    m_awaitingStatus = status;
    QTimer::singleShot(300, this, &FloorWindow::readReply);
}

void FloorWindow::readReply()
{
    const QByteArray bytes = m_port.read(REPLY_BYTES);
    const auto *reply = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    // The size is tested before the header and the decoding, which read from the raw pointer. A
    // short or foreign reply changes nothing on the window.
    if (m_awaitingStatus && bytes.size() >= STATUS_REPLY_SIZE
        && IsReplyHeader(reply, CMD_READ_STATUS, STATUS_REPLY_LENGTH)) {
        const StatusResult status = DecodeStatus(reply);
        const QString *sensors[] = {&status.flowState, &status.oxygenState, &status.pressureState,
                                    &status.temperatureState};
        for (int i = 0; i < 4; ++i)
            m_boxes[static_cast<std::size_t>(READINGS + i)]->setText(*sensors[i]);
        // With i = 4 the zeroing goes to slot 13, which lies at y 390 between oxygen (336) and
        // temperature (444).
        for (int i = 0; i < 5; ++i)
            m_boxes[static_cast<std::size_t>(READINGS + 4 + i)]->setText(status.channels[CALIBRATION_CHANNELS[i]].text);
        for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
            const std::int32_t lamp = status.channels[channel].lamp;
            if (lamp != m_lamps[channel]) {
                m_lamps[channel] = lamp;
                update(lampRect(channel));
            }
        }
    } else if (!m_awaitingStatus && bytes.size() >= MEASURE_REPLY_SIZE
               && IsReplyHeader(reply, CMD_READ_MEASURE, MEASURE_REPLY_LENGTH)) {
        const Measurement measurement = ReadMeasurement(reply);
        const MeasurementTexts texts = MeasurementTextsOf(measurement);
        for (int i = 0; i < READINGS; ++i)
            m_boxes[static_cast<std::size_t>(i)]->setText(texts.*READING_TABLE[i].text);
        if (m_trend)
            m_trend->add(measurement);
    }
    // The chain goes on whether or not the reply was usable, so a lost reply costs one turn. At
    // 300 + 300 ms a turn, each kind is asked for about every 1200 ms.
    QTimer::singleShot(300, this, [this] {
        m_statusNext = !m_statusNext;
        request(m_statusNext ? REQ_READ_STATUS : REQ_READ_MEASURE, m_statusNext);
    });
}

void FloorWindow::blink()
{
    // One phase serves all lamps, so they blink in step: a second red, a second yellow.
    m_phaseRed = !m_phaseRed;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        if (m_lamps[channel] == LAMP_BLINK)
            update(lampRect(channel));
    }
}

QRect FloorWindow::lampRect(int channel) const
{
    // A pitch of 41 leaves 3 pixels between cells; channel 2 starts at y 277 + 82 = 359.
    return QRect(140, 277 + 41 * channel, 38, 38);
}

void FloorWindow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const QRect cell = lampRect(channel);
        // An update for one lamp repaints that cell alone.
        if (!event->region().intersects(cell))
            continue;
        // A lamp in any other state is not drawn, and the window's face shows in its place.
        if (m_lamps[channel] == LAMP_GREEN)
            painter.drawPixmap(cell.topLeft(), m_green);
        else if (m_lamps[channel] == LAMP_BLINK)
            painter.drawPixmap(cell.topLeft(), m_phaseRed ? m_red : m_yellow);
    }
}
