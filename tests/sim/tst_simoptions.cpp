// SPDX-License-Identifier: GPL-3.0-or-later

#include "sim/SimulatorOptions.h"

#include <QTest>

// Calls the simulator's command line parser directly with argument lists, so no simulator process
// is started. Accepted lists must give Run, no error text and exact option values, refused ones
// must give Error with a message that names the culprit, and a request for help must give Exit.
// Each data function fills the table that its test reads row by row, so column names and types
// have to agree between the two. A fresh options object per row keeps one row's values out of the
// next.
class TestSimulatorOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void accepted_data();
    void accepted();
    void faultSwitches();
    void refused_data();
    void refused();
    void helpNamesEveryOption();
};

// Puts a program name in front, as in argv, so that a row lists only what a user types after it.
static SimulatorCommandLine Parse(const QStringList &arguments, SimulatorOptions &options, QString &output,
                                  QString &error)
{
    return ParseSimulatorCommandLine(QStringList{QStringLiteral("qelvo-sim")} + arguments, options, output, error);
}

void TestSimulatorOptions::accepted_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("latencyMs");
    QTest::addColumn<double>("temperature");
    QTest::addColumn<int>("abnormalBits");
    QTest::addColumn<int>("preheatMs");
    QTest::addColumn<int>("calibrationMs");
    QTest::addColumn<int>("strayBytes");
    QTest::addColumn<QString>("link");

    // These values are the baseline. The other rows repeat them in the columns their arguments
    // leave alone, so a changed default has to be changed in those rows too.
    QTest::newRow("defaults") << QStringList{} << 20 << 25.0 << 0 << 10000 << 3000 << 0 << QString();
    QTest::newRow("negative temperature is a value, not an option")
        << QStringList{"--temperature", "-12.5"} << 20 << -12.5 << 0 << 10000 << 3000 << 0 << QString();
    // Four names set four bits, 1 + 2 + 4 + 8 = 0x0F. The rows below give pressure bit 2 and
    // oxygen with temperature 0x0A, bits 1 and 3, which leaves bit 0 for flow.
    QTest::newRow("all four sensors abnormal")
        << QStringList{"--abnormal", "flow,oxygen,pressure,temperature"} << 20 << 25.0 << 0x0F << 10000 << 3000
        << 0 << QString();
    QTest::newRow("abnormal bits by sensor, any case and spacing")
        << QStringList{"--abnormal", "Temperature, oxygen"} << 20 << 25.0 << 0x0A << 10000 << 3000 << 0
        << QString();
    // Also covers a value joined to its option by an equals sign; the other rows pass it as a
    // separate argument.
    QTest::newRow("pressure alone is bit 2")
        << QStringList{"--abnormal=pressure"} << 20 << 25.0 << 0x04 << 10000 << 3000 << 0 << QString();
    // Seconds on the command line, milliseconds in the options: 0.5 becomes 500 and 0.25 becomes
    // 250.
    QTest::newRow("fractions of seconds")
        << QStringList{"--preheat", "0.5", "--cal-seconds", "0.25"} << 20 << 25.0 << 0 << 500 << 250 << 0
        << QString();
    // Zero is the lowest value taken and must be stored as 0, not replaced by the default; -1 for
    // the latency is among the refused rows.
    QTest::newRow("no preheat, no latency")
        << QStringList{"--preheat", "0", "--latency", "0"} << 0 << 25.0 << 0 << 0 << 3000 << 0 << QString();
    QTest::newRow("stray and link")
        << QStringList{"--stray", "3", "--link", "/tmp/ttyX"} << 20 << 25.0 << 0 << 10000 << 3000 << 3
        << QStringLiteral("/tmp/ttyX");
}

void TestSimulatorOptions::accepted()
{
    QFETCH(QStringList, arguments);
    SimulatorOptions options;
    QString output;
    QString error;
    QCOMPARE(Parse(arguments, options, output, error), SimulatorCommandLine::Run);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // QTEST looks the expected value up by column name, so these strings must match the addColumn
    // calls and only the arguments need a QFETCH.
    QTEST(options.latencyMs, "latencyMs");
    QTEST(options.temperature, "temperature");
    QTEST(options.abnormalBits, "abnormalBits");
    QTEST(options.preheatMs, "preheatMs");
    QTEST(options.calibrationMs, "calibrationMs");
    QTEST(options.strayBytes, "strayBytes");
    QTEST(options.link, "link");
}

void TestSimulatorOptions::faultSwitches()
{
    SimulatorOptions options;
    QString output;
    QString error;
    // An empty command line must leave the seven switches off; only then does turning them on
    // below prove anything.
    QCOMPARE(Parse({}, options, output, error), SimulatorCommandLine::Run);
    QVERIFY(!options.silent && !options.noHandshake && !options.late && !options.badChecksum
            && !options.failCalibration && !options.log && !options.steady);

    QCOMPARE(Parse({"--silent", "--no-handshake", "--late", "--bad-checksum", "--fail-cal", "--log", "--steady"},
                   options, output, error),
             SimulatorCommandLine::Run);
    QVERIFY(options.silent && options.noHandshake && options.late && options.badChecksum && options.failCalibration
            && options.log && options.steady);
}

void TestSimulatorOptions::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named"); // what the one-line error must mention

    QTest::newRow("unknown sensor") << QStringList{"--abnormal", "smoke"} << "smoke";
    QTest::newRow("negative latency") << QStringList{"--latency", "-1"} << "latency";
    QTest::newRow("latency not a number") << QStringList{"--latency", "fast"} << "latency";
    QTest::newRow("negative calibration time") << QStringList{"--cal-seconds", "-1"} << "cal-seconds";
    // The measurement carries tenths of a degree in a signed two-byte field: 4000 degrees would be
    // 40000 tenths, past the limit of 32767.
    QTest::newRow("temperature beyond the field") << QStringList{"--temperature", "4000"} << "temperature";
    QTest::newRow("stray without a count") << QStringList{"--stray"} << "stray";
    QTest::newRow("empty link") << QStringList{"--link", ""} << "link";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "bogus";
    QTest::newRow("positional argument") << QStringList{"COM2"} << "COM2";
}

void TestSimulatorOptions::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    SimulatorOptions options;
    QString output;
    QString error;
    QCOMPARE(Parse(arguments, options, output, error), SimulatorCommandLine::Error);
    QVERIFY2(error.contains(named), qPrintable(error));
    // A trailing newline would fail here as well.
    QVERIFY(!error.contains(QLatin1Char('\n')));
}

void TestSimulatorOptions::helpNamesEveryOption()
{
    SimulatorOptions options;
    QString output;
    QString error;
    QCOMPARE(Parse({"--help"}, options, output, error), SimulatorCommandLine::Exit);
    // Kept by hand: a new option is checked only once it is added here.
    const QStringList documented = {"--link",    "--latency",  "--seed",   "--steady",       "--oxygen",
                                    "--pressure", "--temperature", "--flow", "--abnormal",   "--preheat",
                                    "--cal-seconds", "--hold-seconds", "--fail-cal", "--silent",
                                    "--no-handshake", "--late", "--stray", "--bad-checksum", "--log"};
    // The blank after the name matters: without it "--late" would be found inside "--latency" even
    // if its own entry were gone.
    for (const QString &name : documented)
        QVERIFY2(output.contains(name + QLatin1Char(' ')), qPrintable(name));
    // The log format is part of the help, for those who read the log.
    QVERIFY(output.contains(QStringLiteral("RX 02 88 03 73")));
}

QTEST_GUILESS_MAIN(TestSimulatorOptions)
#include "tst_simoptions.moc"
