// SPDX-License-Identifier: GPL-3.0-or-later

#include "sim/SimulatorOptions.h"

#include <QCommandLineParser>

#include <cmath>

namespace {

// Turns the command line into SimulatorOptions, or into a text to print.
// ParseSimulatorCommandLine() declares the options, settles syntax errors, help and version, then
// has the three Read helpers check and store the numbers, and last takes the sensor list and the
// switches. A helper returns true and leaves its value alone when the option is absent, so the
// defaults are whatever the caller's options already hold. On a bad value it fills error and
// returns false, again without touching the value.
bool ReadNumber(const QCommandLineParser &parser, const QString &name, double minimum, double maximum,
                double &value, QString &error)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const double parsed = parser.value(name).toDouble(&ok);
    if (!ok || !std::isfinite(parsed) || parsed < minimum || parsed > maximum) {
        // The user's text is filled in last: each arg() replaces the lowest-numbered marker left
        // in the string, so a "%1" typed by the user would otherwise be replaced by a later
        // argument.
        error = QStringLiteral("--%1 needs a number from %2 to %3, not '%4'")
                    .arg(name)
                    .arg(minimum)
                    .arg(maximum)
                    .arg(parser.value(name));
        return false;
    }
    value = parsed;
    return true;
}

bool ReadMilliseconds(const QCommandLineParser &parser, const QString &name, double maximumSeconds, int &ms,
                      QString &error)
{
    // Starts from the present setting, so that an absent option writes the same milliseconds back:
    // 3000 becomes 3.0 and then 3000 again.
    double seconds = ms / 1000.0;
    if (!ReadNumber(parser, name, 0, maximumSeconds, seconds, error))
        return false;
    // Rounded, not cut off, because many decimal fractions have no exact binary form; 0.25 gives
    // 250. The largest limit passed below, 86400 seconds, is 86400000 ms and fits an int.
    ms = static_cast<int>(std::lround(seconds * 1000));
    return true;
}

bool ReadInteger(const QCommandLineParser &parser, const QString &name, int maximum, int &value, QString &error)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const int parsed = parser.value(name).toInt(&ok);
    // toInt() sets ok to false for fractions such as "2.5", for other text and for numbers beyond
    // an int, so such input is refused and not shortened to something valid.
    if (!ok || parsed < 0 || parsed > maximum) {
        error = QStringLiteral("--%1 needs a whole number from 0 to %2, not '%3'")
                    .arg(name)
                    .arg(maximum)
                    .arg(parser.value(name));
        return false;
    }
    value = parsed;
    return true;
}

} // namespace

// The first element of arguments must be the program name, since parse() skips it. The result
// tells the caller which text to use: output with Exit, error with Error, and neither with Run. On
// Error some options may already have been overwritten, so they should not be used.
SimulatorCommandLine ParseSimulatorCommandLine(const QStringList &arguments, SimulatorOptions &options,
                                               QString &output, QString &error)
{
    QCommandLineParser parser;
    // Shown through helpText(), and the only place where the user finds the log format; the text
    // of --log points back to it.
    parser.setApplicationDescription(QStringLiteral(
        "Simulated exhaust-gas flow analyzer on a pseudo-terminal.\n"
        "\n"
        "Prints the device path on the first line of standard output and answers the\n"
        "handshake (02 80 03 7B), measurement (02 86 03 75) and status (02 88 03 73)\n"
        "requests, and runs the calibrations (A2 to A9) and the zeroing (A1) that the\n"
        "tool starts. Unknown requests and bytes that form no frame are ignored.\n"
        "Ends on SIGINT or SIGTERM, removing the --link.\n"
        "\n"
        "Log (--log): after the device line, one line per frame, each flushed:\n"
        "  <ms since start> RX <hex>   a well-formed frame received (02 ... checksum)\n"
        "  <ms since start> TX <hex>   the bytes of one reply as written, stray bytes\n"
        "                              (--stray) included\n"
        "Bytes are upper-case hex separated by spaces, e.g. \"1234 RX 02 88 03 73\"."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Without a value name the option is a plain switch and takes no argument. Options are later
    // looked up by name, so the spelling here and in the reading code below has to match.
    const auto add = [&parser](const QString &name, const QString &description, const QString &valueName = {}) {
        parser.addOption(QCommandLineOption(name, description, valueName));
    };
    add(QStringLiteral("link"), QStringLiteral("Also make PATH a symbolic link to the device (removed on exit)."),
        QStringLiteral("PATH"));
    // The defaults named in these descriptions are only text. Except for the seed, the number in
    // force is the one options held on entry, so a changed default has to be changed in both
    // places.
    add(QStringLiteral("latency"), QStringLiteral("Answer each request after MS milliseconds (default 20)."),
        QStringLiteral("MS"));
    add(QStringLiteral("seed"), QStringLiteral("Seed of the drift of the readings (default 1)."),
        QStringLiteral("N"));
    add(QStringLiteral("steady"), QStringLiteral("Keep the readings at their base values, without drift."));
    add(QStringLiteral("oxygen"), QStringLiteral("Base oxygen concentration in % (default 20.9)."),
        QStringLiteral("PERCENT"));
    add(QStringLiteral("pressure"), QStringLiteral("Base gas pressure in kPa (default 101.3)."),
        QStringLiteral("KPA"));
    add(QStringLiteral("temperature"), QStringLiteral("Base gas temperature in degrees Celsius (default 25)."),
        QStringLiteral("CELSIUS"));
    add(QStringLiteral("flow"),
        QStringLiteral("Base flow at actual conditions in m3/min (default 5); the flow at standard "
                       "conditions (101.32 kPa, 20 degrees) follows from it."),
        QStringLiteral("M3MIN"));
    add(QStringLiteral("abnormal"),
        QStringLiteral("Report these sensors abnormal (status byte 3 bits 0 to 3; for flow: low range): "
                       "a comma-separated list of flow, oxygen, pressure, temperature."),
        QStringLiteral("LIST"));
    add(QStringLiteral("preheat"),
        QStringLiteral("The zirconia sensor preheats for SECONDS after start (default 10)."),
        QStringLiteral("SECONDS"));
    add(QStringLiteral("cal-seconds"),
        QStringLiteral("Each calibration point and the zeroing run for SECONDS (default 3; fractions allowed)."),
        QStringLiteral("SECONDS"));
    add(QStringLiteral("hold-seconds"),
        QStringLiteral("A final calibration or zeroing code is reported for SECONDS (default 5)."),
        QStringLiteral("SECONDS"));
    add(QStringLiteral("fail-cal"),
        QStringLiteral("Every second calibration point ends failed (8) and every zeroing failed (2)."));
    add(QStringLiteral("silent"), QStringLiteral("Fault: answer nothing (commands are still carried out)."));
    add(QStringLiteral("no-handshake"), QStringLiteral("Fault: do not answer the handshake (0x80) only."));
    add(QStringLiteral("late"),
        QStringLiteral("Fault: answer 400 ms after each request, too late for the tool's scan."));
    add(QStringLiteral("stray"), QStringLiteral("Fault: send N junk bytes before every fifth reply."),
        QStringLiteral("N"));
    add(QStringLiteral("noise"),
        QStringLiteral("Fault: write unasked junk at N bytes a second, one byte per write (not logged)."),
        QStringLiteral("N"));
    add(QStringLiteral("noise-from"), QStringLiteral("The noise starts SECONDS after start (default 0)."),
        QStringLiteral("SECONDS"));
    add(QStringLiteral("noise-seconds"), QStringLiteral("The noise lasts SECONDS (default: until the end)."),
        QStringLiteral("SECONDS"));
    add(QStringLiteral("bad-checksum"), QStringLiteral("Fault: send a wrong checksum byte in every reply."));
    add(QStringLiteral("log"), QStringLiteral("Print every frame received and sent (format above)."));

    // parse() only reports a failure, whereas process() would print a message and end the program
    // itself. An unknown option is therefore an error even next to --help.
    if (!parser.parse(arguments)) {
        // In the style of our own refusals: lower case, no full stop.
        error = parser.errorText();
        if (!error.isEmpty())
            error[0] = error[0].toLower();
        if (error.endsWith(QLatin1Char('.')))
            error.chop(1);
        return SimulatorCommandLine::Error;
    }
    // Help and version come before the checks of arguments and values, so "--help --oxygen abc"
    // still prints the help.
    if (parser.isSet(help)) {
        output = parser.helpText();
        return SimulatorCommandLine::Exit;
    }
    if (parser.isSet(version)) {
        output = QStringLiteral("qelvo-sim %1\n").arg(QStringLiteral(QELVO_VERSION));
        return SimulatorCommandLine::Exit;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst());
        return SimulatorCommandLine::Error;
    }

    options.link = parser.value(QStringLiteral("link"));
    // An absent --link and an empty one both read as an empty string; isSet() tells them apart,
    // and only the empty one is refused.
    if (parser.isSet(QStringLiteral("link")) && options.link.isEmpty()) {
        error = QStringLiteral("--link needs a path");
        return SimulatorCommandLine::Error;
    }
    // ReadInteger() works on an int, so the seed goes through a local one. Its limit, 0x7FFFFFFF,
    // is the largest int, and negative input is refused, so the later cast to quint32 keeps the
    // value.
    int seed = 1;
    // The chain stops at the first failure, so error names the first bad option in this order, not
    // in the order typed. The limits for the readings match the scales in MeasureReply(): 655.35
    // times 100 and 6553.5 times 10 are both 65535, and 3276.7 times 10 is 32767.
    const bool ok = ReadInteger(parser, QStringLiteral("latency"), 60000, options.latencyMs, error)
        && ReadInteger(parser, QStringLiteral("seed"), 0x7FFFFFFF, seed, error)
        // Ranges the reply fields can carry.
        && ReadNumber(parser, QStringLiteral("oxygen"), 0, 655.35, options.oxygen, error)
        && ReadNumber(parser, QStringLiteral("pressure"), 0, 6553.5, options.pressure, error)
        && ReadNumber(parser, QStringLiteral("temperature"), -273.15, 3276.7, options.temperature, error)
        && ReadNumber(parser, QStringLiteral("flow"), 0, 655.35, options.flow, error)
        && ReadMilliseconds(parser, QStringLiteral("preheat"), 86400, options.preheatMs, error)
        && ReadMilliseconds(parser, QStringLiteral("cal-seconds"), 3600, options.calibrationMs, error)
        && ReadMilliseconds(parser, QStringLiteral("hold-seconds"), 3600, options.holdMs, error)
        && ReadInteger(parser, QStringLiteral("stray"), 4096, options.strayBytes, error)
        && ReadInteger(parser, QStringLiteral("noise"), 100000, options.noiseBytesPerSecond, error)
        && ReadMilliseconds(parser, QStringLiteral("noise-from"), 86400, options.noiseFromMs, error)
        && ReadMilliseconds(parser, QStringLiteral("noise-seconds"), 86400, options.noiseMs, error);
    if (!ok)
        return SimulatorCommandLine::Error;
    options.seed = static_cast<quint32>(seed);

    if (parser.isSet(QStringLiteral("abnormal"))) {
        // Empty parts are skipped, so "flow,,oxygen" and a trailing comma are accepted. If the
        // option is given more than once, value() returns the last list only.
        const QStringList names = parser.value(QStringLiteral("abnormal")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        // The position in this list is the bit number, so the order must not change.
        // Instrument::status() keeps four bits of the mask and uses the next one for preheating,
        // which leaves no room for a fifth name.
        const QStringList known = {QStringLiteral("flow"), QStringLiteral("oxygen"), QStringLiteral("pressure"),
                                   QStringLiteral("temperature")};
        for (const QString &name : names) {
            const qsizetype bit = known.indexOf(name.trimmed().toLower());
            if (bit < 0) {
                error = QStringLiteral("--abnormal: unknown sensor '%1' (flow, oxygen, pressure, temperature)")
                            .arg(name);
                return SimulatorCommandLine::Error;
            }
            // "flow,pressure" sets bits 0 and 2, giving 5 from an empty mask. A name listed twice
            // changes nothing, because the bits are combined with OR.
            options.abnormalBits |= 1 << bit;
        }
    }
    // Unlike the numbers, the switches are assigned outright: one that is absent becomes false
    // whatever options held before.
    options.steady = parser.isSet(QStringLiteral("steady"));
    options.failCalibration = parser.isSet(QStringLiteral("fail-cal"));
    options.silent = parser.isSet(QStringLiteral("silent"));
    options.noHandshake = parser.isSet(QStringLiteral("no-handshake"));
    options.late = parser.isSet(QStringLiteral("late"));
    options.badChecksum = parser.isSet(QStringLiteral("bad-checksum"));
    options.log = parser.isSet(QStringLiteral("log"));
    return SimulatorCommandLine::Run;
}
