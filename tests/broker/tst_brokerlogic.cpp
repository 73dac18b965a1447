// SPDX-License-Identifier: GPL-3.0-or-later

// The broker link's pure logic: the [broker] section read as a table, the
// password file's checks, the journal read back row by row, the cursor
// against a journal that changed, and the payloads.

#include "broker/BrokerSettings.h"
#include "broker/BrokerTopics.h"
#include "broker/JournalCursor.h"
#include "broker/JournalRows.h"
#include "broker/ReadingQueue.h"
#include "session/CalibrationJournal.h"
#include "session/CsvFile.h"
#include "session/ModuleTrust.h"
#include "session/RegularFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>

#include <QProcess>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using Values = QMap<QString, QString>;

// Checks how broker settings, the calibration journal, its cursor and the outgoing topics and
// payloads behave, with no broker to talk to. Qt Test runs a slot once for each row that the slot
// of the same name ending in _data adds; a slot without such a partner runs once. Slots share no
// members: what a test needs on disk is built in its own temporary folder, so they can run singly
// or in a different order. Expected results are written as literal text, positions or bytes, and
// the tests that parse rows or store a cursor build their input with CsvFile::formatRow, so a
// change to the row format reaches them too.
class TestBrokerLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void section_data()
    {
        QTest::addColumn<Values>("values");
        QTest::addColumn<QString>("expected"); // url(), station, prefix; or "error: <part of it>"
        // The parameter type Values is what lets each row below be written as a braced list: the
        // stream operator is a template and could not deduce a map from braces. The expected text
        // goes through UTF-8, so it ends at the first NUL.
        const auto row = [](const char *name, Values values, const char *expected) {
            QTest::newRow(name) << values << QString::fromUtf8(expected);
        };
        row("plain, defaults", {{"url", "mqtt://broker.lan"}}, "mqtt://broker.lan:1883 bench qelvo");
        row("tls, default port", {{"url", "mqtts://broker.lan"}}, "mqtts://broker.lan:8883 bench qelvo");
        // The scheme is given in capitals and comes back in lower case. A port in the url wins
        // over the default of 1883 for mqtt and 8883 for mqtts, which the two rows above rely on.
        row("port, station, prefix", {{"url", "MQTT://10.0.0.5:2883"}, {"station", "lane-4"}, {"prefix", "works/east"}},
            "mqtt://10.0.0.5:2883 lane-4 works/east");
        row("IPv6 address", {{"url", "mqtt://[::1]:1884"}}, "mqtt://[::1]:1884 bench qelvo");
        row("client certificate", {{"url", "mqtts://b"}, {"certificate-file", "/c.pem"}, {"key-file", "/k.pem"}},
            "mqtts://b:8883 bench qelvo");
        // This and the next three rows share one message, so a wrong scheme, a missing host, a
        // port above 65535 and a path after the host are refused alike.
        row("other scheme", {{"url", "http://broker.lan"}}, "error: not mqtt://");
        row("no host", {{"url", "mqtt://:1883"}}, "error: not mqtt://");
        row("port out of range", {{"url", "mqtt://b:70000"}}, "error: not mqtt://");
        row("a path", {{"url", "mqtt://b/topic"}}, "error: not mqtt://");
        row("password in the url", {{"url", "mqtt://alice:s3cret@b"}}, "error: may not hold a user or password");
        row("unknown key", {{"url", "mqtt://b"}, {"pasword-file", "/p"}}, "error: 'pasword-file' is not known");
        row("station of two levels", {{"url", "mqtt://b"}, {"station", "a/b"}}, "error: the station 'a/b'");
        row("wildcard in the prefix", {{"url", "mqtt://b"}, {"prefix", "qelvo/#"}}, "error: the prefix 'qelvo/#'");
        row("wildcard in the station", {{"url", "mqtt://b"}, {"station", "lane+"}}, "error: the station 'lane+'");
        // A '$' is refused only as the first character of the whole topic, which the prefix
        // begins. The station comes after the prefix, so the row with station "$5" and prefix
        // "works/$east" further down is accepted.
        row("the broker's own topics", {{"url", "mqtt://b"}, {"prefix", "$SYS/qelvo"}}, "error: the prefix '$SYS/qelvo'");
        // The NUL is added as a QChar because a C string literal would end there, and the value
        // would reach the check as plain "qel". The expected text names only the prefix, not its
        // value, for the same reason.
        row("NUL in the prefix", {{"url", "mqtt://b"}, {"prefix", QStringLiteral("qel") + QChar(0) + "vo"}},
            "error: the prefix");
        row("NUL in the station", {{"url", "mqtt://b"}, {"station", QStringLiteral("a") + QChar(0)}},
            "error: the station");
        row("'$' after the first level", {{"url", "mqtt://b"}, {"station", "$5"}, {"prefix", "works/$east"}},
            "mqtt://b:1883 $5 works/$east");
        row("empty level in the prefix", {{"url", "mqtt://b"}, {"prefix", "a//b"}}, "error: the prefix 'a//b'");
        row("certificate without key", {{"url", "mqtts://b"}, {"certificate-file", "/c.pem"}},
            "error: go together");
        row("CA file without TLS", {{"url", "mqtt://b"}, {"ca-file", "/ca.pem"}}, "error: need an mqtts:// url");
        row("password file without user", {{"url", "mqtt://b"}, {"password-file", "/p"}}, "error: needs a user");
        // An empty expectation is a third outcome beside settings and error: no settings and no
        // message either. A station alone does not ask for a broker, so a configuration without a
        // url is not a mistake.
        row("no url: no broker", {{"station", "x"}}, "");
    }
    void section()
    {
        QFETCH(Values, values);
        QFETCH(QString, expected);
        QString error;
        // The second argument is the station used when the section names none, which is why rows
        // without a station expect "bench".
        const std::optional<BrokerSettings> settings = BrokerSettings::fromValues(values, QStringLiteral("bench"), error);
        if (expected.startsWith(QLatin1String("error: "))) {
            QVERIFY(!settings);
            // The first 7 characters are the marker "error: "; what follows has to appear
            // somewhere in the message, so the rest of its wording may change without touching the
            // table.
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
        // The mode holds the file type bits as well as the permissions, as stat() gives them, so a
        // FIFO or a folder can be tested without making one. The match on 0600 is exact: even
        // 0400, which is stricter, is refused.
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
        // The owner is either 1000, the same as the user in the last argument, or 0. A file owned
        // by root is therefore refused too, unlike in the module checks further down, where root's
        // files are accepted.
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
        // The password is the first line without its CR LF. The blank inside "pa ss" has to
        // survive, and the second line must not be added to it.
        file.write("pa ss\r\nnot this line\n");
        file.close();
        QFile settings(conf);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(QStringLiteral("[broker]\nuser=alice\npassword-file=%1\n").arg(secret).toUtf8());
        settings.close();
        QString error;
        // A new file gets its mode from the umask, often 0644, which load() would refuse. The mode
        // is set here so that the first load succeeds whatever the umask is.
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
        // The password file still has mode 0644 and error still holds the message of the call
        // before. An empty error here means that a missing url settles the matter ahead of the
        // password file's mode, and that load() clears what an earlier call left in error.
        QVERIFY(!loaded);
        QVERIFY(error.isEmpty());
    }

    void rows()
    {
        // The first row holds each character that needs quoting: a comma, quotes and a line break.
        // The break inside the quotes must not end the row. The second row checks that empty
        // fields and outer blanks are kept, and the tail without a line end must not come back as
        // a row.
        const QByteArray data = CsvFile::formatRow({"t1", "a, b", "say \"hi\"", "two\nlines"})
            + CsvFile::formatRow({"t2", "", " padded "}) + "t3,not yet ended";
        const QList<JournalRow> rows = JournalRows::parse(data, 100);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].fields, QStringList({"t1", "a, b", "say \"hi\"", "two\nlines"}));
        QCOMPARE(rows[1].fields, QStringList({"t2", "", " padded "}));
        // Positions count from the base given to parse(), here 100, not from the start of the
        // data. The end is exclusive: one row's end is the next one's begin, and the last end is
        // where the unfinished "t3," starts. A reader can go on from that position without losing
        // or repeating a byte.
        QCOMPARE(rows[0].begin, 100);
        QCOMPARE(rows[1].begin, rows[0].end);
        QCOMPARE(rows[1].end, 100 + data.indexOf("t3,"));
        QCOMPARE(rows[0].line, CsvFile::formatRow({"t1", "a, b", "say \"hi\"", "two\nlines"}));
    }

    // The journal's body as the broker link reads it: a row torn and glued
    // to the next, bytes of another program, rows of either width, a row
    // longer than any read, and a last row not yet ended.
    void journalBody_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("rows");    // the first field of each row read
        QTest::addColumn<QByteArray>("skipped"); // the bytes passed over, joined
        const QByteArray a = CsvFile::formatRow({"2027-01-04T22:32:17.000+00:00", "COM2", "a"});
        const QByteArray b = CsvFile::formatRow({"2027-01-04T22:32:18.000+00:00", "COM2", "b"});
        const QByteArray c = CsvFile::formatRow({"2027-01-04T22:32:19.000+00:00", "COM2", "c"});
        const QByteArray wide = CsvFile::formatRow({"2027-01-04T22:32:20.000+00:00", "COM2", "w", "x"});
        // The quote is opened and never closed, and there is no line end. Whatever is written next
        // therefore falls inside the quoted field until the parser gives up on it.
        const QByteArray torn = "2027-01-04T22:32:16.000+00:00,COM2,\"10";
        const QStringList abc{"2027-01-04T22:32:17.000+00:00", "2027-01-04T22:32:18.000+00:00",
                              "2027-01-04T22:32:19.000+00:00"};
        QTest::newRow("whole") << a + b + c << abc << QByteArray();
        // The row b is lost along with the torn one, because it starts in the middle of a line.
        // Reading picks up at c, the next row that starts a line, and the bytes of torn and b are
        // reported as skipped.
        QTest::newRow("torn and glued, in a quote") << a + torn + b + c << QStringList{abc[0], abc[2]} << torn + b;
        QTest::newRow("a line of another program") << a + "garbage, of some kind\n" + b + c << abc
                                                  << QByteArray("garbage, of some kind\n");
        QTest::newRow("both widths") << a + wide << QStringList{abc[0], "2027-01-04T22:32:20.000+00:00"} << QByteArray();
        // Begun by an early version, appended to by a later one, then by today's.
        const QByteArray wider = CsvFile::formatRow({"2027-01-04T22:32:22.000+00:00", "COM2", "w", "x", "y"});
        QTest::newRow("every width from the header's on")
            << a + wide + wider << QStringList{abc[0], "2027-01-04T22:32:20.000+00:00", "2027-01-04T22:32:22.000+00:00"}
            << QByteArray();
        // Two fields are fewer than the three columns of the header, so the line is passed over
        // although it begins with a valid time. The row after it is read as usual.
        QTest::newRow("a row of another width") << a + "2027-01-04T22:32:21.000+00:00,x\n" + b
                                                << QStringList{abc[0], abc[1]} << QByteArray("2027-01-04T22:32:21.000+00:00,x\n");
        // Without its last byte the row is not complete yet. It counts neither as a row nor as
        // skipped, and so does the torn row in the next case: bytes are only reported as skipped
        // when a good row follows them.
        QTest::newRow("last row not ended") << a + b.chopped(1) << QStringList{abc[0]} << QByteArray();
        QTest::newRow("torn last row, nothing after") << a + torn << QStringList{abc[0]} << QByteArray();
        const QByteArray longRow = CsvFile::formatRow({"2027-01-04T22:32:17.000+00:00", "COM2", QByteArray(70000, 'v')});
        QTest::newRow("70 000 characters") << longRow + b << QStringList{abc[0], abc[1]} << QByteArray();
    }
    void journalBody()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, rows);
        QFETCH(QByteArray, skipped);
        // A header of three columns, a tool that writes five.
        const JournalPiece piece = JournalRows::body(data, 1000, JournalRows::widthsFrom(3, 5));
        QStringList firsts;
        for (const JournalRow &row : piece.rows) {
            firsts << row.fields.constFirst();
            // Taking the base off turns a file position back into an index into data. The bytes
            // between begin and end must be exactly the row's line, line end included.
            QCOMPARE(data.mid(row.begin - 1000, row.end - row.begin), row.line);
        }
        QCOMPARE(firsts, rows);
        QByteArray passed;
        // The skipped ranges are begin and end pairs in file positions like those of the rows.
        // Joining them shows that no byte is left out or reported twice, however the ranges are
        // divided.
        for (const auto &[begin, end] : piece.skipped)
            passed += data.mid(begin - 1000, end - begin);
        QCOMPARE(passed, skipped);
    }

    // A torn last row is cut off before the next row goes in, and said once
    // with the bytes cut; a whole journal is left as it is.
    void tornRowCutBeforeTheNext()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("calibrations.csv"));
        const QByteArray header = CsvFile::formatRow(CalibrationJournal::header());
        const QByteArray whole = CsvFile::formatRow({"2027-01-04T22:32:17.000+00:00", "COM2", "/dev/x", "oxygen", "high",
                                                     "20.9", "209", "02 A2", "", "", "20.90 %"});
        const QByteArray torn = "2027-01-04T22:32:18.000+00:00,COM2,/dev/x,oxygen,low,\"10";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(header + whole + torn);
        file.close();
        // The expectation must be set before the journal is opened. It covers one message with
        // exactly this text, and the test fails if that message never comes, so both the path and
        // the bytes cut off are checked.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("%1 ended in a row that was never finished; cut off: %2")
                                            .arg(path, QString::fromLatin1(torn))));
        // The first round meets the torn journal; the second meets one that ends in a whole row
        // and must leave it as it is. Each journal object is destroyed at the end of its round,
        // before the next one opens the same path.
        for (int i = 0; i < 2; ++i) {
            CalibrationJournal journal(path);
            SentCalibration point;
            point.portName = QStringLiteral("COM2");
            point.procedure = QStringLiteral("oxygen");
            journal.frameNotSent(point);
            journal.flushBeforeFrame();
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        QVERIFY(after.startsWith(header + whole + "2027-"));
        QVERIFY(!after.contains(torn));
        const QList<JournalRow> rows = JournalRows::parse(after, 0);
        // The header, the whole row and one new row from each round. With the torn bytes still in
        // place the first new row would be glued to them, and the count and the widths below would
        // no longer fit.
        QCOMPARE(rows.size(), 4);
        for (const JournalRow &row : rows)
            QCOMPARE(row.fields.size(), CalibrationJournal::header().size());
    }

    // The files a user can point anywhere: only a regular file (or a link
    // to one) is opened, and nothing else holds the thread.
    void regularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error"); // after "PATH: "; empty: opened
        // Only a path with nothing at it counts as missing. A dangling link is an error but not
        // missing, so a caller can tell a file that was never made from a link that leads nowhere.
        QTest::addColumn<bool>("missing");
        QTest::newRow("regular") << "regular" << QString() << false;
        QTest::newRow("link to a regular file") << "link" << QString() << false;
        // A plain blocking open of a FIFO for reading waits until somebody opens it for writing.
        // If the file type were not looked at, this row would hang instead of failing. /dev/zero
        // is the other trap, since reading it never comes to an end.
        QTest::newRow("FIFO") << "fifo" << "is not a regular file" << false;
        QTest::newRow("folder") << "folder" << "is not a regular file" << false;
        QTest::newRow("/dev/zero") << "zero" << "is not a regular file" << false;
        QTest::newRow("dangling link") << "dangling" << "is a link to nothing" << false;
        QTest::newRow("nothing") << "none" << "No such file or directory" << true;
    }
    void regularFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QFETCH(bool, missing);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("file"));
        // A failed QVERIFY inside makeFile only returns from makeFile. The failure is recorded,
        // but the lines below still run.
        makeFile(kind, path, folder.filePath(QStringLiteral("target")));
        QString reason;
        bool isMissing = false;
        const std::optional<QByteArray> bytes = RegularFile::read(path, 100, reason, &isMissing);
        QCOMPARE(bytes.has_value(), error.isEmpty());
        if (bytes)
            QCOMPARE(*bytes, QByteArray("content\n"));
        else
            QCOMPARE(reason, path + QStringLiteral(": ") + error);
        QCOMPARE(isMissing, missing);
    }

    void moduleTrust_data()
    {
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<uint>("fileOwner");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("groupHasOthers");
        QTest::addColumn<QString>("problem");
        // The type has to be uint, like the suffixes on 0u and 1001u below, because Qt Test checks
        // that each value has the type its column was declared with.
        const uint me = 1000;
        QTest::newRow("own, 0755 in 0755") << 0755 << me << 0755 << true << QString();
        QTest::newRow("installed: root's") << 0644 << 0u << 0755 << true << QString();
        // Group write permission is accepted for file and folder when the group has no other
        // members, which is what a umask of 002 gives a user with a private group. The rows with a
        // shared group have the same kind of modes and are refused.
        QTest::newRow("umask 002, private group") << 0775 << me << 0775 << false << QString();
        // Both the file and its folder are writable by anyone here, and the message about the file
        // is the one given. The next row has a sound file, so the folder is named.
        QTest::newRow("666 in 777") << 0666 << me << 0777 << false << "is writable by anyone";
        QTest::newRow("0644 in 0777") << 0644 << me << 0777 << false << "lies in a folder writable by anyone";
        QTest::newRow("group-writable, shared group") << 0664 << me << 0755 << true
                                                      << "is writable by a group with other members";
        QTest::newRow("folder of a shared group") << 0644 << me << 0775 << true
                                                  << "lies in a folder writable by a group with other members";
        QTest::newRow("another user's") << 0644 << 1001u << 0755 << false << "is owned by another user";
    }
    void moduleTrust()
    {
        QFETCH(int, fileMode);
        QFETCH(uint, fileOwner);
        QFETCH(int, folderMode);
        QFETCH(bool, groupHasOthers);
        QFETCH(QString, problem);
        const ModuleTrust::Entry file{mode_t(S_IFREG | fileMode), fileOwner, 100};
        const ModuleTrust::Entry folder{mode_t(S_IFDIR | folderMode), 1000, 100};
        // The question of who else is in the group is passed in as a function. The answer comes
        // from the table, so the result does not depend on the groups of the machine running the
        // test.
        QCOMPARE(ModuleTrust::problem(file, folder, 1000, [&](gid_t, uid_t) { return groupHasOthers; }), problem);
    }

    // A broker that stalls: at most a few readings handed over and not yet
    // written, the newest held behind them.
    void readingsWhileTheBrokerStalls()
    {
        // At most two readings are held and at most two may be handed over without being written.
        // The steps below run into both limits.
        ReadingQueue queue(2, 2);
        int mid = 0;
        // Takes readings until the queue gives none, and reports each one under a new message
        // number. That handed() call is what makes a reading count as in flight, and written()
        // later finds it by the same number. The numbers run on across calls: r4 is 1, r5 is 2, r7
        // is 3 and r8 is 4.
        const auto hand = [&] {
            QStringList handed;
            while (const std::optional<ReadingQueue::Reading> reading = queue.take()) {
                handed << QString::fromLatin1(reading->payload);
                queue.handed(++mid);
            }
            return handed;
        };
        for (const char *payload : {"r1", "r2", "r3", "r4", "r5"})
            queue.add({"t", payload});
        QCOMPARE(hand(), QStringList({"r4", "r5"})); // the oldest gave way
        queue.add({"t", "r6"});
        queue.add({"t", "r7"});
        queue.add({"t", "r8"});
        // Numbers 1 and 2 are still in flight, so nothing may be taken. Of the three readings just
        // added, r6 gave way and r7 and r8 are held.
        QCOMPARE(hand(), QStringList()); // two not yet written
        QCOMPARE(queue.heldCount(), 2);
        QVERIFY(queue.written(1));
        QVERIFY(!queue.written(42)); // a row's, not a reading's
        // Writing number 1 freed one place, so exactly one reading goes out. In flight are now 2
        // and 3, and r8 has to wait until at least one of them is written.
        QCOMPARE(hand(), QStringList({"r7"}));
        QVERIFY(queue.written(2));
        QVERIFY(queue.written(3));
        QCOMPARE(hand(), QStringList({"r8"}));
        // The reading r8 is still in flight as number 4 at this point. clear() drops that as well,
        // so a new start is not held back by messages whose written() will not come.
        queue.clear();
        QCOMPARE(queue.inFlightCount(), 0);
    }

    // A cursor that cannot be written on a full disk leaves the one before
    // it in place and says why.
    void cursorOnAFullDisk()
    {
        QTemporaryDir folder;
        const QString mountPoint = folder.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(mountPoint));
        if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("a tmpfs cannot be mounted here (needs root): the full disk is not tried");
        // Locals are destroyed in reverse order, and this relies on it. The filler file below is
        // closed first, since an open file would keep the mount busy; then the mount goes, and
        // only then does the temporary folder remove its contents.
        const auto unmount = qScopeGuard([&] { ::umount(QFile::encodeName(mountPoint).constData()); });
        const QString path = mountPoint + QStringLiteral("/calibrations.csv");
        const QByteArray header = CsvFile::formatRow(CalibrationJournal::header());
        const QByteArray first = CsvFile::formatRow({"2026-12-25T10:00:00.000+00:00", "COM2", "a"});
        const QByteArray second = CsvFile::formatRow({"2026-12-25T10:00:01.000+00:00", "COM2", "b"});
        QFile journal(path);
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write(header + first + second);
        journal.close();
        const JournalCursor cursor(path);
        QString error;
        // The cursor is stored as the position just after a row, together with that row's bytes.
        // It is the good state that the failed attempts below must not damage.
        QVERIFY2(cursor.store(header.size() + first.size(), first, error), qPrintable(error));
        // The disk fills up, to its last page and then to its last byte.
        QFile filler(mountPoint + QStringLiteral("/filler"));
        // Unbuffered, so that each write reaches the file system and its result can be trusted to
        // show that the space is gone. A buffered write would succeed in memory and fail later.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        // Blocks of 4096 bytes fill the disk until one no longer fits whole; single bytes then use
        // up what is left. The two states can make a store fail at different steps, and in both
        // the old position must still load.
        for (const qsizetype piece : {4096, 1}) {
            while (filler.write(QByteArray(piece, 'f')) == piece) {
            }
            QVERIFY(!cursor.store(header.size() + first.size() + second.size(), second, error));
            QVERIFY2(error.contains(QLatin1String("No space left on device")), qPrintable(error));
            QCOMPARE(cursor.load(error), header.size() + first.size());
        }
    }

    void cursorAgainstTheJournal()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("calibrations.csv"));
        // The file is closed when the lambda returns, which puts the bytes on disk before the
        // cursor looks at them.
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
        // With no cursor file the answer is 0 and error stays empty: a first run is not a failure.
        QCOMPARE(cursor.load(error), 0); // none yet
        QVERIFY(error.isEmpty());
        QVERIFY2(cursor.store(header.size() + first.size(), first, error), qPrintable(error));
        QCOMPARE(cursor.load(error), header.size() + first.size());
        // Another journal of the same length in its place: every row again.
        QByteArray other = first;
        // The replacement is as long as the original, so the stored position still falls on a row
        // boundary. Only comparing the bytes of the row before that position can show that the
        // journal is a different one.
        other.replace("COM2", "COM3");
        writeJournal(header + other + second);
        QCOMPARE(cursor.load(error), 0);
        // A journal cut short.
        writeJournal(header);
        // The stored position now lies past the end of the file. It must not be used as it is, and
        // reading starts again from 0.
        QCOMPARE(cursor.load(error), 0);
        // A cursor that is not one.
        writeJournal(header + first + second);
        QFile garbage(cursor.path());
        QVERIFY(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
        garbage.write("{\"end\":\"x\"");
        garbage.close();
        QCOMPARE(cursor.load(error), 0);
    }

    // A port named by its path is one topic level, and no two names share
    // one: the escape character is escaped too.
    void topicLevel_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("topic");
        QTest::newRow("a port name") << "COM2" << "qelvo/bench/COM2/status";
        QTest::newRow("a device path") << "/dev/ttyUSB0" << "qelvo/bench/%2Fdev%2FttyUSB0/status";
        QTest::newRow("wildcards and $") << "/tmp/a+b#c$d" << "qelvo/bench/%2Ftmp%2Fa%2Bb%23c%24d/status";
        // The '%' becomes %25, so "%2F" comes out as %252F. Were it left alone, the ports
        // "/tmp/%2F" and "/tmp//" would both end up as %2Ftmp%2F%2F and share a topic.
        QTest::newRow("the escape itself") << "/tmp/%2F" << "qelvo/bench/%2Ftmp%2F%252F/status";
        // The length of 3 is given because the text would otherwise end at the NUL.
        QTest::newRow("NUL") << QString::fromUtf16(u"a\0b", 3) << "qelvo/bench/a%00b/status";
        QTest::newRow("kept as it is") << "/dev/serial/by-id/usb-Ab_Cd-if00 端口" << "qelvo/bench/%2Fdev%2Fserial%2Fby-id%2Fusb-Ab_Cd-if00 端口/status";
    }

    void topicLevel()
    {
        QFETCH(QString, port);
        QFETCH(QString, topic);
        QCOMPARE(BrokerTopics::topic(QStringLiteral("qelvo"), QStringLiteral("bench"), port, BrokerTopics::STATUS), topic);
    }

    void payloads()
    {
        // A reading is a whole number and its count of decimals. 2090 with two decimals goes out
        // as 20.9 and -52 with one as -5.2, so the JSON carries plain numbers that need no
        // scaling.
        Measurement measurement;
        measurement.oxygen = {2090, OXYGEN_DECIMALS};
        measurement.pressure = {1013, PRESSURE_DECIMALS};
        measurement.temperature = {-52, TEMPERATURE_DECIMALS};
        measurement.flowActual = {508, FLOW_DECIMALS};
        measurement.flowStd = {498, FLOW_DECIMALS};
        // The zone is one hour ahead of UTC and the time is a quarter past midnight. In UTC this
        // is 23:15 on the day before, so a payload that kept the local date or dropped the offset
        // would be caught.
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
        // This row has ten fields, fewer than the journal has columns today. The payload must
        // still hold a key for each column, plus the id, which the size check further down
        // confirms.
        const QStringList a{"2026-12-25T10:00:00.000+00:00", "COM2", "/dev/x", "flow", "high", "", "", "", "ended", "stopped"};
        QStringList b = a;
        // The rows a and b differ in this field alone. An id made from the time and the port would
        // be the same for both.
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

        // Rows an earlier version wrote go out under today's keys: with the
        // key it wrote then, and from before the journal had the column.
        const QStringList waiting{a[0], "COM2", "/dev/x", "压力标定", "high", "", "", "", "等待低点标定", "waiting_second"};
        // Builds the payload from a row and the columns its journal had, and returns only the
        // outcome key. The columns are a parameter so that a journal without the key column can be
        // tried.
        const auto keyOf = [](const QStringList &columns, const QStringList &fields) {
            return QJsonDocument::fromJson(BrokerTopics::calibrationPayload(columns, fields, CsvFile::formatRow(fields)))
                .object()
                .value("outcome_key")
                .toString();
        };
        QCOMPARE(keyOf(header, waiting), QStringLiteral("waiting_low"));
        // Nine columns leave out the key, so it has to be found from the outcome text in the last
        // field. The result is the same as for the row that carries the old key "waiting_second".
        QCOMPARE(keyOf(header.mid(0, 9), waiting.mid(0, 9)), QStringLiteral("waiting_low"));
        // The ninth field, the outcome, is empty here. There is nothing to find a key from, so the
        // key is empty too.
        QCOMPARE(keyOf(header.mid(0, 9), waiting.mid(0, 8) << QString()), QString());
    }

private:
    // Puts a thing of the given kind at path. For "link" the content goes to target, and path
    // points to it; for "dangling" the same link is made but target is never written. For "none"
    // no branch applies and path stays empty.
    static void makeFile(const QString &kind, const QString &path, const QString &target)
    {
        QFile content(kind == QLatin1String("link") ? target : path);
        if (kind == QLatin1String("regular") || kind == QLatin1String("link")) {
            QVERIFY(content.open(QIODevice::WriteOnly));
            content.write("content\n");
            content.close();
        }
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(target, path));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        else if (kind == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else if (kind == QLatin1String("dangling"))
            QVERIFY(QFile::link(target, path));
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The moc file below is included
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestBrokerLogic)
#include "tst_brokerlogic.moc"
