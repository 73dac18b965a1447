#include "app/CommandLine.h"

#include <QProcess>
#include <QTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mappings_data();
    void mappings();
    void simulatorArgumentsAreNotOurs();
    void refusedBeforeAnyWindow();
    void recordOptionsAreOursAfterSimulate();
    void unwritableRecordsRefusedBeforeAnyWindow_data();
    void unwritableRecordsRefusedBeforeAnyWindow();
};

void TestCommandLine::mappings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("firstPath");
    QTest::addColumn<QString>("errorPart");
    using R = CommandLineResult;
    QTest::newRow("none") << QStringList{} << int(R::Run) << QString() << QString();
    QTest::newRow("one") << QStringList{"--port", "COM2=/dev/ttyUSB0"} << int(R::Run) << "/dev/ttyUSB0" << QString();
    QTest::newRow("equals form, lower case")
        << QStringList{"--port=com3=/dev/ttyS0"} << int(R::Run) << "/dev/ttyS0" << QString();
    QTest::newRow("path with =") << QStringList{"--port", "COM1=/tmp/a=b"} << int(R::Run) << "/tmp/a=b" << QString();
    QTest::newRow("COM10") << QStringList{"--port", "COM10=/dev/x"} << int(R::Run) << "/dev/x" << QString();
    QTest::newRow("no equals") << QStringList{"--port", "COM2"} << int(R::Error) << QString() << "no '='";
    QTest::newRow("unknown name") << QStringList{"--port", "COM11=/dev/x"} << int(R::Error) << QString() << "unknown port name";
    QTest::newRow("not a COM name") << QStringList{"--port", "ttyS0=/dev/x"} << int(R::Error) << QString() << "unknown port name";
    QTest::newRow("COM0") << QStringList{"--port", "COM0=/dev/x"} << int(R::Error) << QString() << "unknown port name";
    QTest::newRow("empty path") << QStringList{"--port", "COM2="} << int(R::Error) << QString() << "empty device path";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << int(R::Error) << QString() << "bogus";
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
    QCOMPARE(int(ParseCommandLine(QStringList{"qelvo"} + arguments, options, output, error)), result);
    if (!firstPath.isEmpty())
        QCOMPARE(options.ports.value(0).second, firstPath);
    if (!errorPart.isEmpty())
        QVERIFY2(error.contains(errorPart), qPrintable(error));
    QVERIFY(!error.contains(QLatin1Char('\n')));
}

void TestCommandLine::simulatorArgumentsAreNotOurs()
{
    CommandLineOptions options;
    QString output;
    QString error;
    const QStringList arguments{"qelvo", "--port", "COM3=/dev/x", "--simulate", "--latency", "50", "--port", "x"};
    QCOMPARE(ParseCommandLine(arguments, options, output, error), CommandLineResult::Run);
    QVERIFY(options.simulate);
    QCOMPARE(options.simulatorArguments, (QStringList{"--latency", "50", "--port", "x"}));
    QCOMPARE(options.ports.size(), 1);
}

// The real executable, without any display: a bad mapping must be refused
// with one line and a non-zero exit before the window system is touched.
void TestCommandLine::refusedBeforeAnyWindow()
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    tool.setProcessEnvironment(environment);
    tool.start(qEnvironmentVariable("QELVO_BINARY_DIR") + QStringLiteral("/qelvo"), {"--port", "COM2"});
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QVERIFY(tool.exitCode() != 0);
    const QByteArray err = tool.readAllStandardError();
    QCOMPARE(err.count('\n'), 1);
    QVERIFY(err.startsWith("qelvo: "));
}

void TestCommandLine::recordOptionsAreOursAfterSimulate()
{
    CommandLineOptions options;
    QString output;
    QString error;
    const QStringList arguments{"qelvo",   "--simulate",    "--trend", "--latency", "50",
                                "--trace", "/tmp/wire.log", "--record=/tmp/r.csv"};
    QCOMPARE(ParseCommandLine(arguments, options, output, error), CommandLineResult::Run);
    QVERIFY(options.trend);
    QCOMPARE(options.trace, QStringLiteral("/tmp/wire.log"));
    QCOMPARE(options.record, QStringLiteral("/tmp/r.csv"));
    QCOMPARE(options.simulatorArguments, (QStringList{"--latency", "50"}));
}

void TestCommandLine::unwritableRecordsRefusedBeforeAnyWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");
    QTest::newRow("record in a missing folder") << QStringList{"--record", "/nonexistent/r.csv"}
                                                << "qelvo: cannot write the record /nonexistent/r.csv: ";
    QTest::newRow("record is a folder") << QStringList{"--record", "/"} << "qelvo: cannot write the record /: ";
    QTest::newRow("trace in a missing folder") << QStringList{"--trace", "/nonexistent/t.log"}
                                               << "qelvo: cannot write the trace /nonexistent/t.log: ";
    QTest::newRow("trace is a folder, after --simulate") << QStringList{"--simulate", "--trace", "/"}
                                                         << "qelvo: cannot write the trace /: ";
}

// Without a display a window would end the tool otherwise: exit 2 and the
// one line show that nothing was opened first.
void TestCommandLine::unwritableRecordsRefusedBeforeAnyWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    tool.setProcessEnvironment(environment);
    tool.start(qEnvironmentVariable("QELVO_BINARY_DIR") + QStringLiteral("/qelvo"), arguments);
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(tool.readAllStandardError());
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
    QVERIFY2(err.startsWith(line), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
