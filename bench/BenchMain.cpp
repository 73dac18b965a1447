// SPDX-License-Identifier: GPL-3.0-or-later

// `make bench`: the tool against the simulator on an X server (xvfb-run),
// repeated, and the poll steps under callgrind; prints one table each, with
// the medians over the runs and the target beside each figure.
#include "bench/BenchTable.h"
#include "bench/ToolRun.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
// Cadence: each reading every 1200 ms, a request every 600 ms.
constexpr double STATUS_PERIOD_MS = 1200;
constexpr double REQUEST_GAP_MS = 600;
// Tolerances are fractions of the nominal time: a median status period may lie between 1188 and
// 1212 ms, a median request gap between 594 and 606 ms.
constexpr double MEDIAN_TOLERANCE = 0.01;
// Bounds the longest gap from above only: 1260 ms for the status period, 630 ms for the request
// gap.
constexpr double SLOWEST_TOLERANCE = 0.05;
// Judged on the slowest start, not on the median, so a single late start misses it.
constexpr double HANDSHAKE_AFTER_WINDOW_MS = 150;
// Already in percent, unlike the tolerances above: 0.5 here means 300 ms of processor time in 60 s
// of polling.
constexpr double CPU_PERCENT = 0.5;
constexpr double PEAK_RSS_MIB = 60;
// Applies in both directions: resident memory that shrinks by more than this between the two
// samples misses the target as well.
constexpr double GROWTH_MIB = 1;
// Memory over time: VmRSS every minute; its slope is fitted from the end of
// the warm-up (fonts, pictures and the first repaints are in by then).
constexpr int RSS_SAMPLE_SECONDS = 60;
// In minutes, while the sample times are in seconds; growthTable() multiplies by 60 before it
// compares them. The sample taken exactly at the end of the warm-up counts towards the slope.
constexpr int WARM_UP_MINUTES = 10;
// With the trend, its charts fill for ten and a half minutes, and the heap
// takes the last of it a minute or two later.
constexpr int TREND_WARM_UP_MINUTES = 15;
// An upper bound only, so a falling slope meets it. At this rate an hour adds about 0.1 MiB, far
// below what the growth row would notice.
constexpr double SLOPE_KIB_PER_HOUR = 100;
// Flood: unasked noise at the line's own rate (9600 baud, 10 bits a byte),
// one byte per write, from this many seconds after the simulator starts
// (the tool polls by then); "a few MB" of growth at most.
constexpr int NOISE_BYTES_PER_SECOND = 960;
// Given to the simulator as --noise-from. The sample times of the flood run in main() are built
// around it, so a change here needs those checked as well.
constexpr int NOISE_FROM_SECONDS = 5;
constexpr double FLOOD_GROWTH_MIB = 3;
// 0.5 % of one core over a 1200 ms cycle is 6 ms; one reply step may take a
// tenth of that, about 600 000 instructions at a modest 1 per nanosecond.
constexpr double REPLY_STEP_INSTRUCTIONS = 600000;

// The progress lines end without a newline while a run goes on, so the flush is what makes them
// appear at once. The bytes are UTF-8 whatever the locale, as the tables contain signs such as ≤
// and ±.
void print(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// A missing value shows as n/a instead of as zero, which would read like a measured result. The
// unit brings its own leading space.
QString figure(std::optional<double> value, int decimals, const QString &unit)
{
    return value ? QString::number(*value, 'f', decimals) + unit : QStringLiteral("n/a");
}

// Zero for an empty list keeps max_element's end iterator from being dereferenced. The cadence
// rows test for an empty list beforehand, so that this zero does not pass for a very short gap.
double maxOf(const QVector<qint64> &values)
{
    return values.isEmpty() ? 0 : static_cast<double>(*std::max_element(values.begin(), values.end()));
}

QVector<double> toDoubles(const QVector<qint64> &values)
{
    QVector<double> result;
    for (qint64 v : values)
        result.append(static_cast<double>(v));
    return result;
}

// The machine a table was measured on.
QString machine()
{
    // Stays empty where /proc/cpuinfo cannot be opened or has no "model name" line; the sentence
    // then shows an empty pair of quotes.
    QString model;
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (cpuinfo.open(QIODevice::ReadOnly)) {
        // Read in one go, because files under /proc report a size of zero and a loop that asks for
        // the end of the file could stop at once. The first processor listed stands for all of
        // them.
        for (const QByteArray &line : cpuinfo.readAll().split('\n')) {
            if (line.startsWith("model name")) {
                model = QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
                break;
            }
        }
    }
    // The last three texts go in with one arg() call, which replaces its markers together: a
    // percent sign and digit inside the CPU name is then not taken for a marker.
    return QStringLiteral("Measured %1 on %2 cores (nproc), CPU \"%3\", %4 %5.")
        .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'")))
        .arg(QThread::idealThreadCount())
        .arg(model, QSysInfo::kernelType(), QSysInfo::kernelVersion());
}

// One column of the cadence and cost tables. runScenarios() appends one result per run, failed
// runs included, so that main() can see the failures; the tables leave them out through collect().
struct Scenario {
    QString name;
    bool blinking;
    bool pointerOnButton;
    QVector<ToolRun::Result> results;
};

// Takes one figure from each successful run. A failed run and a run for which take returns nothing
// are both skipped, so the list can be shorter than the results, or empty, and its positions do
// not tell which run a value came from.
QVector<double> collect(
    const QVector<ToolRun::Result> &results, const std::function<std::optional<double>(const ToolRun::Result &)> &take)
{
    QVector<double> values;
    for (const ToolRun::Result &result : results) {
        if (!result.ok)
            continue;
        if (const std::optional<double> value = take(result))
            values.append(*value);
    }
    return values;
}

// Each pass goes through all scenarios before the next one starts, so a slow change in the load of
// the machine spreads over the columns instead of falling on one of them. Three runs of the three
// scenarios make nine starts of the tool.
void runScenarios(QVector<Scenario> &scenarios, const ToolRun::Options &base, int runs)
{
    for (int run = 0; run < runs; ++run) {
        for (Scenario &scenario : scenarios) {
            // A fresh copy for each run, so that the settings of one scenario do not carry over
            // into the next.
            ToolRun::Options options = base;
            options.blinking = scenario.blinking;
            options.pointerOnButton = scenario.pointerOnButton;
            print(QStringLiteral("run %1/%2, %3: %4 s of polling ...")
                      .arg(run + 1)
                      .arg(runs)
                      .arg(scenario.name)
                      .arg(base.pollSeconds));
            // A failed run does not stop the series: its error is printed here, and its result is
            // kept for main() to turn into the exit status.
            const ToolRun::Result result = ToolRun(options).run();
            print(result.ok ? QStringLiteral(" done\n") : QStringLiteral(" failed: %1\n").arg(result.error));
            scenario.results.append(result);
        }
    }
}

QStringList scenarioNames(const QVector<Scenario> &scenarios)
{
    QStringList names;
    for (const Scenario &s : scenarios)
        names << s.name;
    return names;
}

// Reduces in two stages: the gaps of one run become one figure, their median or their longest, and
// the median of those figures over the runs fills the cell. With longest gaps of 1210, 1215 and
// 1400 ms the cell shows 1215 ms, which is within 1260 ms.
BenchTable cadenceTable(const QVector<Scenario> &scenarios, int seconds, int runs)
{
    const QStringList columns = scenarioNames(scenarios);
    BenchTable table(
        QStringLiteral("Cadence (%1 s of polling per run, medians over %2 runs)").arg(seconds).arg(runs), columns);
    const auto row = [&](const QString &name, double nominal, double tolerance, bool slowest,
                         const std::function<QVector<qint64>(const ToolRun::Result &)> &gaps) {
        QStringList figures;
        QVector<bool> met;
        for (const Scenario &s : scenarios) {
            const std::optional<double> value = Median(collect(s.results, [&](const ToolRun::Result &r) {
                const QVector<qint64> g = gaps(r);
                // A run without gaps yields nothing and drops out of the median over the runs. The
                // test also has to come before the inner Median(), whose result is dereferenced
                // without a further check.
                return g.isEmpty() ? std::nullopt : std::optional<double>(slowest ? maxOf(g) : *Median(toDoubles(g)));
            }));
            figures << figure(value, 1, QStringLiteral(" ms"));
            // No value counts as a missed target, so a scenario whose runs all failed cannot pass.
            // The slowest gap is held against the upper limit alone, the median against both sides
            // of the nominal time.
            met.append(value
                && (slowest ? *value <= nominal * (1 + tolerance) : qAbs(*value - nominal) <= nominal * tolerance));
        }
        // Worked out from the same nominal time and tolerance as the check above, so that the
        // printed target and the verdict cannot drift apart.
        const QString target = slowest
            ? QStringLiteral("≤ %1 ms (+%2 %)").arg(nominal * (1 + tolerance)).arg(tolerance * 100)
            : QStringLiteral("%1 ms ± %2 %").arg(nominal).arg(tolerance * 100);
        table.addRow(name, figures, target, met);
    };
    // These two pick which list of gaps a row reads, so the four rows share the code above.
    const auto status = [](const ToolRun::Result &r) { return r.statusPeriodsMs; };
    const auto request = [](const ToolRun::Result &r) { return r.requestGapsMs; };
    row(QStringLiteral("status request to status request, median"), STATUS_PERIOD_MS, MEDIAN_TOLERANCE, false, status);
    row(QStringLiteral("status request to status request, slowest"), STATUS_PERIOD_MS, SLOWEST_TOLERANCE, true, status);
    row(QStringLiteral("request to next request, median"), REQUEST_GAP_MS, MEDIAN_TOLERANCE, false, request);
    row(QStringLiteral("request to next request, slowest"), REQUEST_GAP_MS, SLOWEST_TOLERANCE, true, request);
    table.addNote(QStringLiteral("Times are the simulator's log stamps (whole ms) of the requests it received; "
                                 "\"slowest\" is the longest gap of a run."));
    return table;
}

// Each cell is the median over the successful runs of its scenario. The share of a core and the
// peak memory are judged; the milliseconds and the lamp count are there for the reader and carry
// no verdict.
BenchTable costTable(const QVector<Scenario> &scenarios, int seconds, int runs)
{
    const QStringList columns = scenarioNames(scenarios);
    BenchTable table(
        QStringLiteral("Cost while polling (%1 s per run, medians over %2 runs)").arg(seconds).arg(runs), columns);
    QStringList cpu, cpuPercent, rss, lamps;
    QVector<bool> cpuMet, rssMet;
    for (const Scenario &s : scenarios) {
        const std::optional<double> ms = Median(collect(s.results, [](const ToolRun::Result &r) { return r.cpuMs; }));
        // Divides by the window that the run reports, not by the seconds asked for, and does so
        // run by run before the median is taken. For example 240 ms in a window of 60 s is 240 /
        // 60000 * 100 = 0.4 %.
        const std::optional<double> percent = Median(
            collect(s.results, [](const ToolRun::Result &r) { return r.cpuMs / (r.windowSeconds * 1000) * 100; }));
        const std::optional<double> peak
            = Median(collect(s.results, [](const ToolRun::Result &r) { return r.peakRssMiB; }));
        // Shows whether the lamps were in the state the scenario stands for; without it, a cheap
        // blinking column might only mean that nothing blinked.
        const std::optional<double> blinking
            = Median(collect(s.results, [](const ToolRun::Result &r) { return double(r.lampsBlinking); }));
        cpu << figure(ms, 0, QStringLiteral(" ms"));
        cpuPercent << figure(percent, 3, QStringLiteral(" %"));
        rss << figure(peak, 1, QStringLiteral(" MiB"));
        lamps << figure(blinking, 0, QStringLiteral(" of 6"));
        // Strictly below the limit, as the < in the target says: exactly 0.5 % is a miss, and so
        // is a missing value.
        cpuMet.append(percent && *percent < CPU_PERCENT);
        rssMet.append(peak && *peak < PEAK_RSS_MIB);
    }
    // One percent of a second is 10 ms, hence the factor: 60 s * 10 * 0.5 gives 300 ms. The
    // verdict is left to the percentage row, so that one overrun is not counted twice.
    table.addRow(QStringLiteral("processor time of the tool"), cpu,
        QStringLiteral("< %1 ms").arg(seconds * 10 * CPU_PERCENT), std::nullopt);
    table.addRow(
        QStringLiteral("the same, share of one core"), cpuPercent, QStringLiteral("< %1 %").arg(CPU_PERCENT), cpuMet);
    table.addRow(
        QStringLiteral("peak resident memory (VmHWM)"), rss, QStringLiteral("< %1 MiB").arg(PEAK_RSS_MIB), rssMet);
    table.addRow(QStringLiteral("lamps blinking, by the last status reply"), lamps, QString(), std::nullopt);
    table.addNote(QStringLiteral("Processor time is the scheduler's run time of all the tool's threads "
                                 "(/proc/<pid>/task/*/schedstat), from 2 s after start-up (and after the "
                                 "calibrations were started) to the end of the run; the X server's own time is not "
                                 "counted. The pointer rests off the window, except in the last column, where it "
                                 "rests on a calibration button and keeps that button's 100 ms hover timer going."));
    return table;
}

// Pools the starts of all scenarios, since each run starts the tool afresh; the columns are
// therefore the median and the slowest start instead of the scenarios.
BenchTable startupTable(const QVector<Scenario> &scenarios)
{
    QVector<ToolRun::Result> all;
    for (const Scenario &s : scenarios)
        all += s.results;
    // The constant 0.0 is only there to be counted: collect() skips failed runs, so the size of
    // its list is the number of starts that really stand behind the table.
    BenchTable table(QStringLiteral("Start-up (medians over %1 starts)")
                         .arg(collect(all, [](const ToolRun::Result &) { return 0.0; }).size()),
        {QStringLiteral("median"), QStringLiteral("slowest")});
    const auto row = [&](const QString &name, const std::function<double(const ToolRun::Result &)> &take,
                         const QString &target, std::optional<double> limit) {
        const QVector<double> values = collect(all, take);
        const std::optional<double> median = Median(values);
        const std::optional<double> slowest
            = values.isEmpty() ? std::nullopt : std::optional<double>(*std::max_element(values.begin(), values.end()));
        // A row without a limit gets no verdict at all, which is not the same as a missed one.
        // Where there is a limit, the slowest start has to keep it.
        table.addRow(name, {figure(median, 1, QStringLiteral(" ms")), figure(slowest, 1, QStringLiteral(" ms"))},
            target, limit ? std::optional<bool>(median && *slowest <= *limit) : std::nullopt);
    };
    row(
        QStringLiteral("process start to window shown"), [](const ToolRun::Result &r) { return r.windowShownMs; },
        QStringLiteral("none set"), std::nullopt);
    row(
        QStringLiteral("process start to first handshake byte"),
        [](const ToolRun::Result &r) { return r.firstHandshakeMs; }, QStringLiteral("none set"), std::nullopt);
    // The difference is taken within each start and the median afterwards. Subtracting the two
    // medians above could mix the times of different starts.
    row(
        QStringLiteral("window shown to first handshake byte"),
        [](const ToolRun::Result &r) { return r.firstHandshakeMs - r.windowShownMs; },
        QStringLiteral("≤ %1 ms, every start").arg(HANDSHAKE_AFTER_WINDOW_MS), HANDSHAKE_AFTER_WINDOW_MS);
    table.addNote(QStringLiteral("\"Window shown\" is the X server's MapNotify of the main window; the handshake "
                                 "byte is the simulator's log line of it, stamped when the benchmark read it."));
    return table;
}

// Counts per step from one callgrind run's dumps.
QMap<QString, double> callgrindRun(const QString &valgrind, const QString &steps, int times, QString &error)
{
    // Removed together with the dumps when the function returns, so the counts are read out before
    // that.
    QTemporaryDir dir;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The driver needs no display on this platform, so the counting does not depend on the X
    // server that the runs of the tool use.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    // Merged, so that what valgrind writes to standard error is part of the text quoted when the
    // run fails.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // With collection off at the start, the instructions of the program's start-up stay out of the
    // counts until the driver switches counting on.
    process.start(valgrind,
        {QStringLiteral("--tool=callgrind"), QStringLiteral("--collect-atstart=no"),
            QStringLiteral("--callgrind-out-file=") + dir.filePath(QStringLiteral("cg.out")), steps,
            QString::number(times)});
    QMap<QString, double> counts;
    // Waits up to ten minutes, as code under callgrind runs many times slower than on its own. A
    // process still running after that is killed when the QProcess is destroyed.
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        // The last 2000 bytes only: the reason for a failure tends to stand at the end of a long
        // output.
        error = QStringLiteral("valgrind failed: %1").arg(QString::fromLocal8Bit(process.readAll().right(2000)));
        return counts;
    }
    // A dump requested by the program itself carries the text of its request on this line, and
    // that text becomes the name of the step. Dumps with another trigger, such as the one at
    // program end, do not match and are left out.
    static const QRegularExpression trigger(
        QStringLiteral("^desc: Trigger: Client Request: (.*)$"), QRegularExpression::MultilineOption);
    static const QRegularExpression totals(
        QStringLiteral("^(?:totals|summary): (\\d+)"), QRegularExpression::MultilineOption);
    // Callgrind numbers the dumps by adding to the given file name, hence the wildcard.
    for (const QFileInfo &file : QDir(dir.path()).entryInfoList({QStringLiteral("cg.out*")}, QDir::Files)) {
        QFile dump(file.filePath());
        if (!dump.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(dump.readAll());
        const QRegularExpressionMatch name = trigger.match(text);
        const QRegularExpressionMatch total = totals.match(text);
        // The total covers all repetitions, so it is divided by their number: 60,000,000
        // instructions over 100 times are 600,000 per step, which just meets the target for a
        // reply step.
        if (name.hasMatch() && total.hasMatch())
            counts.insert(name.captured(1).trimmed(), total.captured(1).toDouble() / times);
    }
    return counts;
}

// Two sources meet here: callgrind supplies the counts, and a plain run of the driver supplies the
// names and their order. A name has to read the same in both for its row to get a figure. The
// error of a failed run stays set even when later runs succeed, which makes main() report failure.
BenchTable instructionTable(const QString &valgrind, const QString &steps, int runs, int times, QString &error)
{
    QVector<QMap<QString, double>> all;
    QStringList order;
    for (int run = 0; run < runs; ++run) {
        print(QStringLiteral("callgrind run %1/%2 ...").arg(run + 1).arg(runs));
        const QMap<QString, double> counts = callgrindRun(valgrind, steps, times, error);
        print(counts.isEmpty() ? QStringLiteral(" failed\n") : QStringLiteral(" done\n"));
        if (!counts.isEmpty())
            all.append(counts);
    }
    // The order the driver prints them in.
    QProcess list;
    // Kept apart, so that a warning on standard error does not end up as a row of the table. A
    // QMap sorts its keys, so the order could not be had from the counts.
    list.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    list.setProcessEnvironment(environment);
    // Once per step and without valgrind, as only the names are wanted from this run.
    list.start(steps, {QStringLiteral("1")});
    list.waitForFinished(60000);
    for (const QByteArray &line : list.readAllStandardOutput().split('\n')) {
        // The name is what stands before the last space, so it may contain spaces itself. Empty
        // lines and lines without a space give no row.
        const qsizetype space = line.lastIndexOf(' ');
        if (space > 0)
            order << QString::fromUtf8(line.left(space));
    }

    BenchTable table(QStringLiteral("Instructions per poll step (callgrind, %1 times each, medians over %2 runs)")
                         .arg(times)
                         .arg(all.size()),
        {QStringLiteral("instructions")});
    for (const QString &name : order) {
        QVector<double> values;
        // A run that lacks this step is passed over; value() alone would add a zero and pull the
        // median down.
        for (const QMap<QString, double> &counts : all) {
            if (counts.contains(name))
                values.append(counts.value(name));
        }
        const std::optional<double> median = Median(values);
        // The prefix of the name decides whether a row is judged. A step renamed in the driver so
        // that it no longer begins like this would lose its target without a message.
        const bool replyStep = name.startsWith(QStringLiteral("reply step"));
        table.addRow(name, {figure(median, 0, QString())},
            replyStep ? QStringLiteral("≤ %1").arg(REPLY_STEP_INSTRUCTIONS, 0, 'f', 0)
                      : QStringLiteral("part of a reply step"),
            replyStep ? std::optional<bool>(median && *median <= REPLY_STEP_INSTRUCTIONS) : std::nullopt);
    }
    table.addNote(QStringLiteral(
        "A reply step is the session's OnTimer(TIMER_REPLY) reading through MyCom from a pty (system calls are not "
        "counted, only the instructions of the process); the other rows are its parts on bytes in memory. The "
        "target: 0.5 % of one core over a 1200 ms cycle is 6 ms, and a reply step may take a tenth of it, "
        "about 600 000 instructions at 1 per ns."));
    return table;
}

// Least-squares slope of y over x; nothing for fewer than two points.
std::optional<double> slope(const QVector<double> &x, const QVector<double> &y)
{
    // Pairs are formed by position, and values beyond the shorter list are ignored.
    const qsizetype n = std::min(x.size(), y.size());
    if (n < 2)
        return std::nullopt;
    double mx = 0, my = 0;
    for (qsizetype i = 0; i < n; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= double(n);
    my /= double(n);
    // Working from the means makes the intercept unnecessary. For x = 0, 1, 2 and y = 100, 150,
    // 200 the means are 1 and 150, sxy is 50 + 0 + 50 = 100, sxx is 2, and the slope is 50.
    double sxy = 0, sxx = 0;
    for (qsizetype i = 0; i < n; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    // sxx is zero when all x are equal; a vertical line has no slope, and the division would not
    // give a usable number.
    return sxx > 0 ? std::optional<double>(sxy / sxx) : std::nullopt;
}

// The list of sample times, in seconds, runs parallel to the memory samples of each result:
// position i in one belongs to position i in the other. main() passes on only results whose sample
// count matches, so the run count in the title is that of the runs used.
BenchTable growthTable(const QVector<ToolRun::Result> &results, const QVector<int> &at, int minutes, bool outputs)
{
    BenchTable table(QStringLiteral("Growth (all lamps blinking%1, medians over %2 runs)")
                         .arg(outputs ? QStringLiteral(", with the trend, record and trace") : QString())
                         .arg(results.size()),
        {QStringLiteral("resident memory")});
    // The warm-up depends on the outputs because the trend's charts go on filling after the plain
    // tool has settled; counting that part would show up as a slope.
    const int warmUp = outputs ? TREND_WARM_UP_MINUTES : WARM_UP_MINUTES;
    const auto sampleAt = [&](int seconds) {
        // The binary search relies on ascending times. A time between two samples takes the later
        // one, and a time past the last sample gives an index beyond the list, which ends as n/a.
        const qsizetype i = std::lower_bound(at.begin(), at.end(), seconds) - at.begin();
        return Median(collect(results, [i](const ToolRun::Result &r) {
            return i < r.rssSamplesMiB.size() ? std::optional<double>(r.rssSamplesMiB[i]) : std::nullopt;
        }));
    };
    // The first time exists because samples are taken at 60 s, 120 s and so on; the second is
    // whatever sample comes last.
    const std::optional<double> a = sampleAt(120), b = sampleAt(at.value(at.size() - 1));
    table.addRow(
        QStringLiteral("after 2 minutes of polling"), {figure(a, 2, QStringLiteral(" MiB"))}, QString(), std::nullopt);
    table.addRow(QStringLiteral("after %1 minutes of polling").arg(minutes), {figure(b, 2, QStringLiteral(" MiB"))},
        QString(), std::nullopt);
    // The difference of two medians, which need not come from the same run. The slope below is
    // fitted within each run instead.
    const std::optional<double> growth = a && b ? std::optional<double>(*b - *a) : std::nullopt;
    table.addRow(QStringLiteral("growth"), {figure(growth, 2, QStringLiteral(" MiB"))},
        QStringLiteral("within ± %1 MiB").arg(GROWTH_MIB), growth && qAbs(*growth) <= GROWTH_MIB);
    // Hours on one axis and KiB on the other make the slope KiB per hour without further
    // conversion. One line is fitted per run, and the median is taken over the slopes, so a single
    // odd run does not decide the figure.
    const std::optional<double> perHour = Median(collect(results, [&](const ToolRun::Result &r) {
        QVector<double> hours, kib;
        for (qsizetype i = 0; i < at.size() && i < r.rssSamplesMiB.size(); ++i) {
            if (at[i] >= warmUp * 60) {
                hours.append(at[i] / 3600.0);
                kib.append(r.rssSamplesMiB[i] * 1024);
            }
        }
        return slope(hours, kib);
    }));
    table.addRow(QStringLiteral("VmRSS slope after %1 minutes").arg(warmUp),
        {figure(perHour, 1, QStringLiteral(" kB/h"))}, QStringLiteral("< %1 kB/h").arg(SLOPE_KIB_PER_HOUR),
        perHour && *perHour < SLOPE_KIB_PER_HOUR);
    QStringList trace;
    for (qsizetype i = 0; i < at.size(); ++i) {
        // Picks the full ten minutes, allowing for a last sample taken one second early: 600 gives
        // 601 % 600 = 1 and is labelled 10 min, 3599 gives 0 and is labelled 60 min, while 660
        // gives 61 and is passed over.
        if ((at[i] + 1) % 600 <= 1) {
            const std::optional<double> v = sampleAt(at[i]);
            trace << QStringLiteral("%1 min %2").arg((at[i] + 1) / 60).arg(v ? QString::number(*v * 1024, 'f', 0) : "n/a");
        }
    }
    // Each step of the median between two samples: where the memory grew,
    // and whether it stopped.
    QStringList steps;
    std::optional<double> previous = sampleAt(at.value(0));
    for (qsizetype i = 1; i < at.size(); ++i) {
        const std::optional<double> v = sampleAt(at[i]);
        // Unchanged medians are left out, so the list is short once the memory has settled. A rise
        // of 0.25 MiB reads +256; a fall brings its own minus sign.
        if (v && previous && *v != *previous)
            steps << QStringLiteral("%1 min %2%3").arg((at[i] + 1) / 60).arg(*v > *previous ? "+" : "").arg(
                QString::number((*v - *previous) * 1024, 'f', 0));
        // Moves on even when this sample has no value, so a change is reported between direct
        // neighbours and not across a gap.
        previous = v;
    }
    table.addNote(QStringLiteral("VmRSS of /proc/<pid>/status every %1 s (kB as it counts them, 1024 bytes); the "
                                 "slope is the least-squares line through the samples from minute %2 on. "
                                 "Every ten minutes, in kB: %3. Changes from the sample before, in kB: %4.")
                      .arg(RSS_SAMPLE_SECONDS)
                      .arg(warmUp)
                      .arg(trace.join(QStringLiteral(", ")),
                          steps.isEmpty() ? QStringLiteral("none") : steps.join(QStringLiteral(", "))));
    return table;
}

// Covers a single run. The three samples are told apart by position alone, in the order in which
// main() lists their times: before, at the end of and after the noise.
BenchTable floodTable(const ToolRun::Result &result, int seconds)
{
    BenchTable table(QStringLiteral("Flood (%1 s of one-byte noise at %2 bytes a second, steady lamps)")
                         .arg(seconds)
                         .arg(NOISE_BYTES_PER_SECOND),
        {QStringLiteral("resident memory")});
    // A failed run gives no value here, so the table still appears, with n/a in its cells and its
    // judged rows missed.
    const auto sample = [&](int i) {
        return result.ok && i < result.rssSamplesMiB.size() ? std::optional<double>(result.rssSamplesMiB[i])
                                                            : std::nullopt;
    };
    const std::optional<double> before = sample(0), during = sample(1), after = sample(2);
    table.addRow(QStringLiteral("before the noise (VmRSS)"), {figure(before, 2, QStringLiteral(" MiB"))}, QString(),
        std::nullopt);
    table.addRow(QStringLiteral("at the end of the noise (VmRSS)"), {figure(during, 2, QStringLiteral(" MiB"))},
        QString(), std::nullopt);
    // Measured up to the sample at the end of the noise, while the tool is still under load. The
    // sample afterwards is shown without a verdict.
    const std::optional<double> growth
        = before && during ? std::optional<double>(*during - *before) : std::nullopt;
    table.addRow(QStringLiteral("growth under the noise"), {figure(growth, 2, QStringLiteral(" MiB"))},
        QStringLiteral("≤ %1 MiB").arg(FLOOD_GROWTH_MIB), growth && *growth <= FLOOD_GROWTH_MIB);
    table.addRow(QStringLiteral("after the noise (VmRSS)"), {figure(after, 2, QStringLiteral(" MiB"))}, QString(),
        std::nullopt);
    // The highest value of the whole run, held against the same limit as in ordinary polling; it
    // also covers what the three samples fall between.
    table.addRow(QStringLiteral("peak (VmHWM)"),
        {figure(result.ok ? std::optional<double>(result.peakRssMiB) : std::nullopt, 2, QStringLiteral(" MiB"))},
        QStringLiteral("< %1 MiB").arg(PEAK_RSS_MIB), result.ok && result.peakRssMiB < PEAK_RSS_MIB);
    table.addNote(QStringLiteral("The simulator writes the noise (0x55, one byte per write, from %1 s after its "
                                 "start) besides its answers; what the pty cannot take is lost.")
                      .arg(NOISE_FROM_SECONDS));
    return table;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The default paths start from the folder of this program, so the benchmark can be called from
    // another working directory.
    const QString here = QCoreApplication::applicationDirPath();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Benchmarks of the qelvo tool; run under xvfb-run."));
    parser.addHelpOption();
    const QCommandLineOption toolOption(QStringLiteral("tool"), QStringLiteral("The tool."), QStringLiteral("PATH"),
        here + QStringLiteral("/../qelvo"));
    const QCommandLineOption simOption(QStringLiteral("sim"), QStringLiteral("The simulator."), QStringLiteral("PATH"),
        here + QStringLiteral("/../qelvo-sim"));
    const QCommandLineOption stepsOption(QStringLiteral("steps"), QStringLiteral("The poll step driver."),
        QStringLiteral("PATH"), here + QStringLiteral("/qelvo-bench-steps"));
    const QCommandLineOption valgrindOption(
        QStringLiteral("valgrind"), QStringLiteral("valgrind."), QStringLiteral("PATH"), QStringLiteral("valgrind"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs per scenario (default 3)."),
        QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
        QStringLiteral("Polling time per run (default 60)."), QStringLiteral("S"), QStringLiteral("60"));
    const QCommandLineOption longOption(QStringLiteral("long"),
        QStringLiteral("Growth mode only: resident memory every minute over M "
                       "minutes of polling with all lamps blinking, and its slope."),
        QStringLiteral("M"));
    const QCommandLineOption outputsOption(QStringLiteral("outputs"),
        QStringLiteral("With --long: the tool also shows its trend and writes its record and trace "
                       "(--trend --record --trace, into the run's folder)."));
    const QCommandLineOption toolArgOption(QStringLiteral("tool-arg"),
        QStringLiteral("Also give ARG to the tool (repeatable), e.g. --tool-arg=--trend."), QStringLiteral("ARG"));
    const QCommandLineOption floodOption(QStringLiteral("flood"),
        QStringLiteral("Resident memory before and after S seconds of one-byte noise at %1 bytes a second.")
            .arg(NOISE_BYTES_PER_SECOND),
        QStringLiteral("S"));
    const QCommandLineOption noStepsOption(QStringLiteral("no-steps"), QStringLiteral("Skip callgrind."));
    const QCommandLineOption outOption(
        QStringLiteral("out"), QStringLiteral("Also write the tables to FILE."), QStringLiteral("FILE"));
    parser.addOptions({toolOption, simOption, stepsOption, valgrindOption, runsOption, secondsOption, longOption,
        floodOption, noStepsOption, toolArgOption, outputsOption, outOption});
    // Handles --help and unknown options itself by ending the process, so the code below sees a
    // command line that could be parsed.
    parser.process(app);

    // Text that is not a number converts to 0 and is raised to the minimum here; the other numeric
    // options below are treated in the same way.
    const int runs = std::max(1, parser.value(runsOption).toInt());
    ToolRun::Options base;
    base.tool = QFileInfo(parser.value(toolOption)).absoluteFilePath();
    base.simulator = QFileInfo(parser.value(simOption)).absoluteFilePath();
    base.toolArguments = parser.values(toolArgOption);
    // Checked before the first run, so that a wrong path ends at once instead of failing in each
    // scenario.
    for (const QString &path : {base.tool, base.simulator}) {
        if (!QFileInfo(path).isExecutable()) {
            std::fprintf(stderr, "qelvo-bench: %s is missing\n", qPrintable(path));
            return 1;
        }
    }

    QString report = machine() + QStringLiteral("\n\n");
    if (!base.toolArguments.isEmpty())
        report += QStringLiteral("The tool ran with %1.\n\n").arg(base.toolArguments.join(QLatin1Char(' ')));
    int missed = 0;
    bool failed = false;
    // Each table passes through here as soon as it is ready: it is printed, added to the report
    // for --out, and its missed targets are summed. Progress lines go through print() alone and
    // stay out of the report.
    const auto add = [&](const BenchTable &table) {
        const QString text = table.toMarkdown() + QLatin1Char('\n');
        print(QLatin1Char('\n') + text);
        report += text;
        missed += table.missed();
    };

    if (parser.isSet(floodOption)) {
        const int seconds = std::max(10, parser.value(floodOption).toInt());
        // Works on a copy, so that a --long on the same command line finds the base options
        // unchanged.
        ToolRun::Options options = base;
        options.simulatorFaults = {QStringLiteral("--noise"), QString::number(NOISE_BYTES_PER_SECOND),
            QStringLiteral("--noise-from"), QString::number(NOISE_FROM_SECONDS), QStringLiteral("--noise-seconds"),
            QString::number(seconds)};
        // The polling window opens about 2.5 s after the simulator starts:
        // before the noise, just before its end, and a few seconds after.
        options.rssSampleSeconds = {1, seconds + 1, seconds + 7};
        // With 60 s of noise, from second 5 to 65 of the simulator, the samples at 1, 61 and 67 s
        // of polling fall near seconds 3.5, 63.5 and 69.5. Polling for 68 s keeps the last one
        // inside the run.
        options.pollSeconds = seconds + 8;
        print(QStringLiteral("flood run: %1 s of one-byte noise ...").arg(seconds));
        const ToolRun::Result result = ToolRun(options).run();
        print(result.ok ? QStringLiteral(" done\n") : QStringLiteral(" failed: %1\n").arg(result.error));
        failed = failed || !result.ok;
        add(floodTable(result, seconds));
    }
    if (parser.isSet(longOption)) {
        // Three minutes beyond the longer warm-up leave enough points for a line: with 18 minutes
        // and the outputs on, the samples at 900, 960, 1020 and 1079 s count.
        const int minutes = std::max(TREND_WARM_UP_MINUTES + 3, parser.value(longOption).toInt());
        base.pollSeconds = minutes * 60;
        base.rssSampleSeconds.clear();
        for (int at = RSS_SAMPLE_SECONDS; at < minutes * 60; at += RSS_SAMPLE_SECONDS)
            base.rssSampleSeconds.append(at);
        // One second before the end, so that the tool is still polling when the last sample is
        // taken. The loop above stops short of the full time, which keeps the list ascending.
        base.rssSampleSeconds.append(minutes * 60 - 1);
        base.blinking = true;
        base.outputs = parser.isSet(outputsOption);
        QVector<ToolRun::Result> results;
        for (int run = 0; run < runs; ++run) {
            print(QStringLiteral("growth run %1/%2: %3 min of polling, all lamps blinking%4 ...")
                      .arg(run + 1)
                      .arg(runs)
                      .arg(minutes)
                      .arg(base.outputs ? QStringLiteral(", trend, record and trace") : QString()));
            const ToolRun::Result result = ToolRun(base).run();
            print(result.ok ? QStringLiteral(" done\n") : QStringLiteral(" failed: %1\n").arg(result.error));
            failed = failed || !result.ok;
            // growthTable() finds samples by position, so a result with fewer samples than planned
            // would have gaps at the end; such a run stays out of the medians.
            if (result.ok && result.rssSamplesMiB.size() == base.rssSampleSeconds.size())
                results.append(result);
        }
        // The usual tables are made when neither --long nor --flood is given; those two may be
        // combined, and the flood then runs first.
        add(growthTable(results, base.rssSampleSeconds, minutes, base.outputs));
    } else if (!parser.isSet(floodOption)) {
        // The default of 60 s holds about 50 status periods of 1200 ms, which gives the median of
        // a run a fair number of gaps to work on.
        base.pollSeconds = std::max(5, parser.value(secondsOption).toInt());
        // The order is that of the columns. The note under the cost table speaks of the pointer in
        // the last column, so that scenario has to stay last.
        QVector<Scenario> scenarios{{QStringLiteral("steady lamps"), false, false, {}},
            {QStringLiteral("all lamps blinking"), true, false, {}},
            {QStringLiteral("blinking, pointer on a button"), true, true, {}}};
        runScenarios(scenarios, base, runs);
        for (const Scenario &s : scenarios) {
            for (const ToolRun::Result &r : s.results)
                failed = failed || !r.ok;
        }
        add(cadenceTable(scenarios, base.pollSeconds, runs));
        add(costTable(scenarios, base.pollSeconds, runs));
        add(startupTable(scenarios));
        if (!parser.isSet(noStepsOption)) {
            const QString steps = QFileInfo(parser.value(stepsOption)).absoluteFilePath();
            // A missing driver or valgrind skips this one table with a message and does not count
            // as a failure, so the other figures can be had without them.
            if (!QFileInfo(steps).isExecutable()
                || QStandardPaths::findExecutable(parser.value(valgrindOption)).isEmpty()) {
                print(QStringLiteral("\nInstructions per poll step: skipped, valgrind or %1 is missing.\n").arg(steps));
            } else {
                QString error;
                // Each step is repeated 100 times within a run, which evens out the differences
                // between single passes; the counts are divided by the same number.
                add(instructionTable(parser.value(valgrindOption), steps, runs, 100, error));
                if (!error.isEmpty()) {
                    print(error + QLatin1Char('\n'));
                    failed = true;
                }
            }
        }
    }

    // Counts over all tables of this call. It does not enter the exit status, which tells whether
    // the runs worked and not whether the tool met its targets.
    print(QStringLiteral("targets missed: %1\n").arg(missed));
    if (parser.isSet(outOption)) {
        QFile out(parser.value(outOption));
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(report.toUtf8());
    }
    return failed ? 1 : 0;
}
