// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/CommandLine.h"

#include "session/PortMap.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {
// The records of a run and the port mappings are the tool's, wherever they
// stand: the simulator has no options of these names, so `--simulate
// --trend` does what it says.
void TakeRecordOptions(QStringList &simulatorArguments, QStringList &ours)
{
    // Both lists keep the order the arguments came in, and what goes to ours lands behind the
    // options that stood before --simulate.
    QStringList rest;
    for (qsizetype i = 0; i < simulatorArguments.size(); ++i) {
        const QString &argument = simulatorArguments[i];
        // These forms are complete in one argument, the value attached after the equals sign or,
        // for --trend, none needed, so nothing after them is taken along.
        if (argument == QLatin1String("--trend") || argument.startsWith(QLatin1String("--record="))
            || argument.startsWith(QLatin1String("--trace=")) || argument.startsWith(QLatin1String("--port="))
            || argument.startsWith(QLatin1String("--broker="))) {
            ours << argument;
        } else if ((argument == QLatin1String("--record") || argument == QLatin1String("--trace")
                    || argument == QLatin1String("--port") || argument == QLatin1String("--broker"))
                   && i + 1 < simulatorArguments.size()) {
            // The value moves with its option, and the extra step of i keeps it from being looked
            // at as an option itself: "--trace t.log --x" gives ours "--trace t.log" and leaves
            // "--x". As the very last argument the option has no value to take and stays in the
            // simulator's list.
            ours << argument << simulatorArguments[++i];
        } else {
            rest << argument;
        }
    }
    // Replaced only after the loop, because argument refers into this list while it runs.
    simulatorArguments = rest;
}

// Every refusal reads alike: lower case, no full stop, as ours are.
QString RefusalLine(QString text)
{
    // An empty text has no first character to index.
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    // Qt's "Unknown option 'x'." becomes "unknown option 'x'".
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}
} // namespace

QString UsageHint()
{
    return QStringLiteral("Try 'qelvo --help'.");
}

// The checks run in a fixed order and the first that decides returns: syntax, help, version, stray
// words, mappings, then combinations that exclude each other. options is filled along the way, so
// after Error or Exit it may hold only part of what was asked.
CommandLineResult ParseCommandLine(const QStringList &arguments, CommandLineOptions &options, QString &output,
                                   QString &error)
{
    // The simulator's options are its own: everything after --simulate goes
    // to it unread, but for the records of the run.
    QStringList ours = arguments;
    const qsizetype simulate = ours.indexOf(QStringLiteral("--simulate"));
    // Index 0 is the program's own name and -1 means not found, so only a real argument counts.
    if (simulate > 0) {
        options.simulate = true;
        // With "qelvo --trace t.log --simulate --a --trend" the index is 3: the simulator's list
        // starts as "--a --trend" and ours is cut to "qelvo --trace t.log". TakeRecordOptions then
        // moves --trend over, and the parser below sees it like any other option.
        options.simulatorArguments = ours.mid(simulate + 1);
        ours = ours.mid(0, simulate);
        TakeRecordOptions(options.simulatorArguments, ours);
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Service and calibration tool of the exhaust-gas flow analyzer.\n"
        "Watches the instrument's live readings and states over RS-232 and runs its calibrations."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // The last argument names the value, and by that the option takes one; options declared
    // without it, such as --list-ports, are plain flags.
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Open PATH for the port name COMn (COM1 to COM8); repeatable. "
                                                 "Without it the settings file's mapping is used, else COMn is "
                                                 "/dev/ttyS(n-1)."),
                                  QStringLiteral("COMn=PATH"));
    parser.addOption(port);
    const QCommandLineOption listPorts(QStringLiteral("list-ports"),
                                       QStringLiteral("List the serial ports of this system and what COM1 to COM8 "
                                                      "open, then end."));
    parser.addOption(listPorts);
    const QCommandLineOption savePorts(
        QStringLiteral("save-ports"),
        QStringLiteral("Store the --port mappings in %1 (a device's /dev/serial/by-id path where it has one), "
                       "so that later starts use them; then end.")
            .arg(QStringLiteral("$XDG_CONFIG_HOME/qelvo/qelvo.conf")));
    parser.addOption(savePorts);
    // Declared for the help text: a plain --simulate was already cut from ours above, before the
    // parser reads it.
    parser.addOption(QCommandLineOption(
        QStringLiteral("simulate"),
        QStringLiteral("Start the simulated instrument and map COM2 to it; the arguments after it go to "
                       "qelvo-sim (see qelvo-sim --help).")));

    const QCommandLineOption record(QStringLiteral("record"),
                                    QStringLiteral("Append a CSV row to FILE for every reply: the readings, states "
                                                   "and lamps the window shows."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption trace(QStringLiteral("trace"),
                                   QStringLiteral("Write every byte sent and received to FILE (replaced), in the "
                                                  "format of qelvo-sim --log."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption trend(QStringLiteral("trend"),
                                   QStringLiteral("Show the readings of the last ten minutes in a window beside "
                                                  "the main window; Ctrl+T on the main window opens it again "
                                                  "once closed."));
    parser.addOptions({record, trace, trend});
    const QCommandLineOption broker(
        QStringLiteral("broker"),
        QStringLiteral("Publish the readings, states and calibrations to the MQTT broker at URL "
                       "(mqtt://HOST:1883 or mqtts://HOST:8883) for this run, instead of the url of the [broker] "
                       "section of %1; a password only ever comes from that section's password-file.")
            .arg(QStringLiteral("$XDG_CONFIG_HOME/qelvo/qelvo.conf")),
        QStringLiteral("URL"));
    parser.addOption(broker);

    // parse() only reports failure, where process() would print and end the process itself, so the
    // caller decides how the refusal is shown.
    if (!parser.parse(ours)) {
        error = RefusalLine(parser.errorText());
        return CommandLineResult::Error;
    }
    if (parser.isSet(QStringLiteral("help-all"))) {
        // Qt's own options are known only to Qt's parser, which prints
        // them and ends the process itself.
        parser.process(ours);
    }
    // Answered before the mappings are read, so --help works beside a malformed --port, though not
    // beside an unknown option, which has failed above.
    if (parser.isSet(help)) {
        output = parser.helpText();
        return CommandLineResult::Exit;
    }
    if (parser.isSet(version)) {
        // The name printed is the one the tool was started by, without its folder:
        // "/usr/bin/qelvo" gives "qelvo". value(0) yields an empty string on an empty list instead
        // of reading past its end.
        output = QStringLiteral("%1 %2\n").arg(QFileInfo(arguments.value(0)).fileName(), QStringLiteral(QELVO_VERSION));
        return CommandLineResult::Exit;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst());
        return CommandLineResult::Error;
    }
    // values() returns every --port in command line order, those taken from behind --simulate
    // last.
    for (const QString &mapping : parser.values(port)) {
        QString name;
        QString path;
        // parseMapping gets error to fill in, and the first mapping it refuses ends the parsing.
        if (!PortMap::parseMapping(mapping, name, path, error))
            return CommandLineResult::Error;
        options.ports.append({name, path});
    }
    // When an option is repeated, value() gives the last one; when it is absent, a null string,
    // which RunRecorders::open takes as no output wanted.
    options.record = parser.value(record);
    options.trace = parser.value(trace);
    options.trend = parser.isSet(trend);
    if (parser.isSet(broker))
        options.broker = parser.value(broker);
    options.listPorts = parser.isSet(listPorts);
    options.savePorts = parser.isSet(savePorts);
    // Tested after the loop above, so that --port options from either side of --simulate count.
    if (options.savePorts && options.ports.isEmpty()) {
        error = QStringLiteral("--save-ports stores the --port mappings: give at least one --port COMn=PATH");
        return CommandLineResult::Error;
    }
    if ((options.listPorts || options.savePorts) && options.simulate) {
        error = QStringLiteral("--list-ports and --save-ports do not start the tool: leave out --simulate");
        return CommandLineResult::Error;
    }
    // Run is also the result for --list-ports and --save-ports, which are only noted in options
    // here; RunPortCommands carries them out.
    return CommandLineResult::Run;
}
