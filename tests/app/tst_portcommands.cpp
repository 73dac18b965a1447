// SPDX-License-Identifier: GPL-3.0-or-later

// Where each port name leads (command line, settings file, default), the
// listing and the saving of mappings, and the console lines of a device
// that cannot be opened or goes away, on the real executables.
#include "app/CommandLine.h"
#include "app/PortCommands.h"
#include "protocol/LogLine.h"
#include "session/PortMap.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <grp.h>
#include <unistd.h>

namespace {
// The test run has to set QELVO_BINARY_DIR. Unset, the result is a path such as "/qelvo", and the
// process does not start.
QString binary(const char *name)
{
    return qEnvironmentVariable("QELVO_BINARY_DIR") + QLatin1Char('/') + QLatin1String(name);
}

// The commands the simulator has received so far, in order.
QList<quint8> received(QProcess &simulator, QByteArray &log)
{
    // New output is added to the caller's log and the whole log is parsed again. A line cut
    // between two reads is complete on a later call, and the result is a running total, so a
    // process needs a log of its own.
    log += simulator.readAllStandardOutput();
    QList<quint8> commands;
    for (const QByteArray &line : log.split('\n')) {
        LogLine entry;
        // The command is the second byte of a frame, hence the size check before bytes[1].
        if (LogLine::parse(line, entry) && entry.received && entry.bytes.size() > 1)
            commands << static_cast<quint8>(entry.bytes[1]);
    }
    return commands;
}
// The processes whose parent is pid.
QList<qint64> childProcesses(qint64 pid)
{
    QList<qint64> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // A process may end between the listing and the opening of its stat file; it is then left
        // out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold blanks, not ')'.
        const QByteArray line = stat.readAll();
        // For "42 (a b) S 7 ..." the last ')' is at 7, so the text from 9 on is split: field 0 is
        // the state "S", field 1 the parent 7. Splitting the whole line at blanks would count the
        // name's blank too.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1).toLongLong() == pid)
            found << entry.toLongLong();
    }
    return found;
}
} // namespace

// Runs the built tool and simulator as processes, and LoadPortMap() inside the test itself. Both
// read their settings below m_config, so the user's own file is not involved. Qt Test calls init()
// and cleanup() around each test function and each data row.
class TestPortCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void settingsFile_data();
    void settingsFile();
    void listingNeedsNoDisplay();
    void savedMappingIsUsedAtTheNextStartAndReconnects();
    void permissionNamesTheGroup();
    void simulatorIsReachedByItsLink();

private:
    // The place below XDG_CONFIG_HOME where LoadPortMap() and the started tool look, both having
    // that variable set to m_config.
    QString configFile() const { return m_config.filePath(QStringLiteral("qelvo/qelvo.conf")); }
    QProcessEnvironment toolEnvironment() const;

    QTemporaryDir m_config;
    QTemporaryDir m_runtime;
};

// Leaves an empty qelvo folder for each row. Without it a settings file, or the folder that the
// "unreadable" row makes in its place, would reach the next one.
void TestPortCommands::init()
{
    QVERIFY(m_config.isValid() && m_runtime.isValid());
    // This removes the folder of m_config itself as well; mkpath() below makes both levels again.
    QDir(m_config.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_config.filePath(QStringLiteral("qelvo"))));
    // For the code that runs in this process; started tools get the same value from
    // toolEnvironment().
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
}

// The mapping in PortMap belongs to the process, not to a test object, so it would outlast the row
// that loaded it.
void TestPortCommands::cleanup()
{
    PortMap::clear();
}

// The test's own environment with three values replaced. With its own configuration and runtime
// folders the started tool shares neither with an instance the user may have running, and the
// offscreen platform lets it show windows without a display.
QProcessEnvironment TestPortCommands::toolEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// A row gives the file's content and the arguments, then the path and the source expected for COM2
// and the number of warning lines.
void TestPortCommands::settingsFile_data()
{
    QTest::addColumn<QByteArray>("content"); // "<directory>": a file that cannot be read
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("com2");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("warnings");
    using S = PortMap::Source;
    // The names count from 1 and the devices from 0, so COM2 falls back to ttyS1 as COM5 does to
    // ttyS4.
    const QString fallback = QStringLiteral("/dev/ttyS1");
    const QByteArray usb = "[ports]\nCOM2=/dev/ttyUSB0\n";
    // A null array, which differs from an empty one: settingsFile() then writes no file at all.
    QTest::newRow("no file") << QByteArray() << QStringList{} << fallback << int(S::Default) << 0;
    QTest::newRow("saved") << usb << QStringList{} << "/dev/ttyUSB0" << int(S::Settings) << 0;
    QTest::newRow("command line wins") << usb << QStringList{"--port", "COM2=/dev/ttyACM0"} << "/dev/ttyACM0"
                                       << int(S::CommandLine) << 0;
    // A comment line, a name in small letters and blanks around '=' are all accepted without a
    // warning.
    QTest::newRow("written by hand") << QByteArray("; the bench PC\n[ports]\ncom2 = /dev/ttyUSB0\n") << QStringList{}
                                     << "/dev/ttyUSB0" << int(S::Settings) << 0;
    // QSettings would read an unquoted comma in an INI value as a list separator; here the path
    // has to come through whole.
    QTest::newRow("comma in the path") << QByteArray("[ports]\nCOM2=/dev/a,b\n") << QStringList{} << "/dev/a,b"
                                       << int(S::Settings) << 0;
    QTest::newRow("other sections") << QByteArray("[window]\nCOM2=/dev/x\n") << QStringList{} << fallback
                                    << int(S::Default) << 0;
    // Four entries, four warnings: COM11 is beyond the eight names, ttyS0 is not one of them, COM3
    // has no path and the path of COM4 does not begin with '/'. The good entry after them still
    // counts.
    QTest::newRow("bad entries beside a good one")
        << QByteArray("[ports]\nCOM11=/dev/x\nttyS0=/dev/y\nCOM3=\nCOM4=ttyUSB1\nCOM2=/dev/ttyUSB0\n") << QStringList{}
        << "/dev/ttyUSB0" << int(S::Settings) << 4;
    // A refused entry leaves the name at its default instead of mapping it to the bad path.
    QTest::newRow("bad entry for the name") << QByteArray("[ports]\nCOM2=dev/ttyUSB0\n") << QStringList{} << fallback
                                            << int(S::Default) << 1;
    QTest::newRow("line without '='") << QByteArray("[ports]\nCOM3 /dev/ttyUSB1\nCOM2=/dev/ttyUSB0\n") << QStringList{}
                                      << "/dev/ttyUSB0" << int(S::Settings) << 1;
    QTest::newRow("broken section heading") << QByteArray("[ports\nCOM2=/dev/ttyUSB0\n") << QStringList{}
                                            << "/dev/ttyUSB0" << int(S::Settings) << 1;
    // The literal macro keeps the full length. Built from a plain char pointer, the array would
    // end at the zero that is its third byte, and the section would be lost.
    QTest::newRow("not text before the section")
        << QByteArrayLiteral("\xff\xfe\x00[\x01\n=\n[ports]\nCOM2=/dev/ttyUSB0\n") << QStringList{} << "/dev/ttyUSB0"
        << int(S::Settings) << 0;
    QTest::newRow("unreadable") << QByteArray("<directory>") << QStringList{} << fallback << int(S::Default) << 1;
}

// Prepares the file the row asks for, then goes the way of a start: the arguments are parsed into
// options, and LoadPortMap() merges them with the file and returns its warnings.
void TestPortCommands::settingsFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, arguments);
    QFETCH(QString, com2);
    QFETCH(int, source);
    QFETCH(int, warnings);
    // A folder in the file's place cannot be read by root either, whereas taking away the read
    // permission would not stop root.
    if (content == "<directory>") {
        QVERIFY(QDir().mkpath(configFile()));
    } else if (!content.isNull()) {
        // The file closes at the end of this block, which writes the content out before
        // LoadPortMap() reads it.
        QFile file(configFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    CommandLineOptions options;
    QString output;
    QString error;
    // The program name goes first, as in a real argument list.
    QCOMPARE(ParseCommandLine(QStringList{"qelvo"} + arguments, options, output, error), CommandLineResult::Run);

    const QStringList lines = LoadPortMap(options);
    QCOMPARE(PortMap::devicePath(QStringLiteral("COM2")), com2);
    QCOMPARE(int(PortMap::source(QStringLiteral("COM2"))), source);
    QCOMPARE(lines.size(), warnings);
    for (const QString &line : lines) {
        // A warning has to name the settings file and stay on one console line.
        QVERIFY2(line.contains(configFile()) && !line.contains(QLatin1Char('\n')), qPrintable(line));
    }
    // The other names keep their defaults.
    QCOMPARE(PortMap::devicePath(QStringLiteral("COM5")), QStringLiteral("/dev/ttyS4"));
}

// Without any display: the system's ports in aligned columns (ptys are
// not among them, so only the format is checked), then the eight names.
void TestPortCommands::listingNeedsNoDisplay()
{
    QFile file(configFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[ports]\nCOM2=/dev/serial/by-id/usb-test-port0\nCOM3=/dev/ttyUSB7\n");
    // Closed before the tool starts: another process would not see what is still in this one's
    // buffer.
    file.close();

    QProcess tool;
    QProcessEnvironment environment = toolEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // With the display variables removed, the xcb platform cannot start. An exit code of 0
    // therefore shows that the listing is made without a GUI application.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    tool.setProcessEnvironment(environment);
    // COM3 is in the file too, so its row below also shows that the command line wins.
    tool.start(binary("qelvo"), {"--list-ports", "--port", "COM3=/dev/null"});
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitCode(), 0);
    QCOMPARE(tool.readAllStandardError(), QByteArray());
    const QStringList lines = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'));

    const qsizetype names = lines.indexOf(QStringLiteral("Port names:"));
    QCOMPARE(lines.value(0), QStringLiteral("Serial ports:"));
    QVERIFY(lines.value(1).startsWith(QStringLiteral("NAME  DEVICE")));
    for (const char *column : {"BY-ID PATH", "DESCRIPTION", "MANUFACTURER", "SERIAL", "VID:PID"})
        QVERIFY2(lines.value(1).contains(QLatin1String(column)), qPrintable(lines.value(1)));
    // Every row of a table starts its columns where its heading does.
    const qsizetype deviceColumn = lines.value(1).indexOf(QStringLiteral("DEVICE"));
    // Rows begin at 2, after the title and the heading, and the line just before "Port names:" is
    // not one of them. Without that title names is -1 and the loop does not run; the check after
    // it reports this.
    for (qsizetype i = 2; i < names - 1; ++i) {
        if (lines[i] != QStringLiteral("(none found)"))
            QVERIFY2(lines[i].indexOf(QStringLiteral("/dev/")) == deviceColumn, qPrintable(lines[i]));
    }
    QVERIFY(names > 2);
    const QString heading = lines.value(names + 1);
    QVERIFY2(heading.startsWith(QStringLiteral("NAME  OPENS  ")) && heading.endsWith(QStringLiteral("  FROM")),
             qPrintable(heading));
    const qsizetype from = heading.indexOf(QStringLiteral("FROM"));
    // The by-id path of COM2 does not exist, which the listing has to say. The comparison is by
    // beginning, so a longer text after "default" would pass.
    const QList<std::pair<QString, QString>> expected{
        {"COM1  /dev/ttyS0", "default"},
        {"COM2  /dev/serial/by-id/usb-test-port0", "settings file, not present"},
        {"COM3  /dev/null", "command line"},
        {"COM4  /dev/ttyS3", "default"},
        {"COM8  /dev/ttyS7", "default"},
    };
    for (const auto &[left, source] : expected) {
        // The digit of the name gives the row: the heading is at names + 1, so COM1 is at names +
        // 2 and COM4 at names + 5.
        const qsizetype row = names + 1 + left.mid(3, 1).toInt();
        const QString line = lines.value(row);
        QVERIFY2(line.startsWith(left.leftJustified(from) + source), qPrintable(line));
    }
    // COM8 is at names + 9; nothing may follow it.
    QCOMPARE(lines.value(names + 10), QString());
}

// Saved once, the mapping is what a start without arguments (as the
// desktop entry starts the tool) talks to; the device pulled and brought
// back costs one console line each way, and the instrument is greeted
// before it is polled again.
void TestPortCommands::savedMappingIsUsedAtTheNextStartAndReconnects()
{
    QTemporaryDir devices;
    const QString link = devices.filePath(QStringLiteral("ttyUSB-instrument"));
    // The simulator makes its link before it prints the terminal's path, so once output arrives
    // the link has to be there.
    auto startSimulator = [&](QProcess &simulator) {
        simulator.start(binary("qelvo-sim"), {"--link", link, "--log", "--steady", "--preheat", "0"});
        return simulator.waitForReadyRead(5000) && QFileInfo::exists(link);
    };

    QProcess save;
    save.setProcessEnvironment(toolEnvironment());
    save.start(binary("qelvo"), {"--port", "COM2=" + link, "--save-ports"});
    QVERIFY(save.waitForFinished(10000));
    QCOMPARE(save.exitCode(), 0);
    const QString said = QString::fromUtf8(save.readAllStandardOutput());
    QVERIFY2(said.startsWith("COM2=" + link + "\n"), qPrintable(said));
    QVERIFY2(said.contains(configFile()), qPrintable(said));
    QFile file(configFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains(("COM2=" + link).toUtf8()));

    QProcess first;
    QVERIFY(startSimulator(first));
    QProcess tool;
    tool.setProcessEnvironment(toolEnvironment());
    // Without arguments the mapping can come from nowhere but the file saved above.
    tool.start(binary("qelvo"), {});
    QByteArray log;
    // The wait is for the first 0x86; the check after it shows that 0x80 was sent before anything
    // else.
    QTRY_VERIFY_WITH_TIMEOUT(received(first, log).count(0x86) >= 1, 10000);
    QCOMPARE(received(first, log).value(0), quint8(0x80));

    first.terminate();
    QVERIFY(first.waitForFinished(5000));
    // The tool has seen the device go before another comes at its path.
    QByteArray console;
    // Reading empties the process's buffer, so the pieces are collected until the words are
    // complete. The same text is counted at the end.
    QTRY_VERIFY_WITH_TIMEOUT((console += tool.readAllStandardError()).contains("is gone"), 5000);
    QProcess second;
    QVERIFY(startSimulator(second));
    // A log of its own: in the first one the 0x86 already received would end the wait at once.
    QByteArray secondLog;
    QTRY_VERIFY_WITH_TIMEOUT(received(second, secondLog).count(0x86) >= 1, 10000);
    const QList<quint8> commands = received(second, secondLog);
    QCOMPARE(commands.value(0), quint8(0x80));
    QCOMPARE(commands.count(0x80), 1);
    QCOMPARE(tool.state(), QProcess::Running);

    tool.terminate();
    QVERIFY(tool.waitForFinished(5000));
    second.terminate();
    QVERIFY(second.waitForFinished(5000));
    // All console output of the run, including what came after "is gone" was seen, so that a
    // repeated message would be counted.
    const QStringList lines = QString::fromUtf8(console + tool.readAllStandardError()).split(QLatin1Char('\n'));
    QCOMPARE(lines.filter(QStringLiteral("is gone")).size(), 1);
    QCOMPARE(lines.filter(QStringLiteral("is back")).size(), 1);
    QVERIFY2(lines.filter(QStringLiteral("is gone")).constFirst().startsWith("qelvo: COM2 (" + link + ")"),
             qPrintable(lines.join(QLatin1Char('\n'))));
}

// Only root can take a permission away from itself, by becoming nobody.
// The line comes before the box, which nobody closes here.
void TestPortCommands::permissionNamesTheGroup()
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("needs root and setpriv to run the tool as a user without the permission");
    QTemporaryDir devices;
    // QTemporaryDir makes its folder for the owner alone. Others must be able to enter it, or the
    // tool would be stopped at the folder and not at the device.
    QFile::setPermissions(devices.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString device = devices.filePath(QStringLiteral("ttyUSB0"));
    QFile file(device);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // As a serial device is, where the group exists.
    if (const group *dialout = ::getgrnam("dialout"))
        QCOMPARE(::chown(QFile::encodeName(device).constData(), 0, dialout->gr_gid), 0);
    // Nothing for others: user 65534, with neither the owner's id nor the group, is refused.
    QFile::setPermissions(device, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                      | QFileDevice::WriteGroup);

    QProcess tool;
    QProcessEnvironment environment = toolEnvironment();
    // m_runtime is closed to the other user, while this folder can at least be entered.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), devices.path());
    tool.setProcessEnvironment(environment);
    // Clearing the supplementary groups matters, since root may itself belong to the device's
    // group. setpriv replaces itself with the tool, so the kill() below reaches the tool.
    tool.start(QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups", binary("qelvo"),
                                           "--port", "COM2=" + device});
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += tool.readAllStandardError()).contains("cannot use COM2"), 10000);
    tool.kill();
    tool.waitForFinished(5000);
    const QString group = QStringLiteral("dialout");
    const QString line = QString::fromUtf8(err).split(QLatin1Char('\n')).filter(QStringLiteral("cannot use")).value(0);
    QVERIFY2(line.startsWith("qelvo: cannot use COM2 (" + device + "): "), qPrintable(line));
    QVERIFY2(line.contains("only members of the group " + group), qPrintable(line));
    QVERIFY2(line.contains("'sudo usermod -aG " + group + " $USER'"), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("log out and in again")), qPrintable(line));
}

// --simulate hands the tool the simulator's link, never its terminal: the
// terminal's number goes to the next program that asks for one. Killed
// outright, the simulator leaves no link behind; one started at that link
// is taken, and when it does not answer the handshake it is polled all the
// same, with no box to hold the cycle.
void TestPortCommands::simulatorIsReachedByItsLink()
{
    QProcess tool;
    tool.setProcessEnvironment(toolEnvironment());
    // The log is read from the tool's own standard output, as the simulator is a child of the tool
    // and not of this test.
    tool.start(binary("qelvo"), {"--simulate", "--log", "--steady", "--preheat", "0"});
    QByteArray log;
    QTRY_VERIFY_WITH_TIMEOUT(received(tool, log).count(0x86) >= 1, 10000);
    // The simulator's process id is found through its parent; exactly one child is expected.
    const QList<qint64> simulators = childProcesses(tool.processId());
    QCOMPARE(simulators.size(), 1);
    // SIGKILL cannot be caught, so the simulator has no chance to remove its link itself.
    QCOMPARE(::kill(pid_t(simulators.constFirst()), SIGKILL), 0);

    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += tool.readAllStandardError()).contains("is gone"), 5000);
    const QString gone = QString::fromUtf8(err).split(QLatin1Char('\n')).filter(QStringLiteral("is gone")).value(0);
    QVERIFY2(gone.startsWith(QLatin1String("qelvo: COM2 (")), qPrintable(gone));
    // From "qelvo: COM2 (/run/x/ttyQELVO) is gone" this takes what follows the first '(' up to
    // ')', which is "/run/x/ttyQELVO".
    const QString link = gone.section(QLatin1Char('('), 1, 1).section(QLatin1Char(')'), 0, 0);
    QVERIFY2(link.endsWith(QLatin1String("/ttyQELVO")) && !link.startsWith(QLatin1String("/dev/")), qPrintable(gone));
    // isSymLink() looks at the link itself. exists() follows it and would be false for a dangling
    // link as well.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo(link).isSymLink(), 3000);

    QProcess simulator;
    simulator.start(binary("qelvo-sim"), {"--link", link, "--log", "--no-handshake", "--steady", "--preheat", "0"});
    QVERIFY(simulator.waitForReadyRead(5000));
    QByteArray simulatorLog;
    // Two polls, not one, show that the cycle goes on after the unanswered handshake.
    QTRY_VERIFY_WITH_TIMEOUT(received(simulator, simulatorLog).count(0x86) >= 2, 10000);
    const QList<quint8> commands = received(simulator, simulatorLog);
    QCOMPARE(commands.value(0), quint8(0x80));
    // The handshake is not repeated, though nobody answered it.
    QCOMPARE(commands.count(0x80), 1);
    QTRY_VERIFY_WITH_TIMEOUT((err += tool.readAllStandardError()).contains("did not answer the handshake"), 3000);
    QCOMPARE(tool.state(), QProcess::Running);

    tool.terminate();
    QVERIFY(tool.waitForFinished(5000));
    simulator.terminate();
    QVERIFY(simulator.waitForFinished(5000));
}

// The windows belong to the started processes; the test itself needs no more than a core
// application.
QTEST_GUILESS_MAIN(TestPortCommands)
#include "tst_portcommands.moc"
