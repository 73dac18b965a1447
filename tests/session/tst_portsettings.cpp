// SPDX-License-Identifier: GPL-3.0-or-later

// The remembered mappings on disk, and the stable name a device is saved
// under.
#include "session/PortList.h"
#include "session/PortSettings.h"
#include "support/PtyPair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Runs the port mappings through real files, links and FIFOs in temporary directories, with ptys
// standing in for serial adapters. StablePath() is given the folder to search, so a made-up by-id
// folder decides which name a device gets. The settings cases write through save() and read back
// through load(). Load problems come back as a list of warnings, save problems as a false return
// with a one-line error. The cases share no members, so their order does not matter.
class TestPortSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stablePath_data();
    void stablePath();
    void saveReplacesOnlyItsNames();
    void unwritableFileIsReported();
    void fifoIsNeitherReadNorWritten();
};

void TestPortSettings::stablePath_data()
{
    QTest::addColumn<QString>("given"); // "adapter", "by-id", "other link", "other device", or a path
    QTest::addColumn<QString>("saved"); // the same words
    QTest::newRow("device with an entry") << "adapter" << "by-id";
    QTest::newRow("the entry itself") << "by-id" << "by-id";
    QTest::newRow("another link to the device") << "other link" << "by-id";
    QTest::newRow("device without an entry") << "other device" << "other device";
    QTest::newRow("no such device") << "/dev/qelvo-none" << "/dev/qelvo-none";
}

// The table holds words because the pty and temporary paths exist only at run time; the map below
// turns them into paths.
void TestPortSettings::stablePath()
{
    QFETCH(QString, given);
    QFETCH(QString, saved);
    PtyPair adapter;
    // This pty gets no link under by-id, so its own path has to come back unchanged.
    PtyPair other;
    PtyPair third;
    QTemporaryDir directory;
    const QString byId = directory.filePath(QStringLiteral("by-id"));
    QVERIFY(QDir().mkpath(byId));
    // Another device's entry comes first, so that only the matching one is taken.
    QVERIFY(QFile::link(third.slavePath(), byId + QStringLiteral("/usb-Maker_Serial_A0-if00-port0")));
    const QString entry = byId + QStringLiteral("/usb-Maker_Serial_A1-if00-port0");
    QVERIFY(QFile::link(adapter.slavePath(), entry));
    // This link lies outside by-id. It must be followed to the device and answered with the by-id
    // entry, not returned as it was given.
    const QString otherLink = directory.filePath(QStringLiteral("instrument"));
    QVERIFY(QFile::link(adapter.slavePath(), otherLink));

    const QMap<QString, QString> paths{{"adapter", adapter.slavePath()},
                                       {"by-id", entry},
                                       {"other link", otherLink},
                                       {"other device", other.slavePath()}};
    // A word missing from the map stands for itself, which is how /dev/qelvo-none goes in and is
    // expected back as a literal path.
    QCOMPARE(StablePath(paths.value(given, given), byId), paths.value(saved, saved));
}

// The file starts with com2 in lower case and the save uses COM2. Names match whatever their case,
// so the old line must be replaced, while COM3 and the [other] group stay.
void TestPortSettings::saveReplacesOnlyItsNames()
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("qelvo/qelvo.conf"));
    QVERIFY(QDir().mkpath(directory.filePath(QStringLiteral("qelvo"))));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[ports]\ncom2=/dev/old\nCOM3=/dev/kept\n[other]\nx=1\n");
    file.close();

    const PortSettings settings(path);
    QString error;
    QVERIFY(settings.save({{"COM2", "/dev/serial/by-id/usb-new"}}, error));
    QStringList warnings;
    const PortSettings::Mappings loaded = settings.load(warnings);
    QVERIFY(warnings.isEmpty());
    QCOMPARE(loaded, (PortSettings::Mappings{{"COM2", "/dev/serial/by-id/usb-new"}, {"COM3", "/dev/kept"}}));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(written.contains("x=1"));
    // contains() is case-sensitive, so the new COM2 key does not trip it; a leftover com2 line
    // would.
    QVERIFY(!written.contains("com2"));

    // A first save makes the folder.
    const PortSettings fresh(directory.filePath(QStringLiteral("new/qelvo/qelvo.conf")));
    QVERIFY(fresh.save({{"COM1", "/dev/ttyUSB0"}}, error));
    QCOMPARE(fresh.load(warnings), (PortSettings::Mappings{{"COM1", "/dev/ttyUSB0"}}));
}

void TestPortSettings::unwritableFileIsReported()
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("qelvo.conf"));
    // A directory at the file's own path makes the write fail even for root, whom file permissions
    // would not stop.
    QVERIFY(QDir().mkpath(path));
    QString error;
    QVERIFY(!PortSettings(path).save({{"COM2", "/dev/ttyUSB0"}}, error));
    QVERIFY2(error.contains(path) && !error.contains(QLatin1Char('\n')), qPrintable(error));
}

// A FIFO would hold the tool in open() until someone wrote to it.
void TestPortSettings::fifoIsNeitherReadNorWritten()
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("qelvo.conf"));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    ::alarm(10); // a blocked open ends the suite here
    QStringList warnings;
    QVERIFY(PortSettings(path).load(warnings).isEmpty());
    QString error;
    QVERIFY(!PortSettings(path).save({{"COM2", "/dev/ttyUSB0"}}, error));
    ::alarm(0);
    // The one warning comes from load(); save() reports through its error string instead.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].contains(path) && warnings[0].contains(QLatin1String("not a regular file")),
             qPrintable(warnings[0]));
    QVERIFY2(error.contains(path) && !error.contains(QLatin1Char('\n')), qPrintable(error));
    // The path must still be a FIFO after the failed save, which shows that save() did not put a
    // regular file in its place.
    struct stat status{};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode));
}

QTEST_GUILESS_MAIN(TestPortSettings)
#include "tst_portsettings.moc"
