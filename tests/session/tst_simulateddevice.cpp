// SPDX-License-Identifier: GPL-3.0-or-later

// The simulator's announcement of its device in the runtime folder, as the
// front ends read it: found by any path to the device while the simulator
// holds it, and worth nothing when it was left behind, when someone else
// could have written it, or when it names another device.

#include "session/CalibrationJournals.h"
#include "session/SimulatedDevice.h"
#include "support/PtyPair.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
void setMode(const QString &path, mode_t mode)
{
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

// The entry the simulator writes for the device, found by its file name.
QString entryOf()
{
    const QStringList entries = QDir(SimulatedDevice::folder()).entryList(QDir::Files | QDir::System);
    return entries.size() == 1 ? SimulatedDevice::folder() + QLatin1Char('/') + entries.constFirst() : QString();
}
} // namespace

class TestSimulatedDevice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void announced_data();
    void announced();
    void refusedFolder();
    void pointsGoToTheirDevicesJournal();

private:
    std::unique_ptr<QTemporaryDir> m_runtime;
};

void TestSimulatedDevice::init()
{
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
    setMode(m_runtime->path(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
}

void TestSimulatedDevice::cleanup()
{
    qunsetenv("XDG_RUNTIME_DIR");
    m_runtime.reset();
}

void TestSimulatedDevice::announced_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("simulated");
    QTest::newRow("by its path") << "path" << true;
    QTest::newRow("through a link") << "link" << true;
    QTest::newRow("another device") << "other" << false;
    QTest::newRow("withdrawn") << "withdrawn" << false;
    // A simulator killed outright leaves its entry without a lock.
    QTest::newRow("left behind") << "unlocked" << false;
    QTest::newRow("entry writable by others") << "writable" << false;
    QTest::newRow("entry a link") << "entry link" << false;
    QTest::newRow("folder open to the group") << "open folder" << false;
    QTest::newRow("names another device") << "names other" << false;
}

void TestSimulatedDevice::announced()
{
    QFETCH(QString, how);
    QFETCH(bool, simulated);
    PtyPair device;
    PtyPair other;
    QVERIFY(device.isValid() && other.isValid());
    SimulatedDevice announcement;
    QString error;
    QVERIFY2(announcement.announce(device.slavePath(), error), qPrintable(error));
    const QString entry = entryOf();
    QVERIFY(!entry.isEmpty());
    QString asked = device.slavePath();
    if (how == QLatin1String("link")) {
        asked = m_runtime->filePath(QStringLiteral("ttyQELVO"));
        QVERIFY(QFile::link(device.slavePath(), asked));
    } else if (how == QLatin1String("other")) {
        asked = other.slavePath();
    } else if (how == QLatin1String("withdrawn")) {
        announcement.withdraw();
        QVERIFY(!QFile::exists(entry));
    } else if (how == QLatin1String("unlocked")) {
        const QByteArray text = QFile::encodeName(device.slavePath()) + '\n';
        announcement.withdraw();
        QFile left(entry);
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.write(text);
    } else if (how == QLatin1String("writable")) {
        setMode(entry, 0622);
    } else if (how == QLatin1String("entry link")) {
        // The lock is held, but on a file elsewhere.
        const QString elsewhere = m_runtime->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QFile::rename(entry, elsewhere));
        QVERIFY(QFile::link(elsewhere, entry));
    } else if (how == QLatin1String("open folder")) {
        setMode(SimulatedDevice::folder(), 0770);
    } else if (how == QLatin1String("names other")) {
        QFile named(entry);
        QVERIFY(named.open(QIODevice::WriteOnly | QIODevice::Truncate));
        named.write(QFile::encodeName(other.slavePath()) + '\n');
    }
    QCOMPARE(SimulatedDevice::isSimulated(asked), simulated);
}

// A folder of announcements others may enter is used neither way.
void TestSimulatedDevice::refusedFolder()
{
    PtyPair device;
    QVERIFY(device.isValid());
    QVERIFY(QDir().mkdir(SimulatedDevice::folder()));
    setMode(SimulatedDevice::folder(), 0755);
    SimulatedDevice announcement;
    QString error;
    QVERIFY(!announcement.announce(device.slavePath(), error));
    QVERIFY2(error.contains(QStringLiteral("not a folder of this user's alone")), qPrintable(error));
    QVERIFY(!SimulatedDevice::isSimulated(device.slavePath()));
}

// Each point in the journal of the device it went to, its outcome too; a
// port lost ends the points of both.
void TestSimulatedDevice::pointsGoToTheirDevicesJournal()
{
    const QString path = m_runtime->filePath(QStringLiteral("data/calibrations.csv"));
    {
        CalibrationJournals journals(path);
        QCOMPARE(journals.simulatedPath(), m_runtime->filePath(QStringLiteral("data/simulated/calibrations.csv")));
        SentCalibration real{.channel = CH_PRESSURE, .procedure = QStringLiteral("压力标定")};
        real.frame = QByteArray::fromHex("02A4050440");
        SentCalibration simulated = real;
        simulated.channel = CH_OXYGEN;
        simulated.simulated = true;
        journals.frameSent(real);
        journals.frameSent(simulated);
        journals.portLost();
        journals.stopped();
    }
    const auto rows = [](const QString &file) {
        QFile journal(file);
        return journal.open(QIODevice::ReadOnly) ? journal.readAll().count('\n') : 0;
    };
    QCOMPARE(rows(path), 3); // the header, the frame, its end
    QCOMPARE(rows(CalibrationJournal::simulatedPath(path)), 3);
}

QTEST_GUILESS_MAIN(TestSimulatedDevice)
#include "tst_simulateddevice.moc"
