// SPDX-License-Identifier: GPL-3.0-or-later

#include "report/HtmlReport.h"

#include "report/ReportSink.h"
#include "report/ReportTexts.h"

using namespace ReportTexts;

namespace {
// Writes a calibration record as one HTML page with its style sheet inline. HtmlReport appends the
// pieces to a ReportSink in page order: the head fields, a table for each section followed by its
// failed points, then the signature lines. Values from the record pass through escaped(), while
// heading() turns a bilingual label into markup. The class names in the markup must match the
// selectors here, or the print layout is lost.
const char *const STYLE = R"(
@page { size: A4; margin: 15mm; }
body { font-family: "Times New Roman", "Liberation Serif", "宋体", "AR PL UMing CN", serif; font-size: 10pt;
       color: #000; max-width: 180mm; margin: 0 auto; }
h1 { font-size: 16pt; margin: 0 0 4mm; }
h2 { font-size: 12pt; margin: 6mm 0 2mm; border-bottom: 0.5pt solid #000; }
.en { font-weight: normal; color: #333; }
dl.head { display: grid; grid-template-columns: max-content auto; gap: 1mm 4mm; margin: 0; }
dl.head dt { font-weight: bold; }
dl.head dd { margin: 0; }
table { border-collapse: collapse; width: 100%; font-size: 8pt; }
th, td { border: 0.5pt solid #000; padding: 1mm; vertical-align: top; text-align: left; }
th { background: #eee; }
thead { display: table-header-group; }
tr { page-break-inside: avoid; }
p.failed { margin: 1mm 0; }
p.simulated { font-weight: bold; border: 1pt solid #000; padding: 1mm; text-align: center; }
section.simulated { page-break-before: always; }
.sign { margin-top: 8mm; }
.line { display: inline-block; width: 60mm; border-bottom: 0.5pt solid #000; }
)";

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Returns markup, so the result must not go through escaped() again. The label's own texts are
// inserted unescaped and must hold no characters special to HTML.
QString heading(const Bilingual &label)
{
    return QStringLiteral("%1 <span class=\"en\">%2</span>").arg(QString::fromUtf8(label.chinese), QLatin1String(label.english));
}
} // namespace

bool HtmlReport(const CalibrationRecord &record, QIODevice &device)
{
    ReportSink out(device);
    out += QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\"/>\n");
    out += QStringLiteral("<title>%1 %2</title>\n").arg(escaped(TITLE.both()), escaped(record.number));
    out += QStringLiteral("<style>%1</style>\n</head>\n<body>\n").arg(QString::fromUtf8(STYLE));
    out += QStringLiteral("<h1>%1</h1>\n<dl class=\"head\">\n").arg(heading(TITLE));
    const auto item = [&](const Bilingual &label, const QString &value) {
        // Both values go into one arg() call, which replaces in a single pass. With chained calls,
        // a "%2" inside the label's markup would be taken for a placeholder.
        out += QStringLiteral("<dt>%1</dt><dd>%2</dd>\n").arg(heading(label), escaped(value));
    };
    for (const HeadField &head : headFields(record))
        item(head.label, head.value);
    out += QStringLiteral("</dl>\n");
    // Only the table part is replaced by this line; the head and the signature lines are written
    // for an empty record as well.
    if (record.sections.isEmpty())
        out += QStringLiteral("<p class=\"none\">%1.</p>\n").arg(escaped(NONE.both()));
    for (const RecordSection &section : record.sections) {
        // The class makes a simulated section start on a new page in print, apart from the
        // instrument's points.
        out += section.simulated ? QStringLiteral("<section class=\"simulated\">\n") : QStringLiteral("<section>\n");
        out += QStringLiteral("<h2>%1 %2</h2>\n").arg(heading(PORT), escaped(portText(section)));
        if (section.simulated)
            out += QStringLiteral("<p class=\"simulated\">%1</p>\n").arg(heading(SIMULATED));
        out += QStringLiteral("<table>\n<thead><tr>");
        for (const Bilingual &column : COLUMNS)
            out += QStringLiteral("<th>%1<br/><span class=\"en\">%2</span></th>")
                       .arg(QString::fromUtf8(column.chinese), QLatin1String(column.english));
        out += QStringLiteral("</tr></thead>\n<tbody>\n");
        for (const RecordPoint &point : section.points) {
            out += QStringLiteral("<tr>");
            // Cells are matched to the header by position alone, so cells() must give them in the
            // order of COLUMNS.
            for (const QString &cell : cells(point))
                out += QStringLiteral("<td>%1</td>").arg(escaped(cell));
            out += QStringLiteral("</tr>\n");
        }
        out += QStringLiteral("</tbody>\n</table>\n");
        // A second pass over the points, because these paragraphs have to stand outside the table.
        // They keep the order of the rows.
        for (const RecordPoint &point : section.points) {
            if (!point.succeeded)
                out += QStringLiteral("<p class=\"failed\">%1</p>\n").arg(escaped(failedLine(point)));
        }
        out += QStringLiteral("</section>\n");
    }
    out += QStringLiteral("<p class=\"sign\">%1: %2</p>\n").arg(heading(TECHNICIAN), escaped(record.technician));
    // The empty spans get their width and bottom border from the .line rule and print as blanks to
    // fill in by hand.
    out += QStringLiteral("<p class=\"sign\">%1: <span class=\"line\"></span> %2: <span class=\"line\"></span></p>\n")
               .arg(heading(SIGNATURE), heading(DATE));
    out += QStringLiteral("<p class=\"closing\">%1</p>\n</body>\n</html>\n").arg(escaped(CLOSING.both()));
    // The sink is asked only once, after the last piece, so the caller must check the result
    // before relying on the page.
    return out.ok();
}
