// SPDX-License-Identifier: GPL-3.0-or-later

// The calibration record from the journal: what qelvo-cli report makes of
// journals of every kind, of a run against the simulator, and what the
// window's print preview shows.

#include "support/PtyPair.h"
#include "app/CQelvoDlg.h"
#include "app/CommandLine.h"
#include "app/RunRecorders.h"
#include "session/CalibrationJournal.h"
#include "session/Logging.h"
#include "session/PortMap.h"
#include "support/MessageBoxRecorder.h"
#include "ui/FontSubstitutes.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <csignal>

#include <sys/stat.h>

namespace {
// With the variable unset the folder is empty and the result is just "/" plus the name.
// initTestCase looks for qelvo-cli at this path before any test runs.
QString binary(const QString &name)
{
    return qEnvironmentVariable("QELVO_BINARY_DIR") + QLatin1Char('/') + name;
}

// What is left of a finished child process: its exit code and both of its channels as raw bytes,
// so that callers can count lines and compare bytes before decoding.
struct Run
{
    // -1 covers a program that did not start, ran out of time or crashed. Exit codes are never
    // negative here, so a comparison with 0, 2, 8 or 9 fails in all those cases.
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Starts from the environment of this process as it is at the call, so a variable set with qputenv
// reaches the child; withoutTheModule depends on that. The two folders are then moved below home,
// which puts the child's journal at home/data/qelvo/calibrations.csv and keeps the user's own
// files out of the tests.
QProcessEnvironment environment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    return env;
}

// Runs a program to its end and hands back its output. The call blocks, so a program that must be
// interrupted while it works, as in stoppedPointAgainstTheSimulator, is started by hand instead.
Run run(const QString &program, const QString &home, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment(home));
    process.start(program, arguments);
    Run result;
    // False both when the program could not be started and when 60 seconds have passed. Either way
    // the result keeps its status of -1 and empty output; the second wait lets the killed child
    // end before its QProcess is destroyed.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // exitCode() means something only after a normal exit, so a crash is turned into -1 rather
    // than passed on as a number that could look like success.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

Run cli(const QString &home, const QStringList &arguments)
{
    return run(binary(QStringLiteral("qelvo-cli")), home, arguments);
}

// The simulator on a link, ready at once, with calibrations that last
// `seconds`.
void startSimulator(QProcess &sim, const QString &link, const QString &seconds)
{
    // Returns without waiting for the simulator. The link appears only once it is up, so callers
    // poll for the link before they start qelvo-cli on it, and they also end the process, which
    // they own.
    sim.start(binary(QStringLiteral("qelvo-sim")), {QStringLiteral("--link"), link, QStringLiteral("--preheat"),
                                                    QStringLiteral("0"), QStringLiteral("--cal-seconds"), seconds,
                                                    QStringLiteral("--steady")});
}

// Text of a PDF as pdftotext prints it to its standard output, with the columns kept side by side
// and a form feed after each page. When the tool fails the text is empty, and the callers' checks
// for expected words then fail.
QString pdfText(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Makes the missing parent folders first and replaces a file that is already there. The file is
// closed on return, so a child started afterwards finds all the bytes. A short write counts as
// failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Splits at every comma and knows nothing of quotes, so it suits only journals whose fields hold
// no comma. A journal that does not exist yet gives no rows, which lets a test poll it from the
// moment the calibration starts. Empty fields are kept, so the positions match HEADER: 3 is the
// procedure, 5 the values, 8 the outcome and 10 the reading.
QList<QStringList> journalRows(const QString &path)
{
    QFile file(path);
    QList<QStringList> rows;
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    // Drops the header, so that the size of the result is the number of records.
    file.readLine();
    while (!file.atEnd())
        rows << QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char(','));
    return rows;
}

// What the HTML shows: the rows of its tables, the lines of the points that
// did not succeed, and its marks of the simulated instrument; empty with
// the reader's complaint when it does not parse.
struct HtmlRecord
{
    // Only rows inside a tbody, so the column titles of a thead do not count as points.
    QList<QStringList> rows;
    QStringList failed;
    int simulatedMarks = 0;
    bool none = false;
    QString error;
};

// Reads the page in one pass with an XML reader, so the HTML has to be well-formed XML: an
// unclosed tag is an error. A tr start empties the row, each td adds its text, and the tr end
// stores it.
HtmlRecord readHtml(const QByteArray &html)
{
    HtmlRecord record;
    QXmlStreamReader reader(html);
    QStringList row;
    bool inBody = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // Empty when the element has no class, which matches none of the names below.
            const QString cls = reader.attributes().value(QStringLiteral("class")).toString();
            // A script anywhere makes the record an error, since callers require the error to be
            // empty. Reading goes on, and a later parse error would replace this text but still
            // leave one.
            if (reader.name() == QLatin1String("script"))
                record.error = QStringLiteral("a script");
            if (reader.name() == QLatin1String("tbody"))
                inBody = true;
            else if (reader.name() == QLatin1String("tr"))
                row.clear();
            else if (inBody && reader.name() == QLatin1String("td"))
                row << reader.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (reader.name() == QLatin1String("p") && cls == QLatin1String("failed"))
                record.failed << reader.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (reader.name() == QLatin1String("p") && cls == QLatin1String("simulated"))
                ++record.simulatedMarks;
            else if (reader.name() == QLatin1String("p") && cls == QLatin1String("none"))
                record.none = true;
        } else if (reader.isEndElement()) {
            // The end of a td does not come through here: readElementText has already read past
            // its text and stops on its end tag. It is asked to include child elements because by
            // default it treats markup inside a cell as an error.
            if (reader.name() == QLatin1String("tbody"))
                inBody = false;
            else if (inBody && reader.name() == QLatin1String("tr"))
                record.rows << row;
        }
    }
    // atEnd() is also true after an error, so the loop ends in the same way for a broken page as
    // for a complete one, and only this check tells them apart.
    if (reader.hasError())
        record.error = reader.errorString();
    return record;
}

// Eleven columns, counted from 0 in the tests below. A row that lacks a value still has its
// commas, so that the outcome stays at 8 and the reading at 10.
const QByteArray HEADER = "time,port,device,procedure,point,values,v,frame,outcome,outcome key,reading\n";
// The first nine columns of HEADER. Rows under it end with the outcome, so a row that only records
// a sent frame ends in a single comma.
const QByteArray OLD_HEADER = "time,port,device,procedure,point,values,v,frame,outcome\n";

// Start of a journal row: 5 January 2027 with "09:00:00" gives 2027-01-05T09:00:00.000+00:00. The
// time must already have the form hh:mm:ss, as it is pasted in unchecked.
QByteArray at(const QDate &day, const char *time)
{
    return day.toString(Qt::ISODate).toUtf8() + 'T' + time + ".000+00:00";
}
} // namespace

// Qt Test runs the slots in the order they are declared, with initTestCase first, and calls a slot
// once for each row of its namesake ending in _data. Each test makes its own temporary home, so
// none reads a journal that another left behind.
class TestReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void recordOfAJournal_data();
    void recordOfAJournal();
    void unreadableJournal_data();
    void unreadableJournal();
    void outputIsNeverAJournal_data();
    void outputIsNeverAJournal();
    void withoutTheModule_data();
    void withoutTheModule();
    void pressureAndZeroingAgainstTheSimulator();
    void stoppedPointAgainstTheSimulator();
    void previewIsTheRecord();
};

// A failed check here ends the run before the first test, so a missing program shows as one clear
// message and not as a failure of every test. The two Install calls act on this process, not on
// the children, and so matter to previewIsTheRecord, which opens the window here.
void TestReport::initTestCase()
{
    QVERIFY2(QFile::exists(binary(QStringLiteral("qelvo-cli"))), "qelvo-cli is not built");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(), "pdftotext is missing");
    InstallLogging(QStringLiteral("qelvo"));
    InstallFontSubstitutes();
}

// Each row gives the contents of the two journals, the extra arguments, and what must then be seen
// in the HTML and the PDF. An empty byte array means that the journal is not created at all, which
// differs from one that holds only a header.
void TestReport::recordOfAJournal_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<QByteArray>("simulated"); // the simulated instrument's journal; empty: none
    QTest::addColumn<QStringList>("arguments");
    // Of each row: procedure, point, outcome, reading before, reading afterwards.
    QTest::addColumn<QList<QStringList>>("rows");
    // These points are also in the rows. The PDF names the procedure once in the table and once in
    // the line, so a single failed point makes two mentions.
    QTest::addColumn<int>("failed");         // lines of points that did not succeed
    QTest::addColumn<int>("simulatedMarks");
    // Of each page of the PDF: whether it is marked as simulated.
    QTest::addColumn<QList<bool>>("markedPages");

    // Taken from the clock because a report without --since covers today only; fixed dates would
    // fall out of the period.
    const QDate today = QDate::currentDate();
    const QDate yesterday = today.addDays(-1);
    const QString pressure = QStringLiteral("压力标定");
    const QByteArray high = ",COM2,/dev/ttyS1,压力标定,high,";
    // A point takes two journal rows. The first holds the value, the frame and the reading before,
    // with no outcome; the second leaves value and frame empty and holds the outcome, its key and
    // the reading afterwards. The report joins them into one line, here with 101.3 kPa before and
    // 110.0 kPa after.
    const QByteArray pair = at(today, "09:00:00") + high + "110 kPa,1100,02 A4 05 04 4C 3D,,,101.3 kPa\n"
        + at(today, "09:00:05") + high + ",,,等待低点标定,waiting_low,110.0 kPa\n";
    // The line expected for pair, in the order of the rows column. The point is shown by its
    // Chinese name followed by the key that the journal holds.
    const QStringList pairRow{pressure, QStringLiteral("高点 high"), QStringLiteral("等待低点标定"),
                              QStringLiteral("101.3 kPa"), QStringLiteral("110.0 kPa")};

    QTest::newRow("a point that succeeded") << HEADER + pair << QByteArray() << QStringList{}
                                            << QList<QStringList>{pairRow} << 0 << 0 << QList<bool>{false};
    // The outcome key is failed, so the point is listed in the table like any other and gets a
    // line of its own besides.
    QTest::newRow("a failed point")
        << HEADER + at(today, "09:00:00") + high + "110 kPa,1100,02 A4 05 04 4C 3D,,,101.3 kPa\n" + at(today, "09:00:04")
               + high + ",,,标定失败,failed,101.2 kPa\n"
        << QByteArray() << QStringList{}
        << QList<QStringList>{{pressure, QStringLiteral("高点 high"), QStringLiteral("标定失败"), QStringLiteral("101.3 kPa"),
                               QStringLiteral("101.2 kPa")}}
        << 1 << 0 << QList<bool>{false};
    // The last row has no reading, which the record shows as a dash. Stopping counts as not
    // succeeding, hence the one line.
    QTest::newRow("a stopped point")
        << HEADER + at(today, "09:00:00") + high + "110 kPa,1100,02 A4 05 04 4C 3D,,,101.3 kPa\n" + at(today, "09:00:02")
               + high + ",,,ended without an outcome: the tool stopped,stopped,\n"
        << QByteArray() << QStringList{}
        << QList<QStringList>{{pressure, QStringLiteral("高点 high"), QStringLiteral("ended without an outcome: the tool stopped"),
                               QStringLiteral("101.3 kPa"), QStringLiteral("—")}}
        << 1 << 0 << QList<bool>{false};
    // Written before the outcome key and the readings: its outcome is read
    // from its text.
    QTest::newRow("an old journal without the new columns")
        << OLD_HEADER + at(today, "09:00:00") + high + "110 kPa,1100,02 A4 05 04 4C 3D,\n" + at(today, "09:00:05") + high
               + ",,,等待低点标定\n"
        << QByteArray() << QStringList{}
        << QList<QStringList>{{pressure, QStringLiteral("高点 high"), QStringLiteral("等待低点标定"), QStringLiteral("—"),
                               QStringLiteral("—")}}
        << 0 << 0 << QList<bool>{false};
    // A row cut short by a crash, in the middle and at the end.
    QTest::newRow("a torn row") << HEADER + at(today, "08:59:00") + ",COM2,/dev/tt\n" + pair + at(today, "09:01:00")
                                       + high + "90 kPa,900,02 A"
                                << QByteArray() << QStringList{} << QList<QStringList>{pairRow} << 0 << 0 << QList<bool>{false};
    // Torn in a quoted field, with the next row glued behind it: reading
    // goes on at the next row that starts a line.
    QTest::newRow("a torn row glued to the next") << HEADER + at(today, "08:59:00") + high + "\"9" + pair + pair
                                                  << QByteArray() << QStringList{} << QList<QStringList>{pairRow} << 0
                                                  << 0 << QList<bool>{false};
    // Replacing the date moves both rows of the pair to yesterday, outside the default period. The
    // PDF still has one page, which says that there were no calibrations.
    QTest::newRow("an empty period") << HEADER + QByteArray(pair).replace(today.toString(Qt::ISODate).toUtf8(),
                                                              yesterday.toString(Qt::ISODate).toUtf8())
                                     << QByteArray() << QStringList{} << QList<QStringList>{} << 0 << 0 << QList<bool>{false};
    QTest::newRow("a period of two days")
        << HEADER + QByteArray(pair).replace(today.toString(Qt::ISODate).toUtf8(), yesterday.toString(Qt::ISODate).toUtf8())
               + pair
        << QByteArray() << QStringList{QStringLiteral("--since"), yesterday.toString(Qt::ISODate)}
        << QList<QStringList>{pairRow, pairRow} << 0 << 0 << QList<bool>{false};
    // The instrument's own journal does not exist here. That is no error: the report ends with
    // status 0, says that there is nothing in the period and does not mention the simulated
    // points.
    QTest::newRow("a simulated run without --simulated") << QByteArray() << HEADER + pair << QStringList{}
                                                         << QList<QStringList>{} << 0 << 0 << QList<bool>{false};
    QTest::newRow("only simulated runs") << QByteArray() << HEADER + pair << QStringList{QStringLiteral("--simulated")}
                                         << QList<QStringList>{pairRow} << 0 << 1 << QList<bool>{true};
    // The same pair in both journals gives two lines. The instrument's page comes first, unmarked,
    // and the simulated points follow on a marked page of their own.
    QTest::newRow("a simulated run with --simulated") << HEADER + pair << HEADER + pair
                                                      << QStringList{QStringLiteral("--simulated")}
                                                      << QList<QStringList>{pairRow, pairRow} << 0 << 1 << QList<bool>{false, true};
}

// Each journal as the HTML record shows it, and the same rows in its PDF.
void TestReport::recordOfAJournal()
{
    QFETCH(QByteArray, journal);
    QFETCH(QByteArray, simulated);
    QFETCH(QStringList, arguments);
    QFETCH(QList<QStringList>, rows);
    QFETCH(int, failed);
    QFETCH(int, simulatedMarks);
    QFETCH(QList<bool>, markedPages);
    QTemporaryDir home;
    if (!journal.isEmpty())
        QVERIFY(writeFile(home.filePath(QStringLiteral("data/qelvo/calibrations.csv")), journal));
    if (!simulated.isEmpty())
        QVERIFY(writeFile(home.filePath(QStringLiteral("data/qelvo/simulated/calibrations.csv")), simulated));

    const Run html = cli(home.path(), QStringList{QStringLiteral("report"), QStringLiteral("--format"),
                                                  QStringLiteral("html")} + arguments);
    QVERIFY2(html.status == 0, html.err.constData());
    // Holds for the torn journals too: rows that are skipped bring no warning on the error
    // channel.
    QVERIFY2(html.err.isEmpty(), html.err.constData());
    const HtmlRecord record = readHtml(html.out);
    QVERIFY2(record.error.isEmpty(), qPrintable(record.error));
    QList<QStringList> shown;
    // Picks the cells for procedure, point, outcome, reading before and reading afterwards out of
    // the wider HTML row. value() gives an empty string for a cell that is not there, so a short
    // row ends in a failed comparison and not in a crash.
    for (const QStringList &row : record.rows)
        shown << QStringList{row.value(0), row.value(1), row.value(5), row.value(3), row.value(7)};
    QCOMPARE(shown, rows);
    QCOMPARE(record.failed.size(), failed);
    for (const QString &line : record.failed)
        QVERIFY2(line.contains(QLatin1String("Did not succeed")), qPrintable(line));
    QCOMPARE(record.simulatedMarks, simulatedMarks);
    // The note that there is nothing to show must appear exactly when the table is empty, so both
    // a missing note and a needless one fail.
    QCOMPARE(record.none, rows.isEmpty());

    const QString pdf = home.filePath(QStringLiteral("record.pdf"));
    const Run written = cli(home.path(), QStringList{QStringLiteral("report"), QStringLiteral("--format"),
                                                     QStringLiteral("pdf"), QStringLiteral("--output"), pdf}
                                             + arguments);
    QVERIFY2(written.status == 0, written.err.constData());
    const QString text = pdfText(pdf);
    // In its table, and in its line when it did not succeed.
    QCOMPARE(text.count(QStringLiteral("压力标定")), rows.size() + failed);
    // The simulated instrument's points never share a page with the
    // instrument's, and each page that shows them is marked.
    QList<bool> marked;
    // Each page ends with a form feed, so the split leaves an empty part after the last page;
    // skipping empty parts keeps the list as long as the number of pages.
    for (const QString &page : text.split(QLatin1Char('\f'), Qt::SkipEmptyParts))
        marked << page.contains(QStringLiteral("SIMULATED"));
    QCOMPARE(marked, markedPages);
    QCOMPARE(text.contains(QStringLiteral("There were no calibrations in this period")), rows.isEmpty());
}

// kind selects what is put at the journal's path, and says is the part of the error line that
// tells this case from the others.
void TestReport::unreadableJournal_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("is not a regular file");
    // Opening a FIFO for reading blocks until a writer comes, and none does here. A report that
    // tried would be killed after run's 60 seconds and give -1 in place of 8.
    QTest::newRow("a FIFO, never waited on") << QStringLiteral("fifo") << QStringLiteral("is not a regular file");
    QTest::newRow("not a journal") << QStringLiteral("other") << QStringLiteral("is not a calibration journal");
    QTest::newRow("not readable") << QStringLiteral("unreadable") << QStringLiteral("cannot read");
}

// One line, and the status of a file that cannot be used; no record.
void TestReport::unreadableJournal()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("data/qelvo/calibrations.csv"));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("fifo")) {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // The parent folder has to exist first. The FIFO is readable by its owner, so it can only
        // be refused for what it is and not for its permissions.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        // The unreadable case gets a proper header, so its contents give no reason to refuse it
        // and only the missing permission is left.
        QVERIFY(writeFile(path, kind == QLatin1String("other") ? QByteArray("name,value\na,1\n") : HEADER));
        if (kind == QLatin1String("unreadable")) {
            // Permission bits do not stop root from reading, so the case cannot be produced there
            // and is skipped.
            if (::geteuid() == 0)
                QSKIP("root reads any file");
            QFile::setPermissions(path, QFileDevice::WriteOwner);
        }
    }
    const Run result = cli(home.path(), {QStringLiteral("report")});
    // The tests keep three refusals apart by status: 8 for a journal that cannot be used, 2 for an
    // output that is a journal, 9 for a PDF without its module.
    QCOMPARE(result.status, 8);
    QVERIFY(result.out.isEmpty());
    QCOMPARE(result.err.count('\n'), 1);
    QVERIFY2(result.err.contains(says.toUtf8()), result.err.constData());
}

// The journal column is the path given to --output, relative to home. The link row names the
// journal by a different path, so comparing the two paths as text would not be enough to refuse
// it.
void TestReport::outputIsNeverAJournal_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("format");
    QTest::newRow("the journal, as text") << QStringLiteral("data/qelvo/calibrations.csv") << QStringLiteral("text");
    QTest::newRow("the simulated journal, as PDF") << QStringLiteral("data/qelvo/simulated/calibrations.csv")
                                                   << QStringLiteral("pdf");
    QTest::newRow("the journal by a link") << QStringLiteral("link") << QStringLiteral("html");
}

// A record written over a journal would lose the journal: refused, and
// the journal stays as it was.
void TestReport::outputIsNeverAJournal()
{
    QFETCH(QString, journal);
    QFETCH(QString, format);
    QTemporaryDir home;
    // Both journals get the same row, so each has contents that an overwrite would change.
    const QByteArray rows = HEADER + at(QDate::currentDate(), "09:00:00") + ",COM2,/dev/ttyS1,压力标定,high,110 kPa,1100,02,,,\n";
    for (const char *path : {"data/qelvo/calibrations.csv", "data/qelvo/simulated/calibrations.csv"})
        QVERIFY(writeFile(home.filePath(QString::fromLatin1(path)), rows));
    QVERIFY(QFile::link(home.filePath(QStringLiteral("data/qelvo/calibrations.csv")), home.filePath(QStringLiteral("link"))));
    const Run result = cli(home.path(), {QStringLiteral("report"), QStringLiteral("--simulated"), QStringLiteral("--format"),
                                         format, QStringLiteral("--output"), home.filePath(journal)});
    QCOMPARE(result.status, 2);
    QCOMPARE(result.err.count('\n'), 1);
    // Both files are compared byte for byte, whichever was the target, so damage to the other
    // journal would show as well.
    for (const char *path : {"data/qelvo/calibrations.csv", "data/qelvo/simulated/calibrations.csv"}) {
        QFile file(home.filePath(QString::fromLatin1(path)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), rows);
    }
}

// The first path is never created, and the second is a text file that the test writes: one module
// that is absent and one that is there but cannot be loaded.
void TestReport::withoutTheModule_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("says");
    QTest::newRow("not installed") << QStringLiteral("lib/qelvo/qelvo-report.so") << QStringLiteral("no ");
    QTest::newRow("not a module") << QStringLiteral("qelvo-report.so") << QStringLiteral("qelvo-report.so");
}

// The record's module is a package of its own: without it the PDF is
// refused in one line that names it, before the journal is read, and the
// text and the HTML are made as ever.
void TestReport::withoutTheModule()
{
    QFETCH(QString, module);
    QFETCH(QString, says);
    QTemporaryDir home;
    QVERIFY(writeFile(home.filePath(QStringLiteral("data/qelvo/calibrations.csv")),
                      HEADER + at(QDate::currentDate(), "09:00:00") + ",COM2,/dev/ttyS1,压力标定,high,110 kPa,1100,02,,,\n"));
    QVERIFY(writeFile(home.filePath(QStringLiteral("qelvo-report.so")), "not a module\n"));
    // Set in this process and passed on by environment(), which copies the variables at each call.
    // It stays set for the HTML and text reports below, so these are made with the same unusable
    // module.
    qputenv("QELVO_REPORT_MODULE", QFile::encodeName(home.filePath(module)));
    // A failing QVERIFY returns from the function at once, so the variable is removed by a guard.
    // Left set, it would make the PDF reports of the following tests fail as well.
    const auto restore = qScopeGuard([] { qunsetenv("QELVO_REPORT_MODULE"); });

    const QString pdf = home.filePath(QStringLiteral("record.pdf"));
    const Run refused = cli(home.path(), {QStringLiteral("report"), QStringLiteral("--format"), QStringLiteral("pdf"),
                                          QStringLiteral("--output"), pdf});
    QCOMPARE(refused.status, 9);
    QCOMPARE(refused.err.count('\n'), 1);
    QVERIFY2(refused.err.startsWith("qelvo-cli: cannot make a PDF: "), refused.err.constData());
    for (const QString &part : {says, QStringLiteral("(the calibration record's module, of the package qelvo-report)"),
                                QStringLiteral("--format html and text need no module")})
        QVERIFY2(refused.err.contains(part.toUtf8()), refused.err.constData());
    // A refusal must not leave an empty or half-written PDF behind.
    QVERIFY(!QFile::exists(pdf));

    for (const char *format : {"html", "text"}) {
        const Run made = cli(home.path(), {QStringLiteral("report"), QStringLiteral("--format"), QLatin1String(format)});
        QVERIFY2(made.status == 0 && made.err.isEmpty(), made.err.constData());
        QVERIFY2(made.out.contains("压力标定"), made.out.constData());
    }
}

// A two-point pressure calibration and a zeroing, then the record as PDF:
// its text holds what the journal holds, and every font is in the file.
void TestReport::pressureAndZeroingAgainstTheSimulator()
{
    QTemporaryDir home;
    const QString link = home.filePath(QStringLiteral("com"));
    QProcess sim;
    // Calibrations of 0.3 seconds let the whole sequence of high point, low point and zeroing
    // finish quickly.
    startSimulator(sim, link, QStringLiteral("0.3"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(link), 5000);
    const Run calibrated = cli(home.path(), {QStringLiteral("calibrate"), QStringLiteral("pressure"), QStringLiteral("--high"),
                                             QStringLiteral("101.3"), QStringLiteral("--low"), QStringLiteral("80"),
                                             QStringLiteral("--device"), link});
    QVERIFY2(calibrated.status == 0, calibrated.err.constData());
    const Run zeroed = cli(home.path(), {QStringLiteral("zero"), QStringLiteral("--device"), link});
    QVERIFY2(zeroed.status == 0, zeroed.err.constData());
    // The report works from the journal alone, so the simulator can be gone before it is made.
    sim.terminate();
    sim.waitForFinished();

    // The simulator's runs are in the simulated journal, and only there.
    QVERIFY(!QFile::exists(home.filePath(QStringLiteral("data/qelvo/calibrations.csv"))));
    const QString pdf = home.filePath(QStringLiteral("today.pdf"));
    const Run report = cli(home.path(), {QStringLiteral("report"), QStringLiteral("--simulated"),
                                         QStringLiteral("--format"), QStringLiteral("pdf"),
                                         QStringLiteral("--output"), pdf, QStringLiteral("--instrument"),
                                         QStringLiteral("FA-2027-0042"), QStringLiteral("--technician"),
                                         QStringLiteral("王工")});
    QVERIFY2(report.status == 0, report.err.constData());
    const QString text = pdfText(pdf);
    for (const QString &expected : {QStringLiteral("压力标定"), QStringLiteral("氧化锆调零"), QStringLiteral("101.3 kPa"),
                                    QStringLiteral("80 kPa"), QStringLiteral("等待低点标定"), QStringLiteral("标定成功"),
                                    QStringLiteral("调零成功"), QStringLiteral("page 1 of 1"), QStringLiteral("第 1 页，共 1 页"),
                                    QStringLiteral("FA-2027-0042"), QStringLiteral("王工"), QStringLiteral("SIMULATED")})
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" is not in\n") + text));
    // Every reading of the journal, before and afterwards.
    const QList<QStringList> rows = journalRows(home.filePath(QStringLiteral("data/qelvo/simulated/calibrations.csv")));
    // Three steps, the high point, the low point and the zeroing, with two rows each.
    QCOMPARE(rows.size(), 6);
    for (const QStringList &row : rows) {
        QVERIFY2(!row.value(10).isEmpty(), qPrintable(row.join(QLatin1Char(','))));
        QVERIFY2(text.contains(row.value(10)), qPrintable(row.value(10)));
    }
    // The record's number, on its page and in its head.
    const QRegularExpressionMatch number = QRegularExpression(QStringLiteral("QR-\\d{8}-[0-9A-F]{8}")).match(text);
    QVERIFY(number.hasMatch());
    // Both places must show the same number: the count is of the number that was matched first,
    // not of the pattern.
    QCOMPARE(text.count(number.captured()), 2);

    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {pdf});
    QVERIFY(fonts.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(fonts.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // pdffonts prints two heading lines before the fonts. Without this check a PDF with no fonts
    // listed would pass, as the loop would have nothing to look at.
    QVERIFY(lines.size() > 2);
    for (const QString &line : lines.mid(2)) {
        // name, type..., encoding, emb, sub, uni, object, generation
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Counted from the end because a type such as "CID TrueType" splits into several fields.
        // In "ABCDEF+Sans CID TrueType Identity-H yes yes yes 12 0" there are nine fields, and 9 -
        // 5 = 4 is the first yes, the one for embedding.
        QVERIFY2(fields.size() >= 6 && fields[fields.size() - 5] == QLatin1String("yes"), qPrintable(line));
    }

    // The HTML shows the same points.
    const Run html = cli(home.path(), {QStringLiteral("report"), QStringLiteral("--simulated"), QStringLiteral("--format"),
                                       QStringLiteral("html")});
    QCOMPARE(html.status, 0);
    const HtmlRecord record = readHtml(html.out);
    QVERIFY2(record.error.isEmpty(), qPrintable(record.error));
    QCOMPARE(record.rows.size(), 3);
    // Journal rows 2i and 2i + 1 belong to one point: for i = 1 these are rows 2 and 3, the frame
    // and the outcome of the low point. This relies on the steps having run one after another,
    // with no rows mixed in between.
    for (qsizetype i = 0; i < 3; ++i) {
        const QStringList &frame = rows[2 * i];
        const QStringList &outcome = rows[2 * i + 1];
        QCOMPARE(record.rows[i].value(0), frame.value(3));
        // Zeroing has no target value, so its field in the journal is empty and the record shows a
        // dash.
        QCOMPARE(record.rows[i].value(2), frame.value(5).isEmpty() ? QStringLiteral("—") : frame.value(5));
        QCOMPARE(record.rows[i].value(3), frame.value(10));
        QCOMPARE(record.rows[i].value(5), outcome.value(8));
        QCOMPARE(record.rows[i].value(7), outcome.value(10));
        QVERIFY(text.contains(record.rows[i].value(4).left(10)));
    }
    QVERIFY(record.failed.isEmpty());
}

// A calibration stopped by SIGINT while it runs: the record shows its
// point with no outcome, and says plainly that it did not succeed.
void TestReport::stoppedPointAgainstTheSimulator()
{
    QTemporaryDir home;
    const QString link = home.filePath(QStringLiteral("com"));
    QProcess sim;
    // At 60 seconds a calibration is certain to be still running when the signal comes, as the
    // wait for the journal below lasts 10 seconds at most.
    startSimulator(sim, link, QStringLiteral("60"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(link), 5000);
    QProcess calibration;
    // The process is started here and not through cli(), which would wait for its end; its id is
    // needed for the signal.
    calibration.setProcessEnvironment(environment(home.path()));
    calibration.start(binary(QStringLiteral("qelvo-cli")), {QStringLiteral("calibrate"), QStringLiteral("pressure"),
                                                            QStringLiteral("--high"), QStringLiteral("101.3"),
                                                            QStringLiteral("--low"), QStringLiteral("80"),
                                                            QStringLiteral("--device"), link});
    const QString journal = home.filePath(QStringLiteral("data/qelvo/simulated/calibrations.csv"));
    // Waits for the row written when the frame is sent. A signal before that would find no point
    // in the journal, and after the outcome there would be two rows. The journal may not exist at
    // first, which reads as no rows.
    QTRY_COMPARE_WITH_TIMEOUT(journalRows(journal).size(), 1, 10000);
    ::kill(static_cast<pid_t>(calibration.processId()), SIGINT);
    QVERIFY(calibration.waitForFinished(10000));
    // 128 + 2, the usual status after SIGINT. It is read as an exit code, so the tool is expected
    // to handle the signal and end by itself.
    QCOMPARE(calibration.exitCode(), 130);
    sim.terminate();
    sim.waitForFinished();

    const Run html = cli(home.path(), {QStringLiteral("report"), QStringLiteral("--simulated"), QStringLiteral("--format"),
                                       QStringLiteral("html")});
    QCOMPARE(html.status, 0);
    const HtmlRecord record = readHtml(html.out);
    QCOMPARE(record.rows.size(), 1);
    QCOMPARE(record.rows[0].value(5), QStringLiteral("ended without an outcome: the tool stopped"));
    QCOMPARE(record.rows[0].value(7), QStringLiteral("—"));
    QCOMPARE(record.failed.size(), 1);
    // The line names the high point; the low point was not begun, which is why the record has a
    // single row.
    QVERIFY2(record.failed[0].contains(QStringLiteral("高点 high")), qPrintable(record.failed[0]));
}

// Ctrl+P in the window previews the very record qelvo-cli report makes of
// the window's port: printed from the preview to a PDF, its text is the
// report's, but for the number and the time it was made.
void TestReport::previewIsTheRecord()
{
    QTemporaryDir home;
    // Unlike the other tests, this one builds the window in its own process, so the folders are
    // moved in this environment and before defaultPath() is asked for. cli() sets the same two
    // paths for its child, so both sides read one journal.
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    const QDate today = QDate::currentDate();
    // A row of another port, placed between the two rows of the COM2 point. The record has to
    // leave it out and still join the rows around it.
    const QByteArray other = at(today, "00:00:00") + ",COM3,/dev/ttyS2,温度标定,low,20 ℃,200,02 A9 05 00 C8 89,,,20.1 ℃\n";
    QVERIFY(writeFile(CalibrationJournal::defaultPath(),
                      HEADER + at(today, "00:00:00") + ",COM2,/dev/ttyS1,压力标定,high,110 kPa,1100,02 A4,,,101.3 kPa\n"
                          + other + at(today, "00:00:00")
                          + ",COM2,/dev/ttyS1,压力标定,high,,,,标定失败,failed,101.2 kPa\n"));

    PtyPair pty;
    QVERIFY(pty.isValid());
    // COM2 is the port of the journal rows and of the --port argument below; the three must agree
    // or the two records would cover different points. The pseudo-terminal stands in for the
    // serial device.
    PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
    MessageBoxRecorder boxes;
    RunRecorders recorders;
    QString error;
    QVERIFY2(recorders.open(CommandLineOptions{}, error), qPrintable(error));
    CQelvoDlg dlg;
    recorders.attach(dlg);
    dlg.OnInitDialog();
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));

    const QString printed = home.filePath(QStringLiteral("preview.pdf"));
    bool previewed = false;
    QTimer look;
    // Runs every 20 ms until the preview is visible, then prints from it and closes it. The output
    // format and file name have to be set before print(), or the job would not go to the file that
    // is compared below.
    look.callOnTimeout([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *preview = qobject_cast<QPrintPreviewDialog *>(widget);
            if (!preview || !preview->isVisible())
                continue;
            // Stopped before printing, so that events handled during print() or reject() cannot
            // start this function a second time.
            look.stop();
            preview->printer()->setOutputFormat(QPrinter::PdfFormat);
            preview->printer()->setOutputFileName(printed);
            preview->findChild<QPrintPreviewWidget *>()->print();
            previewed = true;
            preview->reject();
        }
    });
    // Started before the key is sent: a modal preview keeps keyClick from returning until it
    // closes, and the timer then fires from the dialog's own event loop.
    look.start(20);
    QTest::keyClick(&dlg, Qt::Key_P, Qt::ControlModifier);
    // Also covers a preview that opens only after the key press has been handled.
    QTRY_VERIFY_WITH_TIMEOUT(previewed, 10000);
    dlg.OnDestroy();
    PortMap::clear();

    const QString reported = home.filePath(QStringLiteral("report.pdf"));
    const Run report = cli(home.path(), {QStringLiteral("report"), QStringLiteral("--port"), QStringLiteral("COM2"),
                                         QStringLiteral("--format"), QStringLiteral("pdf"), QStringLiteral("--output"),
                                         reported});
    QVERIFY2(report.status == 0, report.err.constData());
    // Evens out the two things that differ between any two reports: the record number, and the
    // time it was made.
    const auto masked = [](QString text) {
        text.replace(QRegularExpression(QStringLiteral("QR-\\d{8}-[0-9A-F]{8}")), QStringLiteral("QR-number"));
        // The lookahead spares midnight, the time written in this test's journal rows. So
        // "2027-01-05 14:03:27" becomes "generated", while "2027-01-05 00:00:00" stays and is
        // still compared.
        text.replace(QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d (?!00:00:00)\\d\\d:\\d\\d:\\d\\d")),
                     QStringLiteral("generated"));
        return text;
    };
    const QString shown = masked(pdfText(printed));
    // Makes sure that there is real content to compare, since two empty texts would be equal too.
    QVERIFY2(shown.contains(QStringLiteral("标定失败")), qPrintable(shown));
    QVERIFY(!shown.contains(QStringLiteral("温度标定"))); // another port's
    const QString written = masked(pdfText(reported));
    // The temporary home is deleted when the test ends, so both PDFs are copied out for a look at
    // the difference. QFile::copy does not overwrite, so a pair from an earlier failure stays
    // until it is removed.
    if (shown != written) {
        QFile(printed).copy(QDir::temp().filePath(QStringLiteral("qelvo-preview.pdf")));
        QFile(reported).copy(QDir::temp().filePath(QStringLiteral("qelvo-report.pdf")));
    }
    // The same words in the same order; the spaces pdftotext lays out
    // follow the device's rounding.
    QCOMPARE(shown.simplified().split(QLatin1Char(' ')), written.simplified().split(QLatin1Char(' ')));
}

// Makes the application object that the window and its preview need, then runs the slots. The
// class is declared in a source file, so the generated .moc has to be included after it.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
