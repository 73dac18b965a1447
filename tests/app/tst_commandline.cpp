// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/CommandLine.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Checks how the tool's command line is parsed and what the user sees of it. The first tests call
// ParseCommandLine directly and look at the result, the options filled in and the error text; the
// last data table starts the built executable and checks its exit code and both output streams.
// Rows carry their expectations as columns, where an empty text in the parser's table means that
// nothing is checked for it. The process tests need QELVO_BINARY_DIR in the environment; the
// parser tests do not.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mappings_data();
    void mappings();
    void simulatorArgumentsAreNotOurs();
    void recordOptionsAreOursAfterSimulate();
    void executable_data();
    void executable();
};

void TestCommandLine::mappings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("firstPath");
    QTest::addColumn<QString>("errorPart");
    using R = CommandLineResult;
    // The result travels as an int, and mappings() casts the parser's answer the same way before
    // comparing. Rows that give Run without a mapping leave firstPath empty.
    QTest::newRow("none") << QStringList{} << int(R::Run) << QString() << QString();
    QTest::newRow("one") << QStringList{"--port", "COM2=/dev/ttyUSB0"} << int(R::Run) << "/dev/ttyUSB0" << QString();
    QTest::newRow("equals form, lower case")
        << QStringList{"--port=com3=/dev/ttyS0"} << int(R::Run) << "/dev/ttyS0" << QString();
    // The name ends at the first '=', so what follows may hold more of them: COM1=/tmp/a=b gives
    // the path /tmp/a=b.
    QTest::newRow("path with =") << QStringList{"--port", "COM1=/tmp/a=b"} << int(R::Run) << "/tmp/a=b" << QString();
    QTest::newRow("COM8") << QStringList{"--port", "COM8=/dev/x"} << int(R::Run) << "/dev/x" << QString();
    // The selector lists COM1 to COM8: a mapping beyond them could never be chosen.
    QTest::newRow("COM9") << QStringList{"--port", "COM9=/dev/x"} << int(R::Error) << QString() << "COM1 to COM8";
    QTest::newRow("COM10") << QStringList{"--port", "COM10=/dev/x"} << int(R::Error) << QString() << "COM1 to COM8";
    QTest::newRow("no equals") << QStringList{"--port", "COM2"} << int(R::Error) << QString() << "no '='";
    // COM9 and COM10 are refused for their range, while COM11, like COM0, is not taken for a port
    // name at all. The two refusals have different texts, and the rows keep them apart.
    QTest::newRow("unknown name") << QStringList{"--port", "COM11=/dev/x"} << int(R::Error) << QString() << "unknown port name";
    QTest::newRow("not a COM name") << QStringList{"--port", "ttyS0=/dev/x"} << int(R::Error) << QString() << "unknown port name";
    QTest::newRow("COM0") << QStringList{"--port", "COM0=/dev/x"} << int(R::Error) << QString() << "unknown port name";
    QTest::newRow("empty path") << QStringList{"--port", "COM2="} << int(R::Error) << QString() << "empty device path";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << int(R::Error) << QString() << "unknown option 'bogus'";
    QTest::newRow("missing value") << QStringList{"--port"} << int(R::Error) << QString()
                                   << "missing value after '--port'";
    // The range error is the proof that the tool parsed this --port itself. Had it been handed on
    // to the simulator, the parser would have answered Run.
    QTest::newRow("port after --simulate is ours")
        << QStringList{"--simulate", "--port", "COM9=/dev/x"} << int(R::Error) << QString() << "COM1 to COM8";
    QTest::newRow("list ports") << QStringList{"--list-ports"} << int(R::Run) << QString() << QString();
    QTest::newRow("save ports") << QStringList{"--port", "COM2=/dev/x", "--save-ports"} << int(R::Run) << "/dev/x"
                                << QString();
    // Saving needs at least one mapping from the same command line, so the error has to mention
    // the option that is missing.
    QTest::newRow("nothing to save") << QStringList{"--save-ports"} << int(R::Error) << QString() << "--port";
    QTest::newRow("listing needs no simulator")
        << QStringList{"--list-ports", "--simulate"} << int(R::Error) << QString() << "--simulate";
    QTest::newRow("help") << QStringList{"--help"} << int(R::Exit) << QString() << QString();
    QTest::newRow("version") << QStringList{"--version"} << int(R::Exit) << QString() << QString();
}

void TestCommandLine::mappings()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, result);
    QFETCH(QString, firstPath);
    QFETCH(QString, errorPart);
    CommandLineOptions options;
    QString output;
    QString error;
    // The parser expects the program name as the first argument, as argv[0] would be, so it is put
    // in front of the row's own arguments.
    QCOMPARE(int(ParseCommandLine(QStringList{"qelvo"} + arguments, options, output, error)), result);
    // value(0) gives an empty pair when no mapping was stored, so a lost mapping fails the
    // comparison instead of reading past the end of the list.
    if (!firstPath.isEmpty())
        QCOMPARE(options.ports.value(0).second, firstPath);
    if (!errorPart.isEmpty())
        QVERIFY2(error.contains(errorPart), qPrintable(error));
    // This holds for the accepted rows too, where error is simply empty. A line break would spoil
    // the callers that print the error as one line.
    QVERIFY(!error.contains(QLatin1Char('\n')));
    // One style for every refusal, Qt's parser's included.
    if (!error.isEmpty())
        QVERIFY2(!error.front().isUpper() && !error.endsWith(QLatin1Char('.')), qPrintable(error));
}

void TestCommandLine::simulatorArgumentsAreNotOurs()
{
    CommandLineOptions options;
    QString output;
    QString error;
    // Three mappings are mixed with two simulator options, before and after --simulate and in both
    // spellings, so that neither the position nor the form decides who gets an argument.
    const QStringList arguments{"qelvo",        "--port",  "COM3=/dev/x", "--simulate",   "--latency",
                                "50",           "--port",  "COM4=/dev/y", "--link",       "/tmp/l",
                                "--port=COM5=/dev/z"};
    QCOMPARE(ParseCommandLine(arguments, options, output, error), CommandLineResult::Run);
    QVERIFY(options.simulate);
    // What is left for the simulator keeps its order, and each value stays behind its option: 50
    // follows --latency although a --port came right after it.
    QCOMPARE(options.simulatorArguments, (QStringList{"--latency", "50", "--link", "/tmp/l"}));
    // The mappings are ours wherever they stand, as the records are.
    QCOMPARE(options.ports.size(), 3);
    // The mappings are stored in command line order, so index 2 is the one written as
    // --port=COM5=/dev/z.
    QCOMPARE(options.ports.value(2).second, QStringLiteral("/dev/z"));
}

// The real executable. "none" runs it with no display at all: help,
// version and a refused command line must still work there, and a run
// must stop with one line, never an abort.
void TestCommandLine::executable_data()
{
    QTest::addColumn<QString>("display"); // none, offscreen, or a DISPLAY for X
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outputPart");
    QTest::addColumn<QString>("errorPart"); // the first line on stderr
    QTest::addColumn<QString>("hint");      // the line after it, or none
    const QString hint = QStringLiteral("Try 'qelvo --help'.");

    QTest::newRow("help, no display") << "none" << QStringList{"--help"} << 0 << "Usage: " << QString() << QString();
    QTest::newRow("help-all has Qt's options")
        << "none" << QStringList{"--help-all"} << 0 << "--platform <platformName" << QString() << QString();
    // The options before --version belong to Qt and must be gone by the time the tool parses the
    // rest. QELVO_VERSION is joined to the text when the test is built, so the executable has to
    // report that same version.
    QTest::newRow("version after Qt's options")
        << "offscreen" << QStringList{"-platform", "offscreen", "-reverse", "-style", "fusion", "--version"} << 0
        << "qelvo " QELVO_VERSION "\n" << QString() << QString();
    // Exit code 2 stands for a refused command line and 1, further down, for a run that could not
    // start. The hint follows only where the arguments themselves were wrong.
    QTest::newRow("bad mapping, no display")
        << "none" << QStringList{"--port", "COM2"} << 2 << QString() << "no '='" << hint;
    QTest::newRow("unknown option") << "offscreen" << QStringList{"--bogus"} << 2 << QString() << "bogus" << hint;
    QTest::newRow("run, no display")
        << "none" << QStringList{} << 1 << QString() << "DISPLAY and WAYLAND_DISPLAY" << QString();
    // A file that cannot be written is refused as a bad argument is, before
    // anything else starts.
    QTest::newRow("record in a missing folder") << "none" << QStringList{"--record", "/nonexistent/r.csv"} << 2
                                                << QString() << "cannot write the record /nonexistent/r.csv: "
                                                << QString();
    QTest::newRow("record is a folder") << "none" << QStringList{"--record", "/"} << 2 << QString()
                                        << "cannot write the record /: " << QString();
    QTest::newRow("trace in a missing folder") << "none" << QStringList{"--trace", "/nonexistent/t.log"} << 2
                                               << QString() << "cannot write the trace /nonexistent/t.log: "
                                               << QString();
    // Opening a folder for writing fails for root as well, so this row does not depend on who runs
    // the tests. The simulator must not hide the refusal: --trace is still the tool's own option
    // here.
    QTest::newRow("trace is a folder, after --simulate") << "offscreen" << QStringList{"--simulate", "--trace", "/"}
                                                         << 2 << QString() << "cannot write the trace /: " << QString();
    QTest::newRow("help names the selector's ports")
        << "none" << QStringList{"--help"} << 0 << "COMn (COM1 to COM8)" << QString() << QString();
    QTest::newRow("mapping the selector cannot reach") << "none" << QStringList{"--port", "COM9=/dev/x"} << 2
                                                       << QString() << "expected COM1 to COM8" << hint;
    // The simulator's own refusal, in the same style, and the way to its help.
    QTest::newRow("simulator's unknown option")
        << "offscreen" << QStringList{"--simulate", "--bogus"} << 2 << QString() << "qelvo-sim: unknown option 'bogus'"
        << "Try 'qelvo --simulate --help'.";
    // Any display other than none and offscreen is used as the value of DISPLAY with the xcb
    // platform. This one leads nowhere, so the connection has to fail.
    QTest::newRow("X cannot be reached")
        << "/nonexistent/x11-socket" << QStringList{} << 1 << QString() << "(platform xcb)" << QString();
}

void TestCommandLine::executable()
{
    QFETCH(QString, display);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, outputPart);
    QFETCH(QString, errorPart);
    QFETCH(QString, hint);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The session that runs the tests may have a display of its own. All three variables go first,
    // and then each row puts back just what it needs.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Qt's own note on a missing runtime folder is not what is tested here.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    if (display == QLatin1String("offscreen")) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), display);
    } else if (display != QLatin1String("none")) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display);
    }
    QProcess tool;
    tool.setProcessEnvironment(environment);
    // QELVO_BINARY_DIR has to name the build's folder of executables; when it is unset the path
    // becomes /qelvo and the start fails.
    tool.start(qEnvironmentVariable("QELVO_BINARY_DIR") + QStringLiteral("/qelvo"), arguments);
    QVERIFY(tool.waitForFinished(20000));
    // waitForFinished() also returns true after a crash. An abort must be caught here, before the
    // exit code is looked at, because that code means nothing for a crashed process.
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(tool.readAllStandardError());
    // QVERIFY2 is used in place of QCOMPARE so that a wrong exit code is reported together with
    // what the tool wrote to stderr.
    QVERIFY2(tool.exitCode() == exitCode, qPrintable(QString::number(tool.exitCode()) + ": " + err));
    if (!outputPart.isEmpty())
        QVERIFY2(out.contains(outputPart), qPrintable(out));
    // Only the row that expects "Usage: " comes here. The usage line must be the very first output
    // and name the executable by the full path it was started with.
    if (outputPart.startsWith(QLatin1String("Usage")))
        QVERIFY2(out.startsWith(QStringLiteral("Usage: %1/qelvo [options]\n").arg(qEnvironmentVariable("QELVO_BINARY_DIR"))),
                 qPrintable(out));
    // With no error expected, stderr must be completely empty, so a stray warning from Qt fails
    // the row as well.
    if (errorPart.isEmpty()) {
        QVERIFY2(err.isEmpty(), qPrintable(err));
    } else {
        const QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Splitting skips empty parts and would hide a blank line or a missing final line break,
        // so the breaks are counted in the raw text: one for an error alone, two for an error and
        // its hint.
        QCOMPARE(err.count(QLatin1Char('\n')), hint.isEmpty() ? 1 : 2);
        // The prefix is left open after "qelvo" because the simulator's refusals begin with
        // "qelvo-sim:".
        QVERIFY2(lines[0].startsWith(QLatin1String("qelvo")) && lines[0].contains(errorPart), qPrintable(err));
        QVERIFY2(!lines[0].endsWith(QLatin1Char('.')), qPrintable(err));
        // Without a second line value(1) is an empty string, which equals the empty hint of such a
        // row.
        QCOMPARE(lines.value(1), hint);
    }
}

void TestCommandLine::recordOptionsAreOursAfterSimulate()
{
    CommandLineOptions options;
    QString output;
    QString error;
    // The tool's options stand on both sides of the simulator's. --trend takes no value, so the
    // --latency behind it must not be swallowed, and --record is given in its equals form.
    const QStringList arguments{"qelvo",   "--simulate",    "--trend",             "--latency", "50",
                                "--trace", "/tmp/wire.log", "--record=/tmp/r.csv", "--broker",  "mqtt://b:1883"};
    QCOMPARE(ParseCommandLine(arguments, options, output, error), CommandLineResult::Run);
    QVERIFY(options.trend);
    QCOMPARE(options.broker, QStringLiteral("mqtt://b:1883"));
    QCOMPARE(options.trace, QStringLiteral("/tmp/wire.log"));
    QCOMPARE(options.record, QStringLiteral("/tmp/r.csv"));
    QCOMPARE(options.simulatorArguments, (QStringList{"--latency", "50"}));
}

// The test itself runs on a QCoreApplication and so needs no display; only the processes it starts
// may need one.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
