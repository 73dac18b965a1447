// SPDX-License-Identifier: GPL-3.0-or-later

#include "report/PdfReport.h"

#include "report/ReportTexts.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

using namespace ReportTexts;

namespace {
constexpr qreal MARGIN_MM = 15;
// Inside the margins an A4 page is 297 - 30 = 267 mm high; the head and the foot take 11 and 9 of
// it, which leaves 247 mm for content.
constexpr qreal HEAD_MM = 11;   // the page's own head: the title and the number
constexpr qreal FOOT_MM = 9;    // the page's foot: the page and the simulated mark
constexpr qreal PAD_MM = 1;     // inside each cell
constexpr qreal LABEL_MM = 62;  // the head's labels
// The table's columns, in millimetres, across the 180 mm inside the margins.
constexpr qreal COLUMN_MM[COLUMN_COUNT] = {20, 15, 30, 24, 18, 25, 18, 30};

QFont face(qreal points, bool bold = false)
{
    // Latin from the window's Times New Roman, the Chinese from its 宋体,
    // through the substitutes the window installs.
    QFont font;
    font.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("宋体")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The forced break puts the Chinese above the English in a column's head, whatever the column's
// width. The English is read as Latin-1, so it must hold no character beyond that set.
QString twoLines(const Bilingual &label)
{
    return QString::fromUtf8(label.chinese) + QLatin1Char('\n') + QLatin1String(label.english);
}
} // namespace

// The record is kept by reference and must outlive this object.
PdfReport::PdfReport(const CalibrationRecord &record)
    : m_record(record), m_body(face(9)), m_small(face(8)), m_bold(face(9, true)), m_title(face(16, true)),
      m_heading(face(11, true))
{
}

void PdfReport::prepare(QPagedPaintDevice &device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(MARGIN_MM, MARGIN_MM, MARGIN_MM, MARGIN_MM), QPageLayout::Millimeter));
}

// The counting pass must come first: it gives the y that "page x of y" prints on every page. Both
// passes have to break pages at the same places, so whatever moves m_y or calls ensureRoom must
// not depend on the painter.
bool PdfReport::paint(QPagedPaintDevice &device)
{
    m_pages = run(device, nullptr);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    run(device, &painter);
    return painter.end();
}

qreal PdfReport::mm(qreal millimetres) const
{
    return millimetres * m_device->logicalDpiY() / 25.4;
}

// Measures with the device's own metrics and the word wrap that drawText uses, so that the text
// fits the height found here. The rectangle is made far taller than any page so that only the
// width limits the text.
qreal PdfReport::heightOf(const QString &text, const QFont &font, qreal width) const
{
    const QFontMetricsF metrics(font, m_device);
    return metrics.boundingRect(QRectF(0, 0, width, 1e9), Qt::TextWordWrap, text).height();
}

// The tallest cell sets the height. The padding taken off each width and added to the height must
// match the inset in drawRow, or the text would wrap differently from how it was measured.
qreal PdfReport::rowHeight(const QStringList &cells, const QFont &font) const
{
    qreal height = 0;
    for (qsizetype i = 0; i < cells.size(); ++i)
        height = std::max(height, heightOf(cells[i], font, m_columns[i] - 2 * mm(PAD_MM)));
    return height + 2 * mm(PAD_MM);
}

// Does nothing in the counting pass, so callers need no check of their own; they move m_y
// themselves.
void PdfReport::drawText(const QRectF &rect, const QString &text, const QFont &font, int flags)
{
    if (!m_painter)
        return;
    m_painter->setFont(font);
    m_painter->drawText(rect, Qt::TextWordWrap | flags, text);
}

// The height must come from rowHeight with the same cells and font. The grey of a head is filled
// before the border and the text, which it would otherwise cover.
void PdfReport::drawRow(const QStringList &cells, const QFont &font, qreal height, bool head)
{
    if (m_painter) {
        qreal x = m_area.left();
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const QRectF cell(x, m_y, m_columns[i], height);
            if (head)
                m_painter->fillRect(cell, QColor(0xe8, 0xe8, 0xe8));
            m_painter->setPen(QPen(Qt::black, mm(0.2)));
            m_painter->drawRect(cell);
            drawText(cell.adjusted(mm(PAD_MM), mm(PAD_MM), -mm(PAD_MM), -mm(PAD_MM)), cells[i], font);
            x += m_columns[i];
        }
    }
    // Outside the painter's check: the counting pass has to move down as well.
    m_y += height;
}

// Kept apart from tableHead because run needs the height before it decides whether a section still
// fits on the page.
qreal PdfReport::tableHeadHeight() const
{
    QStringList head;
    for (const Bilingual &column : COLUMNS)
        head << twoLines(column);
    return rowHeight(head, m_small);
}

void PdfReport::tableHead()
{
    QStringList head;
    for (const Bilingual &column : COLUMNS)
        head << twoLines(column);
    drawRow(head, m_small, tableHeadHeight(), true);
}

// Called once for each page, after its content, when it is known whether the page needs the
// simulated mark. In the counting pass only the flag changes.
void PdfReport::finishPage()
{
    m_pageSimulated = m_pageSimulated || m_inSimulated;
    if (m_painter) {
        // The page's head: the title and the number, and a rule.
        const qreal headLine = m_area.top() + mm(6);
        drawText(QRectF(m_area.left(), m_area.top(), m_area.width() / 2, mm(6)),
                 TITLE.both() + QStringLiteral(" · ") + m_record.station, m_small);
        drawText(QRectF(m_area.center().x(), m_area.top(), m_area.width() / 2, mm(6)),
                 NUMBER.both() + QStringLiteral(" ") + m_record.number, m_small, Qt::AlignRight);
        m_painter->setPen(QPen(Qt::black, mm(0.3)));
        m_painter->drawLine(QPointF(m_area.left(), headLine), QPointF(m_area.right(), headLine));
        // The foot: the page, and the mark of a simulated instrument.
        const qreal footLine = m_area.bottom() - mm(6);
        m_painter->drawLine(QPointF(m_area.left(), footLine), QPointF(m_area.right(), footLine));
        // The rule lies 6 mm above the bottom and the text fills the 5 mm below it. With FOOT_MM
        // at 9, content stops 3 mm above the rule.
        const QRectF foot(m_area.left(), footLine + mm(1), m_area.width(), mm(5));
        drawText(foot, pageText(m_page, m_pages), m_small, Qt::AlignRight);
        // The save and restore undo the shift and the rotation, without which the box in the foot
        // would be drawn askew.
        if (m_pageSimulated) {
            // Across the page as well, light enough to read what it covers.
            m_painter->save();
            m_painter->translate(m_area.center());
            m_painter->rotate(-35);
            QFont big = m_title;
            big.setPointSizeF(44);
            m_painter->setFont(big);
            m_painter->setPen(QColor(0, 0, 0, 40));
            // The origin is now the centre of the page, so the rectangle is laid evenly around it;
            // its double width keeps the words on one line.
            const QRectF across(-m_area.width(), -mm(15), 2 * m_area.width(), mm(30));
            m_painter->drawText(across, Qt::AlignCenter, QStringLiteral("模拟 SIMULATED"));
            m_painter->restore();
            const QString mark = QStringLiteral("%1 · SIMULATED").arg(SIMULATED.both());
            const QRectF box(foot.left(), foot.top(), mm(70), foot.height());
            m_painter->setPen(QPen(Qt::black, mm(0.4)));
            m_painter->drawRect(box);
            drawText(box, mark, m_bold, Qt::AlignCenter);
        }
    }
}

// The first call, with m_page at 0, has no page to finish and asks the device for none, as
// beginning to paint already opened one.
void PdfReport::newPage()
{
    if (m_page > 0) {
        finishPage();
        if (m_painter)
            m_device->newPage();
    }
    ++m_page;
    // A section that runs on from the page before brings its mark along; m_pageReal is left for
    // run to set once something real is placed here.
    m_pageSimulated = m_inSimulated;
    m_pageReal = false;
    m_y = m_top;
}

// At the top of a page the answer is false however tall the item is: another page would give no
// more room and would leave this one blank. True tells the caller that a page was begun, so that
// it can repeat the table's head.
bool PdfReport::ensureRoom(qreal height)
{
    if (m_y + height <= m_bottom || m_y == m_top)
        return false;
    newPage();
    return true;
}

// The device is set first, since mm and the measuring methods read it. The page's state is reset
// here because the same object makes both passes.
int PdfReport::run(QPagedPaintDevice &device, QPainter *painter)
{
    m_device = &device;
    m_painter = painter;
    m_page = 0;
    m_inSimulated = false;
    m_area = device.pageLayout().paintRectPixels(device.logicalDpiY());
    m_area.moveTopLeft(QPointF(0, 0)); // the painter starts inside the margins
    m_top = m_area.top() + mm(HEAD_MM);
    m_bottom = m_area.bottom() - mm(FOOT_MM);
    // The columns fill the width the device gives, in their proportions.
    qreal total = 0;
    for (qreal width : COLUMN_MM)
        total += width;
    // On a width of 180 mm the columns keep their sizes; on 160 mm a column of 30 becomes 160 * 30
    // / 180, about 26.7 mm.
    m_columns.clear();
    for (qreal width : COLUMN_MM)
        m_columns << m_area.width() * width / total;
    // Needs m_top, as it sets m_y to it.
    newPage();

    // The head of the record.
    const qreal titleHeight = heightOf(TITLE.both(), m_title, m_area.width());
    drawText(QRectF(m_area.left(), m_y, m_area.width(), titleHeight), TITLE.both(), m_title);
    m_y += titleHeight + mm(3);
    // The label and the value wrap separately, and the taller of the two sets how far the next
    // field moves down.
    const auto headField = [&](const Bilingual &label, const QString &value) {
        const qreal width = m_area.width() - mm(LABEL_MM);
        const qreal height = std::max(heightOf(label.both(), m_bold, mm(LABEL_MM)), heightOf(value, m_body, width));
        drawText(QRectF(m_area.left(), m_y, mm(LABEL_MM), height), label.both(), m_bold);
        drawText(QRectF(m_area.left() + mm(LABEL_MM), m_y, width, height), value, m_body);
        m_y += height + mm(1);
    };
    for (const HeadField &head : headFields(m_record))
        headField(head.label, head.value);
    m_y += mm(2);

    if (m_record.sections.isEmpty()) {
        const QString none = NONE.both() + QLatin1Char('.');
        const qreal height = heightOf(none, m_heading, m_area.width());
        m_y += mm(4);
        drawText(QRectF(m_area.left(), m_y, m_area.width(), height), none, m_heading);
        m_y += height + mm(4);
    }
    for (const RecordSection &section : m_record.sections) {
        // A simulated instrument's points never share a page with the real
        // one's, so that the mark of each page is true of all it shows.
        if (section.simulated && m_pageReal)
            newPage();
        m_inSimulated = section.simulated;
        const QString title = PORT.both() + QLatin1Char(' ') + portText(section)
            + (section.simulated ? QStringLiteral(" · ") + SIMULATED.both() : QString());
        const qreal titleHeight = heightOf(title, m_heading, m_area.width()) + mm(2);
        // Counted together with the title and the table's head, so that these do not stand at the
        // foot of a page without a row under them.
        const qreal firstRow = section.points.isEmpty() ? 0 : rowHeight(cells(section.points.first()), m_body);
        ensureRoom(mm(3) + titleHeight + tableHeadHeight() + firstRow);
        m_pageSimulated = m_pageSimulated || m_inSimulated;
        m_pageReal = m_pageReal || !m_inSimulated;
        m_y += mm(3);
        drawText(QRectF(m_area.left(), m_y, m_area.width(), titleHeight), title, m_heading);
        m_y += titleHeight;
        tableHead();
        for (const RecordPoint &point : section.points) {
            const QStringList row = cells(point);
            const qreal height = rowHeight(row, m_body);
            // The row is measured before the page is chosen, and the head is drawn again before
            // the row goes on the new page.
            if (ensureRoom(height)) {
                m_pageReal = !m_inSimulated;
                tableHead();
            }
            drawRow(row, m_body, height, false);
        }
        m_y += mm(2);
        for (const RecordPoint &point : section.points) {
            if (point.succeeded)
                continue;
            const QString line = failedLine(point);
            const qreal height = heightOf(line, m_body, m_area.width());
            // No table head is repeated here: these lines stand below the table, across the full
            // width.
            ensureRoom(height);
            m_pageReal = m_pageReal || !m_inSimulated;
            drawText(QRectF(m_area.left(), m_y, m_area.width(), height), line, m_body);
            m_y += height + mm(0.5);
        }
    }
    // A new page begun for the closing part shows no instrument's points and gets no mark. A page
    // already marked keeps its mark, which m_pageSimulated holds.
    m_inSimulated = false;

    // Who answers for it, kept together.
    const QString technician = TECHNICIAN.both() + QStringLiteral(": ") + m_record.technician;
    const QString signature = SIGNATURE.both() + QLatin1Char(':');
    const QString date = DATE.both() + QLatin1Char(':');
    const QString closing = CLOSING.both();
    const qreal line = heightOf(technician, m_body, m_area.width());
    const qreal closingHeight = heightOf(closing, m_body, m_area.width());
    ensureRoom(mm(8) + line * 2 + mm(12) + closingHeight);
    m_y += mm(8);
    drawText(QRectF(m_area.left(), m_y, m_area.width(), line), technician, m_body);
    m_y += line + mm(10);
    drawText(QRectF(m_area.left(), m_y, mm(25), line), signature, m_body);
    drawText(QRectF(m_area.left() + mm(100), m_y, mm(20), line), date, m_body);
    // These calls go straight to the painter, which is null in the counting pass.
    if (m_painter) {
        m_painter->setPen(QPen(Qt::black, mm(0.2)));
        const qreal under = m_y + line;
        m_painter->drawLine(QPointF(m_area.left() + mm(25), under), QPointF(m_area.left() + mm(90), under));
        m_painter->drawLine(QPointF(m_area.left() + mm(120), under), QPointF(m_area.left() + mm(170), under));
    }
    m_y += line + mm(6);
    drawText(QRectF(m_area.left(), m_y, m_area.width(), closingHeight), closing, m_body);
    m_y += closingHeight;
    // The last page has no newPage after it to finish it.
    finishPage();
    return m_page;
}
