// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "report/CalibrationRecord.h"

#include <QFont>
#include <QRectF>
#include <QStringList>

class QPagedPaintDevice;
class QPainter;

// The record laid out on A4 pages of a PDF writer or a printer: the head on
// the first page, a table per port whose head repeats on every page, the
// points that did not succeed, the technician, the signature and the
// closing line; on every page the record's number and "page x of y", and
// on a page that shows a simulated instrument's points, a mark saying so.
// The simulated instrument's sections never share a page with the
// instrument's own.
class PdfReport
{
public:
    explicit PdfReport(const CalibrationRecord &record);

    // Sets the device's page to A4 with the record's margins.
    static void prepare(QPagedPaintDevice &device);
    // Paints every page; false when the device cannot be painted on.
    bool paint(QPagedPaintDevice &device);

private:
    // One pass over the record: with a painter it draws, without one it
    // only counts the pages.
    int run(QPagedPaintDevice &device, QPainter *painter);
    void newPage();
    void finishPage();
    qreal mm(qreal millimetres) const;
    qreal heightOf(const QString &text, const QFont &font, qreal width) const;
    qreal rowHeight(const QStringList &cells, const QFont &font) const;
    void drawRow(const QStringList &cells, const QFont &font, qreal height, bool head);
    void drawText(const QRectF &rect, const QString &text, const QFont &font, int flags = 0);
    // Moves to a new page unless `height` fits on this one.
    bool ensureRoom(qreal height);
    void tableHead();
    qreal tableHeadHeight() const;

    const CalibrationRecord &m_record;
    QFont m_body;
    QFont m_small;
    QFont m_bold;
    QFont m_title;
    QFont m_heading;
    // The pass in progress.
    QPagedPaintDevice *m_device = nullptr;
    QPainter *m_painter = nullptr;
    QRectF m_area; // the page inside its margins, in device pixels
    qreal m_top = 0;    // of the content, below the page's head
    qreal m_bottom = 0; // above the page's foot
    qreal m_y = 0;
    int m_page = 0;
    int m_pages = 0; // of the counting pass
    bool m_pageSimulated = false; // the page shows a simulated instrument's points
    bool m_pageReal = false;      // and the instrument's
    bool m_inSimulated = false;
    QList<qreal> m_columns; // widths
};
