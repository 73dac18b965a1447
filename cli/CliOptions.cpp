// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/CliOptions.h"

#include "broker/BrokerSettings.h"
#include "cli/ExitStatus.h"
#include "protocol/PointEntryCheck.h"
#include "session/InstrumentSession.h"
#include "session/PortMap.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <cmath>

namespace {
// Both are fallbacks for --timeout, chosen near the end of ParseCliCommandLine by whether a
// calibration procedure was picked. The calibration one counts for each point, not for the whole
// run. The help text spells out 120 s and 10 s by hand, so a change here has to be made there too.
constexpr qint64 CALIBRATION_TIMEOUT_MS = 120000;
constexpr qint64 REPLY_TIMEOUT_MS = 10000;
// watch asks at the window's pace by default: a request, its reply's step
// 300 ms later, the next request 300 ms after that.
constexpr qint64 WINDOW_INTERVAL_MS = InstrumentSession::REQUEST_DELAY_MS + InstrumentSession::REPLY_DELAY_MS;
// Bounds --interval only; --for and --timeout go down to the 1 ms that readDuration allows.
constexpr qint64 SHORTEST_INTERVAL_MS = 100;

// The parser puts this text ahead of its list of options. The 600 ms in it is written out, not
// taken from WINDOW_INTERVAL_MS, so the two have to be kept equal by hand.
const QString DESCRIPTION = QStringLiteral(
    "The readings and the calibrations of the exhaust-gas flow analyzer, for scripts.\n"
    "\n"
    "Commands:\n"
    "  ports                  the serial ports and the port names, as qelvo --list-ports\n"
    "  read                   handshake, one status and one measurement reply, printed\n"
    "  watch                  one record per decoded reply (JSON Lines with --format json),\n"
    "                         a request every 600 ms as the window asks (or --interval),\n"
    "                         until --count replies, --for a duration, or a signal\n"
    "  calibrate PROCEDURE    flow, oxygen, temperature or pressure: both points, or one\n"
    "                         with --point\n"
    "  zero                   the oxygen zeroing\n"
    "  report                 the calibration record of a period, from the journal alone\n"
    "                         (no port, no instrument): text, HTML or PDF");

// Joined on after the parser's own help, because the description can only stand before the
// options. The status numbers are plain text here and have to follow ExitStatus by hand.
const QString EPILOGUE = QStringLiteral(
    "Values:\n"
    "  Each point of oxygen, temperature and pressure is one number; each point of flow is\n"
    "  four, separated by commas: standard flow (m3/h), pressure (kPa), temperature and\n"
    "  standard temperature (degrees Celsius). They are read and checked as the calibration\n"
    "  dialog reads and checks them, and refused with its message before anything is sent.\n"
    "\n"
    "The calibration record (report):\n"
    "  One section per port and device, one row per calibration point: the procedure, the\n"
    "  point, the values entered, the reading before, the time sent, the outcome, its time\n"
    "  and the reading afterwards, with a line for each point that did not succeed. The\n"
    "  station is the [broker] station of the settings file, else the host name; the\n"
    "  instrument's serial number and the technician come from --instrument and\n"
    "  --technician, else from instrument= and technician= in its [station] section.\n"
    "  Runs against the simulated instrument are left out unless --simulated is given,\n"
    "  and each page that shows them is marked. A period without calibrations gives a\n"
    "  record that says so, with status 0.\n"
    "\n"
    "Exit status:\n"
    "  0    success\n"
    "  1    the instrument reported the calibration failed\n"
    "  2    usage error; also a point the instrument does not await, or a channel that is\n"
    "       calibrating already\n"
    "  3    the port could not be opened, or went away during the run\n"
    "  4    no answer to the handshake\n"
    "  5    timeout waiting for an outcome (or for the replies of read and watch)\n"
    "  6    another program holds the port\n"
    "  7    standard output cannot be written (a full disk, /dev/full)\n"
    "  8    report: the journal cannot be read, or the record's file cannot be written\n"
    "  9    report --format pdf: the record's module (qelvo-report.so) is missing or cannot\n"
    "       be loaded\n"
    "  130  SIGINT, 143 SIGTERM (129 SIGHUP): stopped waiting, nothing more sent\n"
    "  141  standard output was closed (the reader of a pipe went away): ended at once,\n"
    "       nothing more sent, as on SIGINT\n");

// "30", "30s", "1.5s", "500ms", "2m", "1h".
std::optional<qint64> readDuration(const QString &text)
{
    // A digit has to come first and the unit is matched in lower case only: "1." and " 2 m " pass,
    // ".5", "-3", "1e3" and "2M" do not. The expression is static, so it is built once.
    static const QRegularExpression form(QStringLiteral("^\\s*([0-9]+(?:\\.[0-9]*)?)\\s*(ms|s|m|h)?\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const double number = match.captured(1).toDouble();
    const QString unit = match.captured(2);
    // A number without a unit falls through to the last branch and counts as seconds: "1.5" gives
    // 1500, "500ms" gives 500, "2m" gives 120000.
    const double scale = unit == QLatin1String("ms") ? 1
        : unit == QLatin1String("m")                 ? 60000
        : unit == QLatin1String("h")                 ? 3600000
                                                     : 1000;
    const double ms = number * scale;
    // The upper bound is seven days, 604800000 ms, which still fits the int that CliRun casts
    // these values to for its timers. The lower bound refuses "0" and "0.4ms", which also leaves 0
    // free to mean "not given" in timeoutMs. A run of digits too long for a double ends here as
    // not finite.
    if (!std::isfinite(ms) || ms < 1 || ms > 7 * 24 * 3600000.0)
        return std::nullopt;
    // The fraction of a millisecond is cut off, so "1.5ms" becomes 1; the check above has made
    // sure that at least 1 remains.
    return static_cast<qint64>(ms);
}

// Looks a procedure up by the exact, case-sensitive name that ProcedureName gives its channel.
// Zeroing is passed over because it has a command of its own, so "calibrate zeroing" is an unknown
// procedure. Gives nullptr when nothing matches.
const CalibrationProcedure *procedureNamed(const QString &name)
{
    for (const CalibrationProcedure &procedure : CalibrationPlan()) {
        if (!procedure.isZeroing() && ProcedureName(procedure.channel) == name)
            return &procedure;
    }
    return nullptr;
}

// One point's option: as many comma-separated texts as the procedure has
// values, each passing the dialog's checks.
bool readPoint(const QCommandLineParser &parser, const QString &option, const CalibrationProcedure &procedure,
               std::optional<QStringList> &texts, QString &error)
{
    // A missing option is no error here and leaves texts unset. Whether the point was needed
    // depends on --point, which the caller settles once both points are read.
    if (!parser.isSet(option))
        return true;
    // One value is taken whole, as its box would take it.
    const qsizetype wanted = static_cast<qsizetype>(procedure.values.size());
    // Splitting a single value would turn "20,9" into two entries and hide it from the entry
    // check, which is to judge the text as typed. For several values the split keeps empty parts,
    // so "100,,20,0" still counts four and the empty one is left to the check.
    const QStringList given = wanted == 1 ? QStringList{parser.value(option)}
                                          : parser.value(option).split(QLatin1Char(','));
    if (given.size() != wanted) {
        // The longer message names the four flow values outright, so it suits only a plan in which
        // flow is the one procedure with several values.
        error = wanted == 1 ? QStringLiteral("--%1 takes one number").arg(option)
                            : QStringLiteral("--%1 takes %2 numbers separated by commas: standard flow, pressure, "
                                             "temperature, standard temperature")
                                  .arg(option)
                                  .arg(wanted);
        return false;
    }
    const PointEntryCheck check = CheckPointEntries(procedure, given);
    if (!check.accepted()) {
        // refusedEntry can be negative, when the refusal belongs to no single entry, so it is
        // tested before it is used as an index. With a label the message starts with the option
        // and that label, otherwise with the option alone.
        const QString where = check.refusedEntry >= 0 && !procedure.values[check.refusedEntry].label.isEmpty()
            ? QStringLiteral("--%1 %2").arg(option, procedure.values[check.refusedEntry].label)
            : QStringLiteral("--%1").arg(option);
        error = QStringLiteral("%1: %2").arg(where, check.message.trimmed());
        return false;
    }
    // The texts are kept, not the numbers: CliRun::sendPoint runs the same check on them again to
    // get the frame's v and the values for the journal. They are stored only after passing, so a
    // set optional means a checked point.
    texts = given;
    return true;
}
// The period, where the record goes and what it names.
bool readReportOptions(const QCommandLineParser &parser, CliOptions &options, QString &error)
{
    // Read once for both ends of the period, so that a parse running across midnight cannot give
    // them different defaults.
    const QDate today = QDate::currentDate();
    for (const QString &option : {QStringLiteral("since"), QStringLiteral("until")}) {
        QDate date = today;
        if (parser.isSet(option)) {
            const QString text = parser.value(option).trimmed();
            date = QDate::fromString(text, Qt::ISODate);
            // The length test asks for the full YYYY-MM-DD and nothing behind it; a date followed
            // by a time is refused even where Qt would read the date out of it.
            if (!date.isValid() || text.size() != 10) {
                error = QStringLiteral("--%1 takes a date such as %2, not '%3'")
                            .arg(option, today.toString(Qt::ISODate), parser.value(option));
                return false;
            }
        }
        (option == QLatin1String("since") ? options.since : options.until) = date;
    }
    // Equal dates pass and mean a period of one day. As each end defaults to today on its own,
    // --until with a past date needs --since as well, and --since with a future date needs
    // --until.
    if (options.until < options.since) {
        error = QStringLiteral("--until %1 is before --since %2")
                    .arg(options.until.toString(Qt::ISODate), options.since.toString(Qt::ISODate));
        return false;
    }
    options.output = parser.value(QStringLiteral("output"));
    // An empty output stands for standard output, so an empty name given on purpose, for instance
    // from an unset shell variable, has to be caught here or the record would go to the wrong
    // place.
    if (parser.isSet(QStringLiteral("output")) && options.output.isEmpty()) {
        error = QStringLiteral("--output needs a file");
        return false;
    }
    // Relies on --format having been read already, which is why the caller comes here only after
    // its own format step.
    if (options.reportFormat == ReportFormat::Pdf && options.output.isEmpty()) {
        error = QStringLiteral("--format pdf needs --output FILE");
        return false;
    }
    // Left unset, these two let the [station] section of the settings file supply the value; a
    // text given here, even an empty one, is a set optional and differs from that.
    if (parser.isSet(QStringLiteral("instrument")))
        options.instrument = parser.value(QStringLiteral("instrument")).trimmed();
    if (parser.isSet(QStringLiteral("technician")))
        options.technician = parser.value(QStringLiteral("technician")).trimmed();
    options.simulated = parser.isSet(QStringLiteral("simulated"));
    return true;
}
} // namespace

// The preheat channel has no calibration and gets a null name. For the others the channel's key
// doubles as the word typed after calibrate, since procedureNamed compares with this result;
// changing a key changes the command line.
QString ProcedureName(int channel)
{
    return channel == CH_PREHEAT ? QString() : QString::fromLatin1(ChannelKey(channel));
}

// Works in a fixed order: syntax, help and version, the command, options that do not suit it, the
// options' values, and last the report's or the points' own rules. Options not given leave their
// fields untouched, so the caller has to pass a freshly constructed CliOptions. After Error some
// fields may be filled already and none should be relied on.
CliParse ParseCliCommandLine(const QStringList &arguments, CliOptions &options, QString &output, QString &error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(DESCRIPTION);
    // Makes "-port COM3" the same as "--port COM3"; by default Qt would take it for the separate
    // letters p, o, r and t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version({QStringLiteral("V"), QStringLiteral("version")},
                                     QStringLiteral("Show the version."));
    parser.addOption(help);
    parser.addOption(version);
    // The value name is what makes an option take a value. A plain switch such as --simulated
    // therefore has to be added without this helper.
    const auto add = [&](const QString &name, const QString &description, const QString &valueName) {
        parser.addOption(QCommandLineOption(name, description, valueName));
    };
    add(QStringLiteral("port"),
        QStringLiteral("The port COM1 to COM8 (default COM2), as the window offers them, opening the device the "
                       "settings file of qelvo maps it to, else /dev/ttyS(n-1)."),
        QStringLiteral("COMn"));
    add(QStringLiteral("device"),
        QStringLiteral("Open PATH instead of a port; it is named by its path in messages, the journal and "
                       "broker topics."),
        QStringLiteral("PATH"));
    add(QStringLiteral("format"),
        QStringLiteral("text (default), json or csv; watch, calibrate and zero write one JSON object a line; "
                       "report: text (default), html or pdf."),
        QStringLiteral("FORMAT"));
    add(QStringLiteral("count"), QStringLiteral("watch: end after N decoded replies."), QStringLiteral("N"));
    add(QStringLiteral("for"), QStringLiteral("watch: end after DURATION (30, 30s, 500ms, 2m, 1h)."),
        QStringLiteral("DURATION"));
    add(QStringLiteral("interval"),
        QStringLiteral("watch: DURATION from request to request, from 100ms (default 600ms, as the window)."),
        QStringLiteral("DURATION"));
    add(QStringLiteral("high"), QStringLiteral("calibrate: the high point's values."), QStringLiteral("VALUES"));
    add(QStringLiteral("low"), QStringLiteral("calibrate: the low point's values."), QStringLiteral("VALUES"));
    add(QStringLiteral("point"), QStringLiteral("calibrate: run only this point, high or low."),
        QStringLiteral("POINT"));
    add(QStringLiteral("timeout"),
        QStringLiteral("calibrate and zero: wait at most DURATION for each point's outcome (default 120 s); read "
                       "and watch: for the replies (default 10 s)."),
        QStringLiteral("DURATION"));
    add(QStringLiteral("broker"),
        QStringLiteral("watch, calibrate and zero: publish to the MQTT broker at URL (mqtt://HOST:1883 or mqtts://HOST:8883) instead "
                       "of the url of the [broker] section of the settings file of qelvo; the password only ever "
                       "comes from its password-file."),
        QStringLiteral("URL"));
    add(QStringLiteral("since"), QStringLiteral("report: from this local date on (YYYY-MM-DD; default today)."),
        QStringLiteral("DATE"));
    add(QStringLiteral("until"), QStringLiteral("report: up to this local date, included (default today)."),
        QStringLiteral("DATE"));
    add(QStringLiteral("output"),
        QStringLiteral("report: write to FILE (needed for pdf; text and html go to standard output otherwise)."),
        QStringLiteral("FILE"));
    add(QStringLiteral("instrument"), QStringLiteral("report: the instrument's serial number."),
        QStringLiteral("SERIAL"));
    add(QStringLiteral("technician"), QStringLiteral("report: who calibrated, for the signature."),
        QStringLiteral("NAME"));
    parser.addOption(QCommandLineOption(QStringLiteral("simulated"),
                                        QStringLiteral("report: the runs against the simulated instrument too.")));
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("ports, read, watch, calibrate, zero or report."));

    // parse only reports, whereas process would print its message and end the program itself; this
    // way the texts go back to the caller through output and error.
    if (!parser.parse(arguments)) {
        // In the style of the other messages: "unknown option 'bogus'".
        error = parser.errorText();
        if (!error.isEmpty())
            error[0] = error[0].toLower();
        if (error.endsWith(QLatin1Char('.')))
            error.chop(1);
        return CliParse::Error;
    }
    // Looked at before the command, so --help works without one or with a wrong one. An unknown
    // option is still refused first, and --help wins over --version.
    if (parser.isSet(help)) {
        // The program's name, not the path it was started by.
        QString text = parser.helpText();
        const QString usage = QStringLiteral("Usage: ");
        if (text.startsWith(usage)) {
            // Replaces what stands between "Usage: " and the next space: "Usage:
            // /usr/bin/qelvo-cli [options]" becomes "Usage: qelvo-cli [options]". A help text that
            // starts otherwise, such as a translated one, is left as it is.
            const qsizetype end = text.indexOf(QLatin1Char(' '), usage.size());
            if (end > 0)
                text.replace(usage.size(), end - usage.size(), QStringLiteral("qelvo-cli"));
        }
        output = text + QLatin1Char('\n') + EPILOGUE;
        return CliParse::Exit;
    }
    if (parser.isSet(version)) {
        output = QStringLiteral("qelvo-cli %1\n").arg(QStringLiteral(QELVO_VERSION));
        return CliParse::Exit;
    }

    // Words are taken off the front as they are understood, so whatever remains after the command
    // is a surplus argument.
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        error = QStringLiteral("a command is needed: ports, read, watch, calibrate, zero or report (see --help)");
        return CliParse::Error;
    }
    const QString command = positional.takeFirst();
    // Stays null for commands that calibrate nothing. Further down it selects the default timeout,
    // and it is dereferenced only for calibrate and zero.
    const CalibrationProcedure *procedure = nullptr;
    if (command == QLatin1String("ports")) {
        options.command = CliCommand::Ports;
    } else if (command == QLatin1String("read")) {
        options.command = CliCommand::Read;
    } else if (command == QLatin1String("watch")) {
        options.command = CliCommand::Watch;
    } else if (command == QLatin1String("zero")) {
        options.command = CliCommand::Zero;
        procedure = ProcedureOf(CH_O2ZERO);
    } else if (command == QLatin1String("report")) {
        options.command = CliCommand::Report;
    } else if (command == QLatin1String("calibrate")) {
        options.command = CliCommand::Calibrate;
        if (positional.isEmpty()) {
            error = QStringLiteral("calibrate needs a procedure: flow, oxygen, temperature or pressure");
            return CliParse::Error;
        }
        const QString name = positional.takeFirst();
        procedure = procedureNamed(name);
        if (!procedure) {
            error = QStringLiteral("unknown procedure '%1': flow, oxygen, temperature or pressure").arg(name);
            return CliParse::Error;
        }
    } else {
        error = QStringLiteral("unknown command '%1': ports, read, watch, calibrate, zero or report").arg(command);
        return CliParse::Error;
    }
    // Catches "calibrate flow oxygen" at 'oxygen' and "read now" at 'now'; only the first surplus
    // word is named.
    if (!positional.isEmpty()) {
        error = QStringLiteral("unexpected argument '%1'").arg(positional.constFirst());
        return CliParse::Error;
    }

    // Options a command has no use for are refused, so that a typo in a
    // script does not pass unnoticed.
    const auto onlyFor = [&](const QString &option, std::initializer_list<CliCommand> commands) {
        // True when the option is absent or the command is in its list. Otherwise the error is
        // written, so "read --count 3" gives "--count does not go with read".
        if (!parser.isSet(option) || std::find(commands.begin(), commands.end(), options.command) != commands.end())
            return true;
        error = QStringLiteral("--%1 does not go with %2").arg(option, command);
        return false;
    };
    using C = CliCommand;
    // The chain stops at the first misfit, which keeps the error to one line. --port and --format
    // are left out because every command accepts them, and the values of --format are sorted by
    // command below. A new option has to be entered here too, or it passes unnoticed with commands
    // that ignore it.
    if (!onlyFor(QStringLiteral("count"), {C::Watch}) || !onlyFor(QStringLiteral("for"), {C::Watch})
        || !onlyFor(QStringLiteral("interval"), {C::Watch})
        || !onlyFor(QStringLiteral("high"), {C::Calibrate}) || !onlyFor(QStringLiteral("low"), {C::Calibrate})
        || !onlyFor(QStringLiteral("point"), {C::Calibrate}) || !onlyFor(QStringLiteral("broker"), {C::Watch, C::Calibrate, C::Zero})
        || !onlyFor(QStringLiteral("timeout"), {C::Read, C::Watch, C::Calibrate, C::Zero})
        || !onlyFor(QStringLiteral("device"), {C::Ports, C::Read, C::Watch, C::Calibrate, C::Zero})
        || !onlyFor(QStringLiteral("since"), {C::Report}) || !onlyFor(QStringLiteral("until"), {C::Report})
        || !onlyFor(QStringLiteral("output"), {C::Report}) || !onlyFor(QStringLiteral("instrument"), {C::Report})
        || !onlyFor(QStringLiteral("technician"), {C::Report}) || !onlyFor(QStringLiteral("simulated"), {C::Report}))
        return CliParse::Error;

    // portIndex starts at a default port, so the index alone cannot show whether a port was asked
    // for; the report needs to know, as it narrows to one port only on request.
    options.portGiven = parser.isSet(QStringLiteral("port"));
    if (parser.isSet(QStringLiteral("port"))) {
        if (parser.isSet(QStringLiteral("device"))) {
            error = QStringLiteral("--port and --device do not go together: give one");
            return CliParse::Error;
        }
        options.portIndex = PortMap::selectorIndex(parser.value(QStringLiteral("port")));
        // A negative index means the name is none of the selector's ports. Valid indexes count
        // from 0, which is COM1, and the message takes its range from PortMap so that it follows
        // the table.
        if (options.portIndex < 0) {
            error = QStringLiteral("--port takes %1 to %2, not '%3'")
                        .arg(PortMap::portName(0), PortMap::portName(PortMap::SELECTOR_PORTS - 1),
                             parser.value(QStringLiteral("port")));
            return CliParse::Error;
        }
    }
    if (parser.isSet(QStringLiteral("device"))) {
        options.device = parser.value(QStringLiteral("device"));
        // An empty device field means that --device was not given, so an empty path has to be
        // refused instead of quietly falling back to the port.
        if (options.device.isEmpty()) {
            error = QStringLiteral("--device needs a path");
            return CliParse::Error;
        }
    }
    if (parser.isSet(QStringLiteral("format"))) {
        const QString format = parser.value(QStringLiteral("format"));
        // The report keeps its format in a field of its own. "text" is shared: for a report it
        // sets the other field, and reportFormat simply stays at its default, Text.
        const bool report = options.command == CliCommand::Report;
        if (format == QLatin1String("text"))
            options.format = OutputFormat::Text;
        else if (!report && format == QLatin1String("json"))
            options.format = OutputFormat::Json;
        else if (!report && format == QLatin1String("csv"))
            options.format = OutputFormat::Csv;
        else if (report && format == QLatin1String("html"))
            options.reportFormat = ReportFormat::Html;
        else if (report && format == QLatin1String("pdf"))
            options.reportFormat = ReportFormat::Pdf;
        else {
            error = report ? QStringLiteral("--format of report takes text, html or pdf, not '%1'").arg(format)
                           : QStringLiteral("--format takes text, json or csv, not '%1'").arg(format);
            return CliParse::Error;
        }
    }
    if (parser.isSet(QStringLiteral("count"))) {
        bool ok = false;
        const int count = parser.value(QStringLiteral("count")).toInt(&ok);
        // toInt clears ok for trailing letters, an empty text or a number too large for an int.
        // Zero is refused as well, since the run compares the count only after a reply has come
        // in.
        if (!ok || count < 1) {
            error = QStringLiteral("--count takes a whole number from 1, not '%1'")
                        .arg(parser.value(QStringLiteral("count")));
            return CliParse::Error;
        }
        options.count = count;
    }
    for (const QString &option : {QStringLiteral("for"), QStringLiteral("timeout"), QStringLiteral("interval")}) {
        if (!parser.isSet(option))
            continue;
        const std::optional<qint64> ms = readDuration(parser.value(option));
        if (!ms) {
            error = QStringLiteral("--%1 takes a duration such as 30, 30s, 500ms or 2m, not '%2'")
                        .arg(option, parser.value(option));
            return CliParse::Error;
        }
        // What is neither "for" nor "timeout" is the interval, the only one with a higher floor:
        // "--interval 0.05" is 50 ms and refused, "--interval 100ms" just passes.
        if (option == QLatin1String("for")) {
            options.forMs = *ms;
        } else if (option == QLatin1String("timeout")) {
            options.timeoutMs = *ms;
        } else if (*ms < SHORTEST_INTERVAL_MS) {
            error = QStringLiteral("--interval takes %1ms or more, not '%2'")
                        .arg(SHORTEST_INTERVAL_MS)
                        .arg(parser.value(option));
            return CliParse::Error;
        } else {
            options.intervalMs = *ms;
        }
    }
    // Filled in for watch alone. For other commands the interval stays unset, and CliRun then
    // leaves the session's own request interval as it is.
    if (options.command == CliCommand::Watch && !options.intervalMs)
        options.intervalMs = WINDOW_INTERVAL_MS;
    if (parser.isSet(QStringLiteral("broker"))) {
        options.brokerUrl = parser.value(QStringLiteral("broker"));
        // These settings are thrown away; the URL is parsed only to refuse a bad one before the
        // port is opened. Later, CliRun::startBroker treats an unusable broker as a mere warning,
        // so a mistyped URL would not stop the run there.
        BrokerSettings settings;
        QString why;
        if (!BrokerSettings::parseUrl(options.brokerUrl, settings, why)) {
            error = QStringLiteral("--broker: %1").arg(why);
            return CliParse::Error;
        }
    }
    // 0 can only mean that --timeout was not given, as readDuration refuses anything under 1 ms.
    if (options.timeoutMs == 0)
        options.timeoutMs = procedure ? CALIBRATION_TIMEOUT_MS : REPLY_TIMEOUT_MS;

    if (options.command == CliCommand::Report)
        return readReportOptions(parser, options, error) ? CliParse::Run : CliParse::Error;
    if (options.command != CliCommand::Calibrate && options.command != CliCommand::Zero)
        return CliParse::Run;
    // Only calibrate and zero get this far, both with a procedure chosen above. The channel leaves
    // its default of -1 here, and that is how CliRun knows it has a calibration to run.
    options.channel = procedure->channel;
    if (options.command == CliCommand::Zero)
        return CliParse::Run;

    // Without --point the optional stays unset, which means both points, in the order the
    // procedure gives them.
    if (parser.isSet(QStringLiteral("point"))) {
        const QString point = parser.value(QStringLiteral("point"));
        if (point == QLatin1String("high"))
            options.point = CalibrationPoint::High;
        else if (point == QLatin1String("low"))
            options.point = CalibrationPoint::Low;
        else {
            error = QStringLiteral("--point takes high or low, not '%1'").arg(point);
            return CliParse::Error;
        }
    }
    // Both options are read whether or not they are needed, so a malformed value is reported
    // before a missing or surplus point; if both are malformed, the message is about --high.
    if (!readPoint(parser, QStringLiteral("high"), *procedure, options.highTexts, error)
        || !readPoint(parser, QStringLiteral("low"), *procedure, options.lowTexts, error))
        return CliParse::Error;
    // Without --point both are true; with "--point low" only needLow is.
    const bool needHigh = !options.point || *options.point == CalibrationPoint::High;
    const bool needLow = !options.point || *options.point == CalibrationPoint::Low;
    if ((needHigh && !options.highTexts) || (needLow && !options.lowTexts)) {
        // One argument fills both places, giving "--point high needs --high"; this holds as long
        // as PointName returns the same words as the option names.
        error = options.point ? QStringLiteral("--point %1 needs --%1").arg(PointName(*options.point))
                              : QStringLiteral("a two-point calibration needs --high and --low");
        return CliParse::Error;
    }
    // Values for the other point are refused rather than ignored. This can only happen with
    // --point, since without it both points are needed, so reading options.point here is sound.
    if ((!needHigh && options.highTexts) || (!needLow && options.lowTexts)) {
        error = QStringLiteral("--point %1 runs only that point: leave out --%2")
                    .arg(PointName(*options.point), needHigh ? QStringLiteral("low") : QStringLiteral("high"));
        return CliParse::Error;
    }
    // From here on each point to be run has its texts, which CliRun::sendPoint dereferences
    // without asking.
    return CliParse::Run;
}
