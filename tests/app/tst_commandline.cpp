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
    QTest::newRow("list ports") << QStringList{"--list-ports"} << int(R::Run) << QString() << QString();
    QTest::newRow("save ports") << QStringList{"--port", "COM2=/dev/x", "--save-ports"} << int(R::Run) << "/dev/x"
                                << QString();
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

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
