// SPDX-License-Identifier: GPL-3.0-or-later

// The broker link's pure logic: the [broker] section read as a table, the
// password file's checks, the journal read back row by row, the cursor
// against a journal that changed, and the payloads.

#include "broker/BrokerSettings.h"
#include "broker/BrokerTopics.h"
#include "broker/JournalCursor.h"
#include "broker/JournalRows.h"
#include "session/CalibrationJournal.h"
#include "session/CsvFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>

#include <sys/stat.h>

using Values = QMap<QString, QString>;

class TestBrokerLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void section_data()
    {
        QTest::addColumn<Values>("values");
        QTest::addColumn<QString>("expected"); // url(), station, prefix; or "error: <part of it>"
        const auto row = [](const char *name, Values values, const char *expected) {
            QTest::newRow(name) << values << QString::fromUtf8(expected);
        };
        row("plain, defaults", {{"url", "mqtt://broker.lan"}}, "mqtt://broker.lan:1883 bench qelvo");
        row("tls, default port", {{"url", "mqtts://broker.lan"}}, "mqtts://broker.lan:8883 bench qelvo");
        row("port, station, prefix", {{"url", "MQTT://10.0.0.5:2883"}, {"station", "lane-4"}, {"prefix", "works/east"}},
            "mqtt://10.0.0.5:2883 lane-4 works/east");
        row("IPv6 address", {{"url", "mqtt://[::1]:1884"}}, "mqtt://[::1]:1884 bench qelvo");
        row("client certificate", {{"url", "mqtts://b"}, {"certificate-file", "/c.pem"}, {"key-file", "/k.pem"}},
            "mqtts://b:8883 bench qelvo");
        row("other scheme", {{"url", "http://broker.lan"}}, "error: not mqtt://");
        row("no host", {{"url", "mqtt://:1883"}}, "error: not mqtt://");
        row("port out of range", {{"url", "mqtt://b:70000"}}, "error: not mqtt://");
        row("a path", {{"url", "mqtt://b/topic"}}, "error: not mqtt://");
        row("password in the url", {{"url", "mqtt://alice:s3cret@b"}}, "error: may not hold a user or password");
        row("unknown key", {{"url", "mqtt://b"}, {"pasword-file", "/p"}}, "error: 'pasword-file' is not known");
        row("station of two levels", {{"url", "mqtt://b"}, {"station", "a/b"}}, "error: the station 'a/b'");
        row("wildcard in the prefix", {{"url", "mqtt://b"}, {"prefix", "qelvo/#"}}, "error: the prefix 'qelvo/#'");
        row("empty level in the prefix", {{"url", "mqtt://b"}, {"prefix", "a//b"}}, "error: the prefix 'a//b'");
        row("certificate without key", {{"url", "mqtts://b"}, {"certificate-file", "/c.pem"}},
            "error: go together");
        row("CA file without TLS", {{"url", "mqtt://b"}, {"ca-file", "/ca.pem"}}, "error: need an mqtts:// url");
        row("password file without user", {{"url", "mqtt://b"}, {"password-file", "/p"}}, "error: needs a user");
        row("no url: no broker", {{"station", "x"}}, "");
    }
    void section()
    {
        QFETCH(Values, values);
        QFETCH(QString, expected);
        QString error;
        const std::optional<BrokerSettings> settings = BrokerSettings::fromValues(values, QStringLiteral("bench"), error);
        if (expected.startsWith(QLatin1String("error: "))) {
            QVERIFY(!settings);
            QVERIFY2(error.contains(expected.mid(7)), qPrintable(error));
            // Whatever was written in the url, the message does not repeat it.
            QVERIFY2(!error.contains(QLatin1String("s3cret")), qPrintable(error));
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        if (expected.isEmpty()) {
            QVERIFY(!settings);
            return;
        }
        QVERIFY(settings);
        QCOMPARE(QStringList({settings->url(), settings->station, settings->prefix}).join(QLatin1Char(' ')), expected);
    }

    void passwordFile_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("ownedByUser");
        QTest::addColumn<QString>("problem");
        QTest::newRow("0600, own") << int(S_IFREG | 0600) << true << QString();
        QTest::newRow("0644") << int(S_IFREG | 0644) << true << QStringLiteral("has mode 0644, not 0600");
        QTest::newRow("0640") << int(S_IFREG | 0640) << true << QStringLiteral("has mode 0640, not 0600");
        QTest::newRow("0400") << int(S_IFREG | 0400) << true << QStringLiteral("has mode 0400, not 0600");
        QTest::newRow("another's") << int(S_IFREG | 0600) << false << QStringLiteral("is not owned by the user");
        QTest::newRow("a FIFO") << int(S_IFIFO | 0600) << true << QStringLiteral("is not a regular file");
        QTest::newRow("a folder") << int(S_IFDIR | 0700) << true << QStringLiteral("is not a regular file");
    }
    void passwordFile()
    {
        QFETCH(int, mode);
        QFETCH(bool, ownedByUser);
        QFETCH(QString, problem);
        QCOMPARE(BrokerSettings::passwordFileProblem(static_cast<mode_t>(mode), ownedByUser ? 1000 : 0, 1000), problem);
    }

    // The file read through load(): the password comes from its file, and
    // a file that is not private stops the broker and says why.
    void passwordFromFile()
    {
        QTemporaryDir folder;
        const QString conf = folder.filePath(QStringLiteral("qelvo.conf"));
        const QString secret = folder.filePath(QStringLiteral("secret"));
        QFile file(secret);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("pa ss\r\nnot this line\n");
        file.close();
        QFile settings(conf);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(QStringLiteral("[broker]\nuser=alice\npassword-file=%1\n").arg(secret).toUtf8());
        settings.close();
        QString error;
        QVERIFY(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner));
        std::optional<BrokerSettings> loaded = BrokerSettings::load(conf, QStringLiteral("mqtt://b"), error);
        QVERIFY2(loaded, qPrintable(error));
        QCOMPARE(loaded->password, QStringLiteral("pa ss"));
        QVERIFY(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        loaded = BrokerSettings::load(conf, QStringLiteral("mqtt://b"), error);
        QVERIFY(!loaded);
        QCOMPARE(error, QStringLiteral("the password file %1 has mode 0644, not 0600").arg(secret));
        // No url in the file and none given: no broker, and nothing to say.
        loaded = BrokerSettings::load(conf, QString(), error);
        QVERIFY(!loaded);
        QVERIFY(error.isEmpty());
    }

    void rows()
    {
        const QByteArray data = CsvFile::formatRow({"t1", "a, b", "say \"hi\"", "two\nlines"})
            + CsvFile::formatRow({"t2", "", " padded "}) + "t3,not yet ended";
        const QList<JournalRow> rows = JournalRows::parse(data, 100);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].fields, QStringList({"t1", "a, b", "say \"hi\"", "two\nlines"}));
        QCOMPARE(rows[1].fields, QStringList({"t2", "", " padded "}));
        QCOMPARE(rows[0].begin, 100);
        QCOMPARE(rows[1].begin, rows[0].end);
        QCOMPARE(rows[1].end, 100 + data.indexOf("t3,"));
        QCOMPARE(rows[0].line, CsvFile::formatRow({"t1", "a, b", "say \"hi\"", "two\nlines"}));
    }

    void cursorAgainstTheJournal()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("calibrations.csv"));
        const auto writeJournal = [&](const QByteArray &bytes) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        };
        const QByteArray header = CsvFile::formatRow(CalibrationJournal::header());
        const QByteArray first = CsvFile::formatRow({"2026-12-25T10:00:00.000+00:00", "COM2", "a"});
        const QByteArray second = CsvFile::formatRow({"2026-12-25T10:00:01.000+00:00", "COM2", "b"});
        writeJournal(header + first + second);
        const JournalCursor cursor(path);
        QString error;
        QCOMPARE(cursor.load(error), 0); // none yet
        QVERIFY(error.isEmpty());
        QVERIFY2(cursor.store(header.size() + first.size(), first, error), qPrintable(error));
        QCOMPARE(cursor.load(error), header.size() + first.size());
        // Another journal of the same length in its place: every row again.
        QByteArray other = first;
        other.replace("COM2", "COM3");
        writeJournal(header + other + second);
        QCOMPARE(cursor.load(error), 0);
        // A journal cut short.
        writeJournal(header);
        QCOMPARE(cursor.load(error), 0);
        // A cursor that is not one.
        writeJournal(header + first + second);
        QFile garbage(cursor.path());
        QVERIFY(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
        garbage.write("{\"end\":\"x\"");
        garbage.close();
        QCOMPARE(cursor.load(error), 0);
    }

    void payloads()
    {
        Measurement measurement;
        measurement.oxygen = {2090, OXYGEN_DECIMALS};
        measurement.pressure = {1013, PRESSURE_DECIMALS};
        measurement.temperature = {-52, TEMPERATURE_DECIMALS};
        measurement.flowActual = {508, FLOW_DECIMALS};
        measurement.flowStd = {498, FLOW_DECIMALS};
        const QDateTime time(QDate(2026, 12, 26), QTime(0, 15, 2, 123), QTimeZone(3600));
        const QJsonObject readings = QJsonDocument::fromJson(BrokerTopics::readingsPayload(measurement, time)).object();
        QCOMPARE(readings.value("time").toString(), QStringLiteral("2026-12-25T23:15:02.123Z"));
        QCOMPARE(readings.size(), READING_COUNT + 1);
        QCOMPARE(readings.value("oxygen").toDouble(), 20.9);
        QCOMPARE(readings.value("pressure").toDouble(), 101.3);
        QCOMPARE(readings.value("temperature").toDouble(), -5.2);
        QCOMPARE(readings.value("actual_flow").toDouble(), 5.08);
        QCOMPARE(readings.value("standard_flow").toDouble(), 4.98);

        // Two rows of one millisecond (every pending point ended at once)
        // have ids of their own; the same row has the same id every time.
        const QStringList &header = CalibrationJournal::header();
        const QStringList a{"2026-12-25T10:00:00.000+00:00", "COM2", "/dev/x", "flow", "high", "", "", "", "ended", "stopped"};
        QStringList b = a;
        b[3] = QStringLiteral("oxygen");
        const QString idA = BrokerTopics::calibrationId(header, a, CsvFile::formatRow(a));
        QCOMPARE(idA, BrokerTopics::calibrationId(header, a, CsvFile::formatRow(a)));
        QVERIFY(idA != BrokerTopics::calibrationId(header, b, CsvFile::formatRow(b)));
        QVERIFY(idA.startsWith(a[0] + QLatin1Char('/')));
        const QJsonObject row = QJsonDocument::fromJson(BrokerTopics::calibrationPayload(header, a, CsvFile::formatRow(a))).object();
        QCOMPARE(row.value("id").toString(), idA);
        QCOMPARE(row.value("procedure").toString(), QStringLiteral("flow"));
        QCOMPARE(row.value("outcome_key").toString(), QStringLiteral("stopped"));
        QCOMPARE(row.size(), header.size() + 1);
    }
};

QTEST_GUILESS_MAIN(TestBrokerLogic)
#include "tst_brokerlogic.moc"
