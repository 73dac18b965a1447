// SPDX-License-Identifier: GPL-3.0-or-later

// The broker link end to end: a real mosquitto started here on a free port
// with a configuration of its own, mosquitto_sub as the subscriber, and
// qelvo-cli against the real qelvo-sim as the publisher.

#include "broker/BrokerLink.h"
#include "broker/BrokerTopics.h"
#include "broker/JournalRows.h"
#include "session/CalibrationJournal.h"
#include "session/CsvFile.h"
#include "session/ModuleTrust.h"
#include "protocol/MeasurementDecoding.h"
#include "support/JsonSchema.h"
#include "support/PrivateFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSysInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <list>
#include <memory>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The programs under test are taken from the folder that QELVO_BINARY_DIR names, never from PATH,
// so an installed qelvo cannot be tested by accident. With the variable unset the result is "/"
// plus the name, and the program will normally fail to start.
QString binary(const QString &name)
{
    return qEnvironmentVariable("QELVO_BINARY_DIR") + QLatin1Char('/') + name;
}

// Looks in /usr/sbin and then /usr/bin, whatever PATH says, because a user's PATH often lacks the
// folder the daemon is installed in. The result is empty when neither has the program, and
// initTestCase turns that into one clear failure before a test runs.
QString program(const QString &name)
{
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
}

// Binding to port 0 lets the kernel pick an unused port. The listening socket closes as the
// function returns, so the number can be given to a broker, or used as in refusedAtOnce, where the
// test wants an address at which nothing listens.
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// The condition is tested before the clock, so one that already holds returns true at once.
// Between tries QTest::qWait runs the event loop, which is what lets QProcess output, the sockets
// of a ScriptedBroker and an in-process BrokerLink make progress. A bare sleep here would stall
// all of them.
bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Replaces what the file held and creates its folder first, since the programs that would normally
// create it have not run yet. A QVERIFY that fails here returns from this helper only: the test is
// marked as failed, but its caller goes on to the next statement.
void writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    // Without permissions the file keeps the mode the umask gives it. Tests of the password file
    // pass them, because there the exact mode decides whether the file is accepted.
    if (permissions)
        QVERIFY(file.setPermissions(permissions));
}

// Runs one of the system's helper tools to its end and gives its exit code, or -1 if it did not
// start or took longer than 30 seconds. Callers compare with 0 where the tool's work is needed
// later, while waitReady ignores the code and simply tries again.
int run(const QString &name, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program(name), arguments);
    if (!process.waitForFinished(30000))
        return -1;
    process.readAllStandardOutput();
    return process.exitCode();
}

// A mosquitto of the test's own: a listener on 127.0.0.1 and the lines
// given, its store in its folder, saved on every change so that a broker
// killed keeps the subscriber's session.
class Broker
{
public:
    // Port 0 means a free port is chosen. A port given by the caller lets a broker appear at an
    // address that a client has tried before, which restFromAStoppedRun depends on. The
    // constructor writes the configuration, starts the broker and returns once it accepts
    // connections or five seconds have passed.
    Broker(const QString &folder, const QStringList &listenerLines = {}, const QStringList &lines = {},
           quint16 port = 0)
        : m_folder(folder), m_port(port ? port : freePort())
    {
        QDir().mkpath(m_folder);
        // The user line names the account the test runs under: started as root, mosquitto would
        // otherwise switch to an account of its own that may not write to this folder. With
        // autosave_on_changes set, autosave_interval counts changes instead of seconds, so 1 means
        // a save after each change.
        QStringList config{QStringLiteral("user %1").arg(QString::fromLocal8Bit(getpwuid(getuid())->pw_name)),
                           QStringLiteral("persistence true"),
                           QStringLiteral("persistence_location %1/").arg(m_folder),
                           QStringLiteral("autosave_interval 1"),
                           QStringLiteral("autosave_on_changes true"),
                           QStringLiteral("log_type error"),
                           QStringLiteral("listener %1 127.0.0.1").arg(m_port)};
        // These lines must come straight after the listener line, because mosquitto applies
        // options such as certfile and keyfile to the listener named last.
        config << listenerLines;
        // A broker with a configured listener may turn anonymous clients away by default, so they
        // are let in here unless the test brings its own allow_anonymous line, as credentials
        // does. The check avoids setting the option twice with different values.
        if (!lines.join(QLatin1Char('\n')).contains(QLatin1String("allow_anonymous")))
            config << QStringLiteral("allow_anonymous true");
        config << lines;
        writeFile(m_folder + QStringLiteral("/mosquitto.conf"), config.join(QLatin1Char('\n')).toUtf8() + '\n');
        start();
    }
    ~Broker() { kill(); }

    // Also serves to restart a broker after kill(). The configuration file, the port and the
    // persistence folder stay the same, so clients keep their url and the broker finds the
    // sessions it had saved.
    void start()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(program(QStringLiteral("mosquitto")), {QStringLiteral("-c"), m_folder + QStringLiteral("/mosquitto.conf")});
        m_process.waitForStarted(5000);
        // A process that has started is not yet listening, so this connects until the port
        // accepts. The outcome is not returned: if the broker never listens, the first thing to
        // fail is the subscriber's waitReady.
        waitUntil(
            [this] {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, m_port);
                return socket.waitForConnected(100);
            },
            5000);
    }
    // The broker is ended by SIGKILL, so it writes nothing on its way out, and only what autosave
    // stored survives a restart. Doing nothing when no process runs lets the destructor follow a
    // kill() that the test made itself.
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    quint16 port() const { return m_port; }
    QString url(const QString &host = QStringLiteral("127.0.0.1"), const QString &scheme = QStringLiteral("mqtt")) const
    {
        return QStringLiteral("%1://%2:%3").arg(scheme, host).arg(m_port);
    }

private:
    QString m_folder;
    quint16 m_port;
    QProcess m_process;
};

struct Message
{
    QString topic;
    QByteArray payload;
    // A payload that is not a JSON object, such as the bare true of an online topic, gives an
    // empty object. Its values are then undefined and a comparison fails with a message instead of
    // crashing.
    QJsonObject json() const { return QJsonDocument::fromJson(payload).object(); }
};

// mosquitto_sub on everything, QoS 1; with an id, a session the broker
// keeps while it is away.
class Subscriber
{
public:
    // The extra arguments go to mosquitto_sub as they are, for instance a user name or a CA file.
    // The constructor returns when the process has started, which is earlier than the moment the
    // broker has its subscription, so a test calls waitReady before it publishes anything that
    // must not be missed.
    explicit Subscriber(const Broker &broker, const QStringList &extra = {}, const QString &id = QString())
        : m_port(broker.port())
    {
        // With -v each line of output is the topic, a space and the payload, and messages()
        // depends on that form.
        QStringList arguments{QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-t"), QStringLiteral("#"),
                              QStringLiteral("-v"), QStringLiteral("-q"), QStringLiteral("1")};
        // The option -c asks for a session that outlives the connection, and the broker can only
        // recognise such a session by a fixed client id, so the two go together.
        if (!id.isEmpty())
            arguments << QStringLiteral("-c") << QStringLiteral("-i") << id;
        if (!extra.contains(QStringLiteral("-h")))
            arguments << QStringLiteral("-h") << QStringLiteral("127.0.0.1");
        // Kept for waitReady, whose publisher needs the same host, credentials and CA as the
        // subscriber to be let in by the same broker.
        m_extra = extra;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program(QStringLiteral("mosquitto_sub")), arguments + extra);
        m_process.waitForStarted(5000);
    }
    ~Subscriber()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

    // Subscribed once a message of the test's own comes back.
    bool waitReady()
    {
        // The probe is published without the retain flag, so it only comes back if the
        // subscription was in place when it was sent. That makes its arrival proof that later
        // messages will be seen too. Its topic has no slash, and conformToTheSchema passes over
        // it.
        QStringList arguments{QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-t"),
                              QStringLiteral("probe"), QStringLiteral("-m"), QStringLiteral("ready"),
                              QStringLiteral("-q"), QStringLiteral("1")};
        if (!m_extra.contains(QStringLiteral("-h")))
            arguments << QStringLiteral("-h") << QStringLiteral("127.0.0.1");
        // Each attempt publishes once and waits up to 200 ms, so 25 attempts give about five
        // seconds besides the time the publisher takes. More than one probe may arrive, which does
        // no harm since no test counts them.
        for (int attempt = 0; attempt < 25; ++attempt) {
            run(QStringLiteral("mosquitto_pub"), arguments + m_extra);
            if (waitUntil([this] { return !on(QStringLiteral("probe")).isEmpty(); }, 200))
                return true;
        }
        return false;
    }

    // Moves whatever mosquitto_sub has printed into the list and returns all messages since the
    // start, in order of arrival. Calling it often loses nothing. New output reaches the process
    // object while the event loop runs, so a test waits with waitUntil instead of calling this in
    // a tight loop.
    QList<Message> messages()
    {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end;
        // Only whole lines are taken. A line that has arrived in part stays in m_buffer until its
        // newline comes, so a long payload is never split into two messages.
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            // The split is at the first space, so "lab/x/online true" becomes the topic
            // lab/x/online and the payload true, while further spaces stay in the payload. The
            // topics must therefore hold no space, and each payload must fit on one line.
            const qsizetype space = line.indexOf(' ');
            m_messages.append({QString::fromUtf8(line.left(space)), space < 0 ? QByteArray() : line.mid(space + 1)});
        }
        return m_messages;
    }
    // The messages of the topics that end in leaf.
    QList<Message> on(const QString &leaf)
    {
        // The slash in the comparison makes the leaf match as a whole level: online finds
        // qelvo/bench/COM2/online but not a topic whose last level merely ends in those letters. A
        // topic without any slash, like the probe, is matched by the first half of the condition.
        QList<Message> found;
        for (const Message &message : messages()) {
            if (message.topic == leaf || message.topic.endsWith(QLatin1Char('/') + leaf))
                found << message;
        }
        return found;
    }
    // Unlike on(), this asks for the full topic, so a message published under the wrong prefix,
    // station or port is not found and the test fails.
    QList<QByteArray> payloads(const QString &topic)
    {
        QList<QByteArray> found;
        for (const Message &message : messages()) {
            if (message.topic == topic)
                found << message.payload;
        }
        return found;
    }
    // The calibration rows by id, each first delivery only.
    QList<QJsonObject> rows()
    {
        // At QoS 1 a broker or client may deliver a message again after a lost connection. The id
        // tells such a repeat from a new row, and the order of first arrival is kept. A test that
        // must rule out repeats counts on("calibrations") instead.
        QList<QJsonObject> unique;
        QSet<QString> seen;
        for (const Message &message : on(QStringLiteral("calibrations"))) {
            const QJsonObject row = message.json();
            if (!seen.contains(row.value("id").toString())) {
                seen.insert(row.value("id").toString());
                unique << row;
            }
        }
        return unique;
    }

private:
    quint16 m_port;
    QStringList m_extra;
    QProcess m_process;
    QByteArray m_buffer;
    QList<Message> m_messages;
};

// The simulator, by default in a runtime folder of its own: the front ends
// then take it for a real instrument, as they would one on a pty of their
// own. Given the front ends' environment, they know it for what it is.
class Simulator
{
public:
    // The link is always called com, so two simulators at the same time need two folders. The
    // test's arguments follow the fixed ones. The environment decides how the front ends see the
    // simulator: with Cli::environment() they recognise it as one, with the default they treat it
    // as an instrument.
    Simulator(const QString &folder, const QStringList &arguments = {},
              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
        : m_link(folder + QStringLiteral("/com"))
    {
        m_process.setProgram(binary(QStringLiteral("qelvo-sim")));
        m_process.setProcessEnvironment(environment);
        m_process.setArguments(QStringList{QStringLiteral("--link"), m_link, QStringLiteral("--preheat"),
                                           QStringLiteral("0")}
                               + arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        // The appearance of the link is the sign that the simulator can be opened. Without this
        // wait a tool started next could find no device at its path.
        waitUntil([this] { return QFile::exists(m_link); }, 5000);
    }
    // SIGTERM comes first so that the simulator can end by itself, and SIGKILL follows if three
    // seconds were not enough. The last wait collects a killed process before its QProcess is
    // destroyed, and it returns at once if the process has already ended.
    ~Simulator()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    QString link() const { return m_link; }
    // The pseudo-terminal, the first line the simulator prints.
    QString device()
    {
        // Waits until a whole line is buffered, and gives up when five seconds pass without output
        // or the process ends, in which case the result is empty. The line is consumed by the
        // read, so a second call would not return the same device.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(5000)) {
        }
        return QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }

private:
    QString m_link;
    QProcess m_process;
};

struct Result
{
    // Stays -1 for a program that did not end normally, a value no exit code of a normal end can
    // have.
    int status = -1;
    QByteArray out;
    QByteArray err;
    // The lines of standard error that contain text.
    int linesWith(const QString &text) const
    {
        // Counts lines, not occurrences, and the search is case-sensitive. The tests pair two
        // counts: one line with the expected message and one line with the word "broker" together
        // prove that the expected message is all the tool said about the broker.
        int count = 0;
        for (const QByteArray &line : err.split('\n'))
            count += QString::fromUtf8(line).contains(text) ? 1 : 0;
        return count;
    }
};

// qelvo-cli with its settings and data in the test's folder.
class Cli
{
public:
    explicit Cli(const QString &folder) : m_folder(folder) {}

    // The two journals lie where the programs look for them when they run with the folders of
    // environment(). Runs against a recognised simulator write to the simulated one, so a test can
    // tell from the file alone how the instrument was taken.
    QString journalPath() const { return m_folder + QStringLiteral("/data/qelvo/calibrations.csv"); }
    QString simulatedJournalPath() const { return m_folder + QStringLiteral("/data/qelvo/simulated/calibrations.csv"); }
    // Writes the whole settings file anew, so a second call replaces the url and station of the
    // first, as refusedRowsStayOwed does to move to another broker. Only programs started
    // afterwards see it.
    void setBrokerSection(const QStringList &lines)
    {
        writeFile(m_folder + QStringLiteral("/config/qelvo/qelvo.conf"),
                  (QStringLiteral("[broker]\n") + lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
    // One more variable for the programs started after.
    void setEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }
    // Built afresh for each start: the variables of this process, then those of setEnvironment,
    // which win over them, and then the private folders. Everything started through this object
    // shares one set of settings and data, which is how one run finds the rows another left
    // behind.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(m_environment);
        return PrivateFolders(m_folder, env);
    }
    // Returns while the program is still running, so the test can act on it in the middle of a
    // run. The name picks the front end: qelvo-cli by default, qelvo for the window.
    void start(QProcess &process, const QStringList &arguments, const QString &name = QStringLiteral("qelvo-cli")) const
    {
        process.setProcessEnvironment(environment());
        process.start(binary(name), arguments);
        process.waitForStarted(5000);
    }
    // This wait does not run the test's event loop, so a ScriptedBroker in this process could not
    // answer meanwhile; finishedWhileServing is for that case. A program ended by a signal gives
    // -1, while one that catches SIGTERM and exits itself gives its own code, such as 128 + 15 =
    // 143 for the command line.
    static Result finished(QProcess &process)
    {
        Result result;
        if (!process.waitForFinished(60000))
            process.kill();
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }
    Result run(const QStringList &arguments) const
    {
        QProcess process;
        start(process, arguments);
        return finished(process);
    }
    // The journal's rows, header left out.
    QList<QStringList> journal(bool simulated = false) const
    {
        // A journal that is missing or cannot be opened gives an empty list. compareRows rejects
        // an empty journal, so such a case does not pass as "nothing to compare".
        QFile file(simulated ? simulatedJournalPath() : journalPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QStringList> rows;
        for (const JournalRow &row : JournalRows::parse(file.readAll(), 0).mid(1))
            rows << row.fields;
        return rows;
    }

private:
    QString m_folder;
    QProcessEnvironment m_environment;
};

// Two points, high and then low. Each point adds two rows to the journal, the frame that was sent
// and then its outcome, which is why the tests expect 4 rows from one run.
const QStringList OXYGEN{QStringLiteral("calibrate"), QStringLiteral("oxygen"), QStringLiteral("--high"),
                         QStringLiteral("20.9"), QStringLiteral("--low"), QStringLiteral("0")};

// Every journal row, once each and in order, under the row's own fields.
void compareRows(const QList<QJsonObject> &published, const QList<QStringList> &journal)
{
    // Without this check an empty journal and a silent broker would agree with each other and the
    // comparison would pass without having compared anything.
    QVERIFY(!journal.isEmpty());
    QCOMPARE(published.size(), journal.size());
    for (qsizetype i = 0; i < journal.size(); ++i) {
        // The numbers are columns of the journal. In a row like time, COM2, /dev/x, oxygen, high,
        // 20.9, 209, "02 A2" and so on, column 0 is the time, 4 the point, 7 the frame and 9 the
        // key of the outcome. A change to the journal's column order has to be followed here.
        QCOMPARE(published[i].value("time").toString(), journal[i][0]);
        QCOMPARE(published[i].value("point").toString(), journal[i][4]);
        QCOMPARE(published[i].value("frame").toString(), journal[i][7]);
        QCOMPARE(published[i].value("outcome_key").toString(), journal[i][9]);
    }
}
// Every message the subscriber got, but the test's own probe, against the
// schema of its topic's leaf.
void conformToTheSchema(const QList<Message> &messages)
{
    // Static, so the schema is read once and serves every later call in the run.
    static const JsonSchema schema(QStringLiteral(QELVO_BROKER_SCHEMA));
    QVERIFY2(!schema.isEmpty(), "the broker schema cannot be read");
    for (const Message &message : messages) {
        if (message.topic == QLatin1String("probe"))
            continue;
        // The last level of the topic picks the part of the schema to apply: for
        // lab/east/bench-1/X/readings it is readings. An empty answer means the payload conforms,
        // any other text is the reason it does not.
        const QString problem = schema.check(message.topic.section(QLatin1Char('/'), -1), message.payload);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("%1 %2: %3").arg(message.topic,
                                                                              QString::fromUtf8(message.payload), problem)));
    }
}

// Whether every payload of readings, status and calibration rows carries
// the simulated mark (or, for a real instrument, none does).
void markedAsSimulated(const QList<Message> &messages, bool simulated)
{
    // Counted so that a run in which none of the three kinds of message arrived fails at the end
    // instead of passing unseen.
    int payloads = 0;
    for (const Message &message : messages) {
        const QString leaf = message.topic.section(QLatin1Char('/'), -1);
        if (leaf != QLatin1String("readings") && leaf != QLatin1String("status") && leaf != QLatin1String("calibrations"))
            continue;
        ++payloads;
        const QJsonObject object = message.json();
        // For a simulator the mark must be there and be true. For a real instrument the key must
        // be absent altogether, so "simulated": false would fail as well.
        QVERIFY2(object.contains("simulated") == simulated && (!simulated || object.value("simulated") == true),
                 message.payload.constData());
    }
    QVERIFY(payloads > 0);
}

// A broker of its own, a subscriber to everything it carries, and the
// programs' settings and data, all in one temporary folder.
struct Stage
{
    // The order of the members matters twice. The subscriber needs the broker's port, so the
    // broker is built first, and destruction runs backwards, so the broker is gone before its
    // folder is removed. The tests also unpack the members by position, so adding or moving one
    // means changing each of those bindings.
    QTemporaryDir folder;
    Broker broker{folder.filePath(QStringLiteral("broker"))};
    Subscriber subscriber{broker};
    Cli cli{folder.path()};
};
// A broker played by the test where the real one cannot be made to do it:
// one that speaks only MQTT 3.1.1 (it refuses a CONNECT of MQTT 5 as such
// a broker does and hands any other on to a real broker), one that
// accepts every connection and then sends garbage, or one that accepts
// and then stalls: it reads nothing more until resumed, through socket
// buffers kept small. It notes when each connection came.
class ScriptedBroker
{
public:
    // Each kind takes effect once the client's CONNECT is in: Only311 answers or forwards it,
    // Garbage and Stall accept it whatever its protocol level is.
    enum class Kind { Only311, Garbage, Stall };
    // The target is the port of a real broker on this machine and is used by Only311 alone. The
    // object does its work in signal handlers, so it serves clients only while the test's event
    // loop runs.
    ScriptedBroker(Kind kind, quint16 target = 0) : m_kind(kind), m_target(target)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        // Taken on by the connections it accepts.
        const int small = 4096;
        ::setsockopt(static_cast<int>(m_server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        // Times are in milliseconds since the object was built. The tests look at the gaps between
        // connections, not at the moments themselves.
        m_clock.start();
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *client = m_server.nextPendingConnection()) {
                // Noted before any data is read, so an attempt that is refused or fails later is
                // counted as well.
                m_connections << m_clock.elapsed();
                // The socket itself is the context object, so the handler goes when the socket
                // does. The socket is also a child of m_server, which is how shrinkClientBuffer
                // and resume find the open connections.
                QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] { onData(client); });
                QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(m_server.serverPort()); }
    const QList<qint64> &connections() const { return m_connections; }
    // The client's end of its connection, in this process: its send buffer
    // made small too, as a slow link's would be.
    void shrinkClientBuffer() const
    {
        // The client library keeps its socket to itself, so it is found from outside: its local
        // port is the peer port of the connection accepted here. This works only for a BrokerLink
        // inside the test process, and only after it has connected, since before that there is no
        // accepted socket to compare with.
        for (const QTcpSocket *server : m_server.findChildren<QTcpSocket *>()) {
            for (int fd = 0; fd < 1024; ++fd) {
                sockaddr_in local{};
                socklen_t size = sizeof local;
                // getsockname fails for descriptors that are closed or not sockets, and those are
                // passed over. The address holds the port in network byte order, hence ntohs
                // before the comparison, and the accepted socket itself is left out.
                if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &size) == 0 && local.sin_family == AF_INET
                    && ntohs(local.sin_port) == server->peerPort() && fd != int(server->socketDescriptor())) {
                    const int small = 4096;
                    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
                }
            }
        }
    }
    // What a stalled broker read once resumed.
    const QByteArray &received() const { return m_received; }
    // Lifts the 1024-byte limit, so the socket reads freely again, and takes what was already
    // buffered. What arrives later is appended by onData, which now sees m_stalled as false. The
    // test must keep the event loop running for that part to come in.
    void resume()
    {
        m_stalled = false;
        for (QTcpSocket *client : m_server.findChildren<QTcpSocket *>()) {
            client->setReadBufferSize(0);
            m_received += client->readAll();
        }
    }

private:
    // One handler for the whole life of a connection. Properties on the socket say how far it is:
    // "head" collects the first bytes, "accepted" marks a stalled connection that has its answer,
    // and "peer" one that is joined to the real broker.
    void onData(QTcpSocket *client)
    {
        // The pipe has a readyRead handler of its own. Reading here as well would take bytes away
        // from it, and the real broker would miss part of the stream.
        if (client->property("peer").isValid())
            return; // piped
        // While stalled the data is left where it is. Once Qt's buffer of 1024 bytes is full it
        // stops reading, then the kernel's small buffers fill, and in the end the client's own
        // writes can no longer proceed.
        if (client->property("accepted").isValid()) {
            if (!m_stalled)
                m_received += client->readAll();
            return;
        }
        // TCP may deliver the CONNECT in pieces, so the bytes are gathered over several calls
        // until the protocol level is among them.
        QByteArray packet = client->property("head").toByteArray() + client->readAll();
        client->setProperty("head", packet);
        // CONNECT: the type, the remaining length (one byte here), "\0\4MQTT", the level.
        if (packet.size() < 9)
            return;
        if (m_kind == Kind::Stall) {
            // An MQTT 5 answer that accepts the connection. The length is given explicitly because
            // the bytes contain zeros, at which a plain C string would end.
            client->write(QByteArray("\x20\x03\x00\x00\x00", 5));
            client->setProperty("accepted", true);
            // Limits what Qt takes from the kernel. Without it the socket would go on buffering in
            // the background and the client would never notice that nobody reads.
            client->setReadBufferSize(1024);
            return;
        }
        if (m_kind == Kind::Garbage) {
            // The client is first told that it is connected and then gets bytes that are no MQTT
            // packet. That order is the point: a client that resets its retry delay on every
            // accepted connection would start over at the shortest delay each time.
            client->write(QByteArray("\x20\x03\x00\x00\x00", 5) + QByteArray("\xff\xff\xff\xff\xff", 5));
            return;
        }
        // The level follows 1 byte of type, 1 of length, 2 for the length of the name and 4 for
        // the name, so it is at index 8. It is 5 for MQTT 5 and 4 for MQTT 3.1.1.
        if (packet[8] == 5) {
            client->write(QByteArray("\x20\x02\x00\x01", 4)); // unacceptable protocol version
            client->disconnectFromHost();
            return;
        }
        // From here on the connection is a plain pipe to the real broker. The socket is a child of
        // the client's, so it is deleted along with it.
        auto *broker = new QTcpSocket(client);
        // Set before any more data can arrive, so that onData steps aside for the handlers
        // connected below.
        client->setProperty("peer", true);
        // The CONNECT has already been read from the client, so it is held in the lambda and
        // written once the second connection is open.
        QObject::connect(broker, &QTcpSocket::connected, client, [broker, packet] { broker->write(packet); });
        QObject::connect(broker, &QTcpSocket::readyRead, client, [broker, client] { client->write(broker->readAll()); });
        QObject::connect(client, &QTcpSocket::readyRead, broker, [broker, client] { broker->write(client->readAll()); });
        // An end on either side is passed to the other. The real broker thus sees when the tool
        // has left, and the tool sees when the broker closes.
        QObject::connect(broker, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        QObject::connect(client, &QTcpSocket::disconnected, broker, &QTcpSocket::disconnectFromHost);
        broker->connectToHost(QHostAddress::LocalHost, m_target);
    }

    Kind m_kind;
    quint16 m_target;
    QTcpServer m_server;
    QElapsedTimer m_clock;
    QList<qint64> m_connections;
    // One flag for all connections, looked at only for those of the Stall kind. It starts out
    // true, so a broker of that kind is stalled from its first connection until resume().
    bool m_stalled = true;
    QByteArray m_received;
};

// A program waited for with the test's event loop running, for a broker
// the test plays itself.
Result finishedWhileServing(QProcess &process)
{
    // The waiting is done here with events being handled, so that by the time of the call below
    // the process has normally ended and finished() only collects its status and output.
    waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000);
    return Cli::finished(process);
}

// What the tool is given where a file should be.
void makeUnusable(const QString &kind, const QString &path)
{
    // Each kind troubles a reader in its own way: opening a FIFO for reading waits for a writer, a
    // folder opens but cannot be read as a file, /dev/zero has no end, and a link to nothing
    // exists as a name while its target does not.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (kind == QLatin1String("FIFO"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (kind == QLatin1String("/dev/zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else
        QVERIFY(QFile::link(path + QStringLiteral(".gone"), path));
}
} // namespace

// Nearly every test builds its own broker, folder and simulator as local objects, so the order of
// the tests does not matter and a failed check still stops all processes on the way out. A slot
// whose name ends in _data supplies the table for the test it is named after.
class TestBroker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here keeps QtTest from running any of the tests. Without the check, a missing
        // helper would show up as timeouts far from their cause.
        for (const char *name : {"mosquitto", "mosquitto_sub", "mosquitto_pub", "mosquitto_passwd", "openssl"}) {
            if (program(QString::fromLatin1(name)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 is not installed (make deps)").arg(QString::fromLatin1(name))));
        }
    }

    // A watch from the settings file: online, the readings with their time
    // and five values, the status; online=false and the status kept for a
    // subscriber that comes later.
    void publishesARun()
    {
        Stage stage;
        auto &[folder, broker, subscriber, cli] = stage;
        QVERIFY(subscriber.waitReady());
        // Started without the environment of cli, so the tool takes it for an instrument, and the
        // last check expects no message to carry the simulated mark.
        Simulator sim(folder.path());
        cli.setBrokerSection({QStringLiteral("url=%1").arg(broker.url()), QStringLiteral("station=bench-1"),
                              QStringLiteral("prefix=lab/east")});
        // Three seconds at 100 ms leave room for about 30 readings. Only 5 are demanded below, so
        // that a slow machine does not fail the test.
        const Result result = cli.run({QStringLiteral("watch"), QStringLiteral("--device"), sim.link(),
                                       QStringLiteral("--for"), QStringLiteral("3s"), QStringLiteral("--interval"),
                                       QStringLiteral("100ms")});
        QCOMPARE(result.status, 0);
        // A link that works is silent: the tool's standard error may not mention the broker at
        // all.
        QVERIFY2(result.linesWith(QStringLiteral("broker")) == 0, result.err.constData());
        // A device given by its path is named by it.
        const QString base = QStringLiteral("lab/east/bench-1/%1/").arg(BrokerTopics::topicLevel(sim.link()));
        // Standard output of mosquitto_sub can lag behind the end of the tool, so the second
        // online message is waited for. The exact comparison after it then checks the values and
        // their order.
        QVERIFY(waitUntil([&] { return subscriber.payloads(base + QStringLiteral("online")).size() == 2; }, 5000));
        QCOMPARE(subscriber.payloads(base + QStringLiteral("online")), QList<QByteArray>({"true", "false"}));

        const QList<QByteArray> readings = subscriber.payloads(base + QStringLiteral("readings"));
        QVERIFY2(readings.size() >= 5, qPrintable(QString::number(readings.size())));
        const QRegularExpression utc(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
        for (const QByteArray &payload : readings) {
            const QJsonObject object = QJsonDocument::fromJson(payload).object();
            QVERIFY2(utc.match(object.value("time").toString()).hasMatch(), payload.constData());
            // The JSON keys are the names of the reading table with underscores for spaces, so a
            // value added to the table is expected in the payload without a change here.
            for (const ReadingInfo &info : READING_TABLE)
                QVERIFY2(object.value(QString::fromLatin1(info.name).replace(' ', '_')).isDouble(), payload.constData());
        }
        const QList<QByteArray> status = subscriber.payloads(base + QStringLiteral("status"));
        QVERIFY(!status.isEmpty());
        // The simulator's states do not change during the run: one status.
        QCOMPARE(status.size(), 1);
        const QJsonObject first = QJsonDocument::fromJson(status.constFirst()).object();
        QCOMPARE(first.value("sensors").toObject().value("oxygen").toString(), QStringLiteral("正常"));
        QCOMPARE(first.value("sensors").toObject().value("oxygen_key").toString(), QStringLiteral("normal"));
        QCOMPARE(first.value("channels").toObject().value("flow").toObject().value("lamp").toString(),
                 QStringLiteral("steady"));
        conformToTheSchema(subscriber.messages());
        markedAsSimulated(subscriber.messages(), false);

        // This subscriber joins after the tool has ended, so it can only get what the broker
        // retained. A broker retains the last message of a topic, which is why online is a single
        // "false" here while the first subscriber saw both values.
        Subscriber later(broker);
        QVERIFY(waitUntil([&] { return later.payloads(base + QStringLiteral("status")).size() == 1; }, 5000));
        QVERIFY(waitUntil([&] { return later.payloads(base + QStringLiteral("online")) == QList<QByteArray>{"false"}; }, 5000));
    }

    // The window publishes as the command line does: online once its port
    // is open, the readings, and online=false when it is stopped; marked
    // as simulated however it reached the simulator.
    void windowPublishes_data()
    {
        QTest::addColumn<QString>("how"); // --simulate, or a qelvo-sim of its own by --port
        QTest::newRow("--simulate") << QStringLiteral("simulate");
        QTest::newRow("qelvo-sim --link") << QStringLiteral("link");
        QTest::newRow("its pseudo-terminal") << QStringLiteral("pty");
    }
    void windowPublishes()
    {
        QFETCH(QString, how);
        Stage stage;
        auto &[folder, broker, subscriber, cli] = stage;
        QVERIFY(subscriber.waitReady());
        // Stays empty for --simulate, where the window brings a simulator of its own and this test
        // starts none.
        std::unique_ptr<Simulator> sim;
        QStringList arguments{QStringLiteral("--broker"), broker.url()};
        if (how == QLatin1String("simulate")) {
            arguments << QStringLiteral("--simulate") << QStringLiteral("--preheat") << QStringLiteral("0");
        } else {
            // Given the environment of cli, so the window recognises the simulator. That must hold
            // for the link as well as for the pseudo-terminal behind it, which has a path
            // unrelated to the test's folder.
            sim = std::make_unique<Simulator>(folder.path(), QStringList(), cli.environment());
            arguments << QStringLiteral("--port")
                      << QStringLiteral("COM2=") + (how == QLatin1String("link") ? sim->link() : sim->device());
        }
        QProcess window;
        cli.start(window, arguments, QStringLiteral("qelvo"));
        // No prefix or station is set here, so the defaults show in the topic: qelvo and the host
        // name. The last part is COM2, the name the port goes by in the window, and not the path
        // of the device behind it.
        const QString base = QStringLiteral("qelvo/%1/COM2/").arg(QSysInfo::machineHostName());
        QVERIFY(waitUntil([&] { return subscriber.payloads(base + QStringLiteral("readings")).size() >= 2; }, 15000));
        QCOMPARE(subscriber.payloads(base + QStringLiteral("online")), QList<QByteArray>{"true"});
        QCOMPARE(subscriber.payloads(base + QStringLiteral("status")).size(), 1);
        ::kill(static_cast<pid_t>(window.processId()), SIGTERM);
        // The window handles SIGTERM and ends with 0, whereas the command line reports 128 +
        // SIGTERM for the same signal.
        const Result result = Cli::finished(window);
        QCOMPARE(result.status, 0);
        // The "false" must come although the window was stopped from outside, so this also covers
        // the goodbye on SIGTERM.
        QVERIFY(waitUntil([&] { return subscriber.payloads(base + QStringLiteral("online")).size() == 2; }, 5000));
        QCOMPARE(subscriber.payloads(base + QStringLiteral("online")).constLast(), QByteArray("false"));
        QVERIFY2(result.linesWith(QStringLiteral("broker")) == 0, result.err.constData());
        conformToTheSchema(subscriber.messages());
        markedAsSimulated(subscriber.messages(), true);
    }

    // A two-point calibration's rows arrive as the journal holds them; a
    // later run sends none of them again. Each state has one key in the
    // CLI's output, the journal and the broker's payloads. The simulator
    // is known for what it is: its run is in the simulated journal alone,
    // and all it publishes is marked.
    void calibrationRows()
    {
        Stage stage;
        auto &[folder, broker, subscriber, cli] = stage;
        QVERIFY(subscriber.waitReady());
        // With the environment of cli the simulator is recognised, which sends the run to the
        // simulated journal. One second per calibration step keeps the test short.
        Simulator sim(folder.path(), {QStringLiteral("--cal-seconds"), QStringLiteral("1")}, cli.environment());
        const Result result = cli.run(OXYGEN + QStringList{QStringLiteral("--device"), sim.link(),
                                                           QStringLiteral("--broker"), broker.url(),
                                                           QStringLiteral("--format"), QStringLiteral("json")});
        QCOMPARE(result.status, 0);
        const QList<QStringList> journal = cli.journal(true);
        QCOMPARE(journal.size(), 4); // two frames, two outcomes
        // The journal for real instruments must not even be created by a run against a simulator.
        QVERIFY(!QFile::exists(cli.journalPath()));
        // Waiting for "at least" lets surplus rows through to compareRows, which then fails on the
        // differing sizes. Waiting for the exact number could step over it and end in a timeout
        // that explains less.
        QVERIFY(waitUntil([&] { return subscriber.rows().size() >= journal.size(); }, 5000));
        compareRows(subscriber.rows(), journal);
        // rows() hides repeats, so the raw messages are counted too: each row was sent once.
        QCOMPARE(subscriber.on(QStringLiteral("calibrations")).size(), journal.size());
        QCOMPARE(subscriber.on(QStringLiteral("calibrations")).constFirst().topic,
                 QStringLiteral("qelvo/%1/%2/calibrations")
                     .arg(QSysInfo::machineHostName(), BrokerTopics::topicLevel(sim.link())));
        QVERIFY(QFile::exists(cli.simulatedJournalPath() + QStringLiteral(".cursor")));
        conformToTheSchema(subscriber.messages());
        markedAsSimulated(subscriber.messages(), true);

        // The end of each point: its text and key in the CLI's output, the
        // journal's outcome row, the published row, and the oxygen channel
        // of a published status.
        QList<QPair<QString, QString>> printed;
        // The tool prints one JSON object per line. The empty piece after the last newline parses
        // to an empty object, has no event and is skipped.
        for (const QByteArray &line : result.out.split('\n')) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (event.value("event").toString() == QLatin1String("ended"))
                printed << qMakePair(event.value("state").toObject().value("text").toString(),
                                     event.value("state").toObject().value("key").toString());
        }
        const QList<QPair<QString, QString>> expected{{QStringLiteral("等待低点标定"), QStringLiteral("waiting_low")},
                                                      {QStringLiteral("标定成功"), QStringLiteral("succeeded")}};
        QCOMPARE(printed, expected);
        // The rows come in the order frame, outcome, frame, outcome, so 1 and 3 are the outcomes.
        // Column 8 holds the text and column 9 the key.
        QCOMPARE((QList<QPair<QString, QString>>{{journal[1][8], journal[1][9]}, {journal[3][8], journal[3][9]}}), expected);
        const QList<QJsonObject> rows = subscriber.rows();
        QCOMPARE((QList<QPair<QString, QString>>{{rows[1].value("outcome").toString(), rows[1].value("outcome_key").toString()},
                                                 {rows[3].value("outcome").toString(), rows[3].value("outcome_key").toString()}}),
                 expected);
        QList<QPair<QString, QString>> shown;
        // A status is published for other states in between as well, so the two expected ends are
        // looked for among all of them instead of comparing the lists.
        for (const Message &message : subscriber.on(QStringLiteral("status"))) {
            const QJsonObject oxygen = message.json().value("channels").toObject().value("oxygen").toObject();
            shown << qMakePair(oxygen.value("state").toString(), oxygen.value("state_key").toString());
        }
        for (const QPair<QString, QString> &end : expected)
            QVERIFY2(shown.contains(end), qPrintable(end.second));

        const Result again = cli.run({QStringLiteral("watch"), QStringLiteral("--device"), sim.link(),
                                      QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--broker"),
                                      broker.url()});
        QCOMPARE(again.status, 0);
        // Two online messages per run, "true" and "false", make 4. Waiting for the fourth means
        // that the second run has said its last word, so a row sent again would already have been
        // counted by the next check.
        QVERIFY(waitUntil([&] { return subscriber.on(QStringLiteral("online")).size() == 4; }, 5000));
        QCOMPARE(subscriber.on(QStringLiteral("calibrations")).size(), journal.size());
    }

    // SIGKILL leaves the tool no chance to say anything, so the "false" that follows can only be
    // the last will the broker held for it.
    void lastWillOnKill()
    {
        Stage stage;
        auto &[folder, broker, subscriber, cli] = stage;
        QVERIFY(subscriber.waitReady());
        Simulator sim(folder.path());
        QProcess watch;
        cli.start(watch, {QStringLiteral("watch"), QStringLiteral("--device"), sim.link(), QStringLiteral("--broker"),
                          broker.url()});
        QVERIFY(waitUntil([&] { return !subscriber.on(QStringLiteral("readings")).isEmpty(); }, 10000));
        QCOMPARE(subscriber.on(QStringLiteral("online")).size(), 1);
        ::kill(static_cast<pid_t>(watch.processId()), SIGKILL);
        watch.waitForFinished(5000);
        QVERIFY(waitUntil([&] { return subscriber.on(QStringLiteral("online")).size() == 2; }, 5000));
        QCOMPARE(subscriber.on(QStringLiteral("online")).constLast().payload, QByteArray("false"));
        // The killed tool's port lock stays behind; the next run takes it
        // over and leaves none.
        const QString lock = QStringLiteral("/run/lock/LCK..") + QString(sim.link()).replace(QLatin1Char('/'), QLatin1Char('_'));
        QVERIFY(QFile::exists(lock));
        // This run needs no broker. It shows that a lock whose owner is dead does not keep the
        // port closed, and that a normal end removes the lock.
        const Result next = cli.run({QStringLiteral("watch"), QStringLiteral("--device"), sim.link(),
                                     QStringLiteral("--count"), QStringLiteral("1")});
        QVERIFY2(next.status == 0, next.err.constData());
        QVERIFY(!QFile::exists(lock));
    }

    // The broker killed after the first row and started again: every row
    // arrives, in order, the fault costs one line as it begins and one as
    // it ends.
    void brokerKilledMidCalibration()
    {
        QTemporaryDir folder;
        Broker broker(folder.filePath(QStringLiteral("broker")));
        // The id gives the subscriber a session that the broker saves. Rows that arrive after the
        // restart but before mosquitto_sub is back are then queued for it instead of being lost,
        // which is why this test does not use Stage.
        Subscriber subscriber(broker, {}, QStringLiteral("keeper"));
        QVERIFY(subscriber.waitReady());
        // Three seconds per step leave time to kill the broker between the first row and the next
        // ones.
        Simulator sim(folder.path(), {QStringLiteral("--cal-seconds"), QStringLiteral("3")});
        Cli cli(folder.path());
        QProcess calibrate;
        cli.start(calibrate, OXYGEN + QStringList{QStringLiteral("--device"), sim.link(), QStringLiteral("--broker"),
                                                  broker.url()});
        QVERIFY(waitUntil([&] { return subscriber.rows().size() == 1; }, 10000));
        broker.kill();
        // Keeps the broker away long enough for the tool to notice the loss, so that both the line
        // for it and the line for the return are printed.
        QTest::qWait(300);
        broker.start();
        const Result result = Cli::finished(calibrate);
        QCOMPARE(result.status, 0);
        const QList<QStringList> journal = cli.journal();
        QCOMPARE(journal.size(), 4);
        // Rows may be delivered twice across the restart, so the count goes by rows(), which keeps
        // the first delivery of each id.
        QVERIFY(waitUntil([&] { return subscriber.rows().size() >= journal.size(); }, 10000));
        compareRows(subscriber.rows(), journal);
        QVERIFY2(result.linesWith(QStringLiteral("lost the broker")) == 1, result.err.constData());
        QVERIFY2(result.linesWith(QStringLiteral("connected to the broker at %1 again").arg(broker.url())) == 1, result.err.constData());
        // The two lines above are the only ones about the broker: attempts that fail in between
        // are not reported one by one.
        QVERIFY2(result.linesWith(QStringLiteral("broker")) == 2, result.err.constData());
    }

    // A calibration run while no broker listens, then a watch once one
    // does: the rows of the first run arrive with the second.
    void restFromAStoppedRun()
    {
        QTemporaryDir folder;
        // Chosen before any broker exists, so that the first run fails at the very address where a
        // broker is started later.
        const quint16 port = freePort();
        const QString url = QStringLiteral("mqtt://127.0.0.1:%1").arg(port);
        Simulator sim(folder.path(), {QStringLiteral("--cal-seconds"), QStringLiteral("1")});
        Cli cli(folder.path());
        const Result away = cli.run(OXYGEN + QStringList{QStringLiteral("--device"), sim.link(), QStringLiteral("--broker"), url});
        QCOMPARE(away.status, 0);
        QVERIFY2(away.linesWith(QStringLiteral("cannot reach the broker at %1").arg(url)) == 1, away.err.constData());
        // The tool tries again during the calibration, yet the fault is said once.
        QVERIFY2(away.linesWith(QStringLiteral("broker")) == 1, away.err.constData());
        const QList<QStringList> journal = cli.journal();
        QCOMPARE(journal.size(), 4);

        Broker broker(folder.filePath(QStringLiteral("broker")), {}, {}, port);
        Subscriber subscriber(broker);
        QVERIFY(subscriber.waitReady());
        // This run calibrates nothing, so the rows that arrive can only be those the journal kept
        // from the first run.
        const Result back = cli.run({QStringLiteral("watch"), QStringLiteral("--device"), sim.link(),
                                     QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--broker"), url});
        QCOMPARE(back.status, 0);
        QVERIFY(waitUntil([&] { return subscriber.rows().size() >= journal.size(); }, 5000));
        compareRows(subscriber.rows(), journal);
    }

    void credentials_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right") << QByteArray("right-horse-battery") << true;
        QTest::newRow("wrong") << QByteArray("wrong-horse-battery") << false;
    }
    void credentials()
    {
        QFETCH(QByteArray, password);
        QFETCH(bool, accepted);
        QTemporaryDir folder;
        const QString users = folder.filePath(QStringLiteral("users"));
        // The user is created with the right password in both rows of the table. What varies is
        // the password the tool reads from its file.
        QCOMPARE(run(QStringLiteral("mosquitto_passwd"), {QStringLiteral("-b"), QStringLiteral("-c"), users,
                                                         QStringLiteral("alice"), QStringLiteral("right-horse-battery")}),
                 0);
        Broker broker(folder.filePath(QStringLiteral("broker")), {},
                      {QStringLiteral("allow_anonymous false"), QStringLiteral("password_file %1").arg(users)});
        Subscriber subscriber(broker, {QStringLiteral("-u"), QStringLiteral("alice"), QStringLiteral("-P"),
                                       QStringLiteral("right-horse-battery")});
        QVERIFY(subscriber.waitReady());
        Simulator sim(folder.path());
        Cli cli(folder.path());
        const QString secret = folder.filePath(QStringLiteral("secret"));
        // The tool takes a password file of mode 0600, and the test named unusable shows what it
        // says of one with mode 0644. The newline at the end is not part of the password, or the
        // accepted case would fail.
        writeFile(secret, password + '\n', QFile::ReadOwner | QFile::WriteOwner);
        cli.setBrokerSection({QStringLiteral("url=%1").arg(broker.url()), QStringLiteral("user=alice"),
                              QStringLiteral("password-file=%1").arg(secret)});
        const Result result = cli.run({QStringLiteral("watch"), QStringLiteral("--device"), sim.link(),
                                       QStringLiteral("--for"), QStringLiteral("2s")});
        QCOMPARE(result.status, 0);
        QVERIFY(!result.out.isEmpty());
        // The password may not appear in what the tool prints, whether it was accepted or refused.
        QVERIFY(!result.err.contains(password) && !result.out.contains(password));
        if (accepted) {
            QVERIFY(waitUntil([&] { return subscriber.on(QStringLiteral("online")).size() == 2; }, 5000));
            QVERIFY2(result.linesWith(QStringLiteral("broker")) == 0, result.err.constData());
        } else {
            QVERIFY2(result.linesWith(QStringLiteral("the broker at %1 refused the user name or password").arg(broker.url())) == 1, result.err.constData());
            QVERIFY2(result.linesWith(QStringLiteral("broker")) == 1, result.err.constData());
            QVERIFY(subscriber.on(QStringLiteral("online")).isEmpty());
        }
    }

    // mqtts:// with a CA the test makes: trusted, the run publishes; signed
    // by another CA, or a certificate for another name than the url's, one
    // line and nothing sent.
    void tls_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the broker's CA") << true << QStringLiteral("localhost") << true;
        QTest::newRow("another CA") << false << QStringLiteral("localhost") << false;
        QTest::newRow("not the certificate's name") << true << QStringLiteral("127.0.0.1") << false;
    }
    void tls()
    {
        QFETCH(bool, trusted);
        QFETCH(QString, host);
        QFETCH(bool, accepted);
        QTemporaryDir folder;
        const auto path = [&](const char *name) { return folder.filePath(QString::fromLatin1(name)); };
        // Both CAs are made with the same subject name, so they differ in their keys and not in
        // what they are called.
        const auto makeCa = [&](const char *name) {
            return run(QStringLiteral("openssl"),
                       {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=qelvo test CA",
                        "-keyout", path(name) + ".key", "-out", path(name) + ".pem"});
        };
        QCOMPARE(makeCa("ca"), 0);
        QCOMPARE(makeCa("other-ca"), 0);
        writeFile(path("server.ext"), "subjectAltName=DNS:localhost\n");
        QCOMPARE(run(QStringLiteral("openssl"), {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                                                 "-keyout", path("server.key"), "-out", path("server.csr")}),
                 0);
        QCOMPARE(run(QStringLiteral("openssl"), {"x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"),
                                                 "-CAkey", path("ca.key"), "-CAcreateserial", "-days", "2", "-extfile",
                                                 path("server.ext"), "-out", path("server.pem")}),
                 0);
        Broker broker(folder.filePath(QStringLiteral("broker")),
                      {QStringLiteral("cafile %1").arg(path("ca.pem")), QStringLiteral("certfile %1").arg(path("server.pem")),
                       QStringLiteral("keyfile %1").arg(path("server.key"))});
        Subscriber subscriber(broker, {QStringLiteral("-h"), QStringLiteral("localhost"), QStringLiteral("--cafile"),
                                       path("ca.pem")});
        QVERIFY(subscriber.waitReady());
        Simulator sim(folder.path());
        Cli cli(folder.path());
        const QString url = broker.url(host, QStringLiteral("mqtts"));
        // The tool gets the CA that signed the certificate or the other one. The subscriber above
        // uses the right one in every row, so it is sure to see anything the tool might send.
        cli.setBrokerSection({QStringLiteral("url=%1").arg(url),
                              QStringLiteral("ca-file=%1").arg(path(trusted ? "ca.pem" : "other-ca.pem"))});
        const Result result = cli.run({QStringLiteral("watch"), QStringLiteral("--device"), sim.link(),
                                       QStringLiteral("--for"), QStringLiteral("2s")});
        QCOMPARE(result.status, 0);
        if (accepted) {
            QVERIFY(waitUntil([&] { return subscriber.on(QStringLiteral("online")).size() == 2; }, 5000));
            QVERIFY(!subscriber.on(QStringLiteral("readings")).isEmpty());
            QVERIFY2(result.linesWith(QStringLiteral("broker")) == 0, result.err.constData());
        } else {
            QVERIFY2(result.linesWith(QStringLiteral("TLS with the broker at %1 failed").arg(url)) == 1, result.err.constData());
            // A wrong CA and a wrong name end in the same reason, so one check covers both rows.
            QVERIFY2(result.linesWith(QStringLiteral("certificate verify failed")) == 1, result.err.constData());
            QVERIFY2(result.linesWith(QStringLiteral("broker")) == 1, result.err.constData());
            // Nothing was published, not even the online message, which is the first a connected
            // tool sends.
            QVERIFY(subscriber.on(QStringLiteral("online")).isEmpty());
        }
    }

    // The client and TLS libraries come with the broker client's module,
    // and only when a broker is set; a module that cannot be loaded is said
    // once, and the tool polls on without the broker.
    void librariesOnlyWithABroker_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("broker"); // --broker given
        QTest::addColumn<QString>("module"); // QELVO_BROKER_MODULE in the run's folder; empty: unset
        QTest::addColumn<bool>("mapped");
        QTest::newRow("watch") << QStringLiteral("qelvo-cli") << false << QString() << false;
        QTest::newRow("watch, broker") << QStringLiteral("qelvo-cli") << true << QString() << true;
        QTest::newRow("watch, broker, no module") << QStringLiteral("qelvo-cli") << true << QStringLiteral("gone.so")
                                                  << false;
        QTest::newRow("window") << QStringLiteral("qelvo") << false << QString() << false;
        QTest::newRow("window, broker") << QStringLiteral("qelvo") << true << QString() << true;
    }
    void librariesOnlyWithABroker()
    {
        QFETCH(QString, program);
        QFETCH(bool, broker);
        QFETCH(QString, module);
        QFETCH(bool, mapped);
        Stage stage;
        auto &[folder, server, subscriber, cli] = stage;
        QVERIFY(subscriber.waitReady());
        Simulator sim(folder.path());
        // Points the tool to a module in the run's folder that does not exist. In the rows without
        // a module the variable is left alone, and the tool finds its module as usual.
        if (!module.isEmpty())
            cli.setEnvironment(QStringLiteral("QELVO_BROKER_MODULE"), folder.filePath(module));
        // The window does not print its readings, so it is asked to record them, and the record
        // file takes the place of standard output.
        const QString record = folder.filePath(QStringLiteral("record.csv"));
        QStringList arguments = program == QLatin1String("qelvo")
            ? QStringList{QStringLiteral("--port"), QStringLiteral("COM2=") + sim.link(), QStringLiteral("--record"), record}
            : QStringList{QStringLiteral("watch"), QStringLiteral("--device"), sim.link()};
        if (broker)
            arguments << QStringLiteral("--broker") << server.url();
        QProcess tool;
        cli.start(tool, arguments, program);
        QByteArray out;
        // Polling for two readings: the module was loaded or refused by then.
        QVERIFY(waitUntil(
            [&] {
                out += tool.readAllStandardOutput();
                QFile file(record);
                // The record exists only for the window, so opening it decides which way the
                // readings are counted: rows of the kind measurement in the file, or lines printed
                // by the command line.
                const qsizetype readings = file.open(QIODevice::ReadOnly) ? file.readAll().count(",measurement,")
                                                                          : out.count('\n');
                // Where the libraries are expected, a reading must also have reached the
                // subscriber, which proves the module is loaded and at work before the mappings
                // are read.
                return readings >= 2 && (!mapped || !subscriber.on(QStringLiteral("readings")).isEmpty());
            },
            15000));
        // The kernel lists each mapped library here for as long as the process lives, so the file
        // is read before SIGTERM is sent.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(tool.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mappings = maps.readAll();
        for (const char *library : {"/libmosquitto.so", "/libssl.so", "/libcrypto.so"})
            QVERIFY2(mappings.contains(library) == mapped, library);
        // Still running at this point: a missing module must not have ended the tool.
        QCOMPARE(tool.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(tool.processId()), SIGTERM);
        const Result result = Cli::finished(tool);
        // The command line says it was stopped: 128 + SIGTERM.
        QCOMPARE(result.status, program == QLatin1String("qelvo") ? 0 : 128 + SIGTERM);
        if (module.isEmpty()) {
            QVERIFY2(result.linesWith(QStringLiteral("broker")) == 0, result.err.constData());
        } else {
            QVERIFY2(result.linesWith(QStringLiteral("broker")) == 1, result.err.constData());
            QCOMPARE(result.linesWith(QStringLiteral("%1: no broker client: no %2; the tool runs without the broker")
                                          .arg(program, folder.filePath(module))),
                     1);
            QVERIFY(subscriber.on(QStringLiteral("online")).isEmpty());
        }
    }

    // A broker whose ACL refuses the station's topics: the rows stay owed,
    // said once; another broker gets every one of them later.
    void refusedRowsStayOwed()
    {
        QTemporaryDir folder;
        const QString acl = folder.filePath(QStringLiteral("acl"));
        // Every topic may be read, but only the probe and the topics of lane-4 may be written. The
        // probe lets waitReady succeed, while the tool, which is station lane-5 under the default
        // prefix qelvo, is refused.
        writeFile(acl, "topic read #\ntopic readwrite probe\ntopic readwrite qelvo/lane-4/#\n");
        Broker strict(folder.filePath(QStringLiteral("strict")), {}, {QStringLiteral("acl_file %1").arg(acl)});
        Subscriber watcher(strict);
        QVERIFY(watcher.waitReady());
        Simulator sim(folder.path(), {QStringLiteral("--cal-seconds"), QStringLiteral("1")});
        Cli cli(folder.path());
        cli.setBrokerSection({QStringLiteral("url=%1").arg(strict.url()), QStringLiteral("station=lane-5")});
        const Result refused = cli.run(OXYGEN + QStringList{QStringLiteral("--device"), sim.link()});
        QCOMPARE(refused.status, 0);
        const QList<QStringList> journal = cli.journal();
        QCOMPARE(journal.size(), 4);
        // Four rows were refused, but the refusal is reported in a single line.
        QVERIFY2(refused.linesWith(QStringLiteral("the broker at %1 refused calibration rows").arg(strict.url())) == 1,
                 refused.err.constData());
        QVERIFY2(refused.linesWith(QStringLiteral("broker")) == 1, refused.err.constData());
        QVERIFY(watcher.on(QStringLiteral("calibrations")).isEmpty());

        // A second broker without an ACL and with a store of its own. What arrives there was kept
        // by the tool and not by the first broker.
        Broker other(folder.filePath(QStringLiteral("other")));
        Subscriber subscriber(other);
        QVERIFY(subscriber.waitReady());
        cli.setBrokerSection({QStringLiteral("url=%1").arg(other.url()), QStringLiteral("station=lane-5")});
        const Result taken = cli.run({QStringLiteral("watch"), QStringLiteral("--device"), sim.link(),
                                      QStringLiteral("--count"), QStringLiteral("3")});
        QCOMPARE(taken.status, 0);
        QVERIFY(waitUntil([&] { return subscriber.rows().size() >= journal.size(); }, 10000));
        compareRows(subscriber.rows(), journal);
    }

    // A broker of MQTT 3.1.1 only: one line, and the rows go in 3.1.1.
    void fallsBackToMqtt311()
    {
        Stage stage;
        auto &[folder, broker, subscriber, cli] = stage;
        QVERIFY(subscriber.waitReady());
        // Stands between the tool and the real broker: the first CONNECT asks for MQTT 5 and is
        // refused, the next one asks for MQTT 3.1.1 and is passed through, so the rows end up with
        // the subscriber of the Stage.
        ScriptedBroker old(ScriptedBroker::Kind::Only311, broker.port());
        Simulator sim(folder.path(), {QStringLiteral("--cal-seconds"), QStringLiteral("1")});
        QProcess calibrate;
        cli.start(calibrate, OXYGEN + QStringList{QStringLiteral("--device"), sim.link(), QStringLiteral("--broker"), old.url()});
        // The broker the tool talks to lives in this process, so the wait has to keep the event
        // loop running. Cli::run would leave the tool without an answer.
        const Result result = finishedWhileServing(calibrate);
        QCOMPARE(result.status, 0);
        const QList<QStringList> journal = cli.journal();
        QVERIFY(waitUntil([&] { return subscriber.rows().size() >= journal.size(); }, 10000));
        compareRows(subscriber.rows(), journal);
        QVERIFY2(result.linesWith(QStringLiteral("does not take MQTT 5")) == 1, result.err.constData());
        QVERIFY2(result.linesWith(QStringLiteral("broker")) == 1, result.err.constData());
    }

    // A broker that answers and then sends garbage is tried ever more
    // slowly, not again at once after each answer.
    void backsOffFromABrokerThatFailsAtOnce()
    {
        QTemporaryDir folder;
        ScriptedBroker garbage(ScriptedBroker::Kind::Garbage);
        Simulator sim(folder.path());
        Cli cli(folder.path());
        QProcess watch;
        cli.start(watch, {QStringLiteral("watch"), QStringLiteral("--device"), sim.link(), QStringLiteral("--broker"),
                          garbage.url()});
        // Four connections give three gaps of 1, 2 and 4 seconds, about 7 seconds in all, and the
        // limit of 30 allows for a slow machine.
        QVERIFY(waitUntil([&] { return garbage.connections().size() >= 4; }, 30000));
        ::kill(static_cast<pid_t>(watch.processId()), SIGTERM);
        const Result result = finishedWhileServing(watch);
        // The loop below checks the second and third gap. For i = 1 the bound is 900 * 2 = 1800 ms
        // against 2 s, for i = 2 it is 900 * 4 = 3600 ms against 4 s, so each gap may fall short
        // by a tenth.
        const QList<qint64> &at = garbage.connections();
        // 1, 2, 4 s apart, less what the clock of a loaded machine steals.
        for (int i = 1; i < 3; ++i)
            QVERIFY2(at[i + 1] - at[i] >= 900 * (1 << i),
                     qPrintable(QStringLiteral("connections at %1 ms").arg(QString::number(at[0]) + QLatin1Char(' ')
                                                                            + QString::number(at[1]) + QLatin1Char(' ')
                                                                            + QString::number(at[2]) + QLatin1Char(' ')
                                                                            + QString::number(at[3]))));
        QCOMPARE(result.status, 128 + SIGTERM);
    }

    // Nothing listens: refused, said at once, with TLS as without.
    void refusedAtOnce_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("mqtt") << QStringLiteral("mqtt");
        QTest::newRow("mqtts") << QStringLiteral("mqtts");
    }
    void refusedAtOnce()
    {
        QFETCH(QString, scheme);
        QTemporaryDir folder;
        Simulator sim(folder.path());
        Cli cli(folder.path());
        // freePort has closed its socket by now, so the kernel refuses the connection. For mqtts
        // the refusal comes before any TLS is spoken, and so the message is expected to be the
        // same.
        const QString url = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(freePort());
        const Result result = cli.run({QStringLiteral("watch"), QStringLiteral("--device"), sim.link(),
                                       QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--broker"), url});
        QCOMPARE(result.status, 0);
        QVERIFY2(result.linesWith(QStringLiteral("cannot reach the broker at %1: Connection refused").arg(url)) == 1,
                 result.err.constData());
        QVERIFY2(result.linesWith(QStringLiteral("broker")) == 1, result.err.constData());
    }

    // A journal another program damaged: a torn row with the next glued to
    // it, then a row of 70 000 characters. The rows around the damage go,
    // and the damage is said once.
    void damagedJournal()
    {
        Stage stage;
        auto &[folder, broker, subscriber, cli] = stage;
        QVERIFY(subscriber.waitReady());
        // Builds a complete row with its line ending. Only the time and the values differ between
        // rows, so the values can serve as a name for each row in the comparison below.
        const auto row = [](const char *time, const QString &values) {
            return CsvFile::formatRow({QString::fromLatin1(time), "COM2", "/dev/x", "oxygen", "high", values, "209",
                                       "02 A2", "", "", ""});
        };
        // Ends inside an open quote and without a newline, as when a writer stopped in the middle
        // of a row. The start of the next row therefore falls on the same line.
        const QByteArray torn = "2027-01-04T22:32:17.000+00:00,COM2,/dev/x,oxygen,low,\"10";
        const QByteArray glued = row("2027-01-04T22:32:18.000+00:00", QStringLiteral("b"));
        // The two count as one piece of damage: the glued row is complete in itself, but no row
        // boundary precedes it, so it is lost together with the torn one.
        const QByteArray damage = torn + glued;
        const QByteArray body = row("2027-01-04T22:32:16.000+00:00", QStringLiteral("a")) + damage
            + row("2027-01-04T22:32:19.000+00:00", QString(70000, QLatin1Char('v')))
            + row("2027-01-04T22:32:20.000+00:00", QStringLiteral("d"));
        writeFile(cli.journalPath(), CsvFile::formatRow(CalibrationJournal::header()) + body);
        Simulator sim(folder.path());
        const Result result = cli.run({QStringLiteral("watch"), QStringLiteral("--device"), sim.link(),
                                       QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--broker"),
                                       broker.url()});
        QCOMPARE(result.status, 0);
        QVERIFY(waitUntil([&] { return subscriber.rows().size() >= 3; }, 10000));
        // Three characters are enough to tell the rows apart and keep a failure readable: a and d
        // are whole, and vvv stands for the row of 70 000. The b of the glued row must be missing.
        QStringList values;
        for (const QJsonObject &published : subscriber.rows())
            values << published.value("values").toString().left(3);
        QCOMPARE(values, QStringList({"a", "vvv", "d"}));
        // The size named in the message must be exactly that of the torn and the glued row
        // together, so the reader has neither skipped a good row nor stopped short.
        QVERIFY2(result.linesWith(QStringLiteral("holds %1 bytes at offset").arg(damage.size())) == 1,
                 result.err.constData());
        QVERIFY2(result.linesWith(QStringLiteral("broker")) == 1, result.err.constData());
    }

    // A journal that ends in a torn row: the next calibration cuts it off
    // first, says what it cut, and its rows are whole for any CSV reader
    // and reach the broker; with two calibrations at once, under the
    // journal's lock, one of them cuts it.
    void tornRowBeforeACalibration_data()
    {
        QTest::addColumn<int>("writers");
        QTest::newRow("one") << 1;
        QTest::newRow("two at once") << 2;
    }
    void tornRowBeforeACalibration()
    {
        QFETCH(int, writers);
        Stage stage;
        auto &[folder, broker, subscriber, cli] = stage;
        QVERIFY(subscriber.waitReady());
        // A complete row from an earlier time. It must survive the cut, and it is owed to the
        // broker like the new ones.
        const QByteArray whole = CsvFile::formatRow({"2027-01-04T22:32:16.000+00:00", "COM2", "/dev/x", "oxygen", "high",
                                                     "20.9", "209", "02 A2", "", "", "20.90 %"});
        const QByteArray torn = "2027-01-04T22:32:17.000+00:00,COM2,/dev/x,oxygen,low,\"10";
        writeFile(cli.journalPath(), CsvFile::formatRow(CalibrationJournal::header()) + whole + torn);
        // A list never moves its elements. QProcess cannot be copied or moved, and the references
        // to earlier simulators must stay valid while more are added.
        std::list<Simulator> sims;
        std::list<QProcess> runs;
        for (int i = 0; i < writers; ++i) {
            // Each simulator needs a folder of its own because the link has the same name in each.
            // The settings and the journal are shared through the one cli, and that sharing is
            // what the row with two writers is about.
            QVERIFY(QDir().mkpath(folder.filePath(QString::number(i))));
            const Simulator &sim = sims.emplace_back(folder.filePath(QString::number(i)),
                                                     QStringList{QStringLiteral("--cal-seconds"), QStringLiteral("1")});
            cli.start(runs.emplace_back(), OXYGEN + QStringList{QStringLiteral("--device"), sim.link(),
                                                                QStringLiteral("--broker"), broker.url()});
        }
        // Summed over all runs: whichever calibration gets the journal's lock first finds the torn
        // row, and the other must find it gone.
        int cuts = 0;
        for (QProcess &run : runs) {
            const Result result = Cli::finished(run);
            QVERIFY2(result.status == 0, result.err.constData());
            cuts += result.linesWith(QStringLiteral("ended in a row that was never finished; cut off: %1")
                                         .arg(QString::fromLatin1(torn)));
        }
        QCOMPARE(cuts, 1);
        QProcess python;
        // A CSV reader that is not part of this code base judges the file. It prints the number of
        // rows and the set of row lengths, and a single length in the set means that no row is
        // broken.
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import csv, sys\n"
                                     "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                                     "print(len(rows), sorted(set(len(r) for r in rows)))"),
                      cli.journalPath()});
        QVERIFY(python.waitForFinished(10000));
        // The header, the whole row and four rows per run: 2 + 4 = 6 for one writer, 2 + 8 = 10
        // for two. The only length allowed is that of the header.
        QCOMPARE(python.readAllStandardOutput().trimmed(),
                 QStringLiteral("%1 [%2]").arg(2 + 4 * writers).arg(CalibrationJournal::header().size()).toUtf8());
        const QList<QStringList> journal = cli.journal();
        // One less than above, because journal() leaves the header out: 5 or 9 rows.
        QCOMPARE(journal.size(), 1 + 4 * writers);
        QVERIFY(waitUntil([&] { return subscriber.rows().size() >= journal.size(); }, 10000));
        if (writers == 1)
            compareRows(subscriber.rows(), journal);
        // With two writers the rows may reach the broker in another order than they have in the
        // journal, so the rows are compared as sets. Time, point and outcome key joined together
        // identify a row.
        QSet<QString> published;
        for (const QJsonObject &row : subscriber.rows())
            published << row.value("time").toString() + row.value("point").toString() + row.value("outcome_key").toString();
        QSet<QString> written;
        for (const QStringList &row : journal)
            written << row[0] + row[4] + row[9];
        QCOMPARE(published, written);
    }

    // Every file a user can point elsewhere, given a FIFO, a folder,
    // /dev/zero or a link to nothing: one line, and the watch ends by itself
    // (the window on SIGTERM) as it does without it.
    void unusableFiles_data()
    {
        // Seven files and four kinds make 28 rows for the command line. Three more try the window,
        // with a FIFO, the kind that could keep a program waiting when it opens the file.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("program");
        for (const char *file : {"journal", "cursor", "settings", "ca-file", "certificate-file", "key-file", "module"}) {
            for (const char *kind : {"FIFO", "folder", "/dev/zero", "link to nothing"})
                QTest::addRow("%s, %s", file, kind) << QString::fromLatin1(file) << QString::fromLatin1(kind)
                                                    << QStringLiteral("qelvo-cli");
        }
        QTest::newRow("journal, FIFO, window") << QStringLiteral("journal") << QStringLiteral("FIFO") << QStringLiteral("qelvo");
        QTest::newRow("cursor, FIFO, window") << QStringLiteral("cursor") << QStringLiteral("FIFO") << QStringLiteral("qelvo");
        QTest::newRow("ca-file, FIFO, window") << QStringLiteral("ca-file") << QStringLiteral("FIFO") << QStringLiteral("qelvo");
    }
    void unusableFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFETCH(QString, program);
        // One broker for the whole table: it only has to be there.
        if (!m_sharedBroker) {
            // Made by the first row of the table and kept for the rest, which saves a start of the
            // broker per row. No row checks what was published, so the runs cannot disturb one
            // another.
            m_sharedFolder = std::make_unique<QTemporaryDir>();
            m_sharedBroker = std::make_unique<Broker>(m_sharedFolder->path());
        }
        const Broker &broker = *m_sharedBroker;
        QTemporaryDir folder;
        Cli cli(folder.path());
        Simulator sim(folder.path());
        // The three TLS files have names that end in -file. For them the url is mqtts and comes
        // from the settings file, for the others it is given by --broker.
        const bool tls = file.endsWith(QLatin1String("-file"));
        // The journal's path is the starting point, since the cursor is the same path with .cursor
        // added. The other files replace it.
        QString path = cli.journalPath();
        if (file == QLatin1String("cursor"))
            path += QStringLiteral(".cursor");
        else if (file == QLatin1String("settings"))
            path = folder.filePath(QStringLiteral("config/qelvo/qelvo.conf"));
        else if (file == QLatin1String("module"))
            path = folder.filePath(QStringLiteral("qelvo-broker.so"));
        else if (tls)
            path = folder.filePath(file);
        if (tls) {
            QStringList section{QStringLiteral("url=mqtts://127.0.0.1:%1").arg(broker.port())};
            // All three TLS files are named in the settings, and the two not under test are
            // ordinary files, so the tool has one unusable file to report and not three.
            for (const char *key : {"ca-file", "certificate-file", "key-file"}) {
                const QString other = folder.filePath(QString::fromLatin1(key));
                if (other != path)
                    writeFile(other, "not used\n");
                section << QStringLiteral("%1=%2").arg(QString::fromLatin1(key), other);
            }
            cli.setBrokerSection(section);
        }
        if (file == QLatin1String("module"))
            cli.setEnvironment(QStringLiteral("QELVO_BROKER_MODULE"), path);
        // Done after the settings are written and before the tool starts, so the tool meets the
        // unusable file at its first look.
        makeUnusable(kind, path);
        QStringList arguments = program == QLatin1String("qelvo")
            ? QStringList{QStringLiteral("--port"), QStringLiteral("COM2=") + sim.link()}
            : QStringList{QStringLiteral("watch"), QStringLiteral("--device"), sim.link(), QStringLiteral("--count"),
                          QStringLiteral("3")};
        // Quicker where nothing waits for the broker: the journal is read
        // once the link is up.
        if (program == QLatin1String("qelvo-cli") && file != QLatin1String("journal"))
            arguments << QStringLiteral("--interval") << QStringLiteral("100ms");
        if (!tls)
            arguments << QStringLiteral("--broker") << broker.url();
        // Started and not run to its end, because the window has to be watched and stopped from
        // here.
        QProcess tool;
        cli.start(tool, arguments, program);
        QByteArray err;
        if (program == QLatin1String("qelvo")) {
            // The file looked at, with the broker there, before it is stopped.
            QVERIFY(waitUntil(
                [&] {
                    // Reading takes the output out of the process, so it is gathered in err and
                    // put back in front of what finished() collects. Otherwise the count of lines
                    // below would miss the very line that was waited for.
                    err += tool.readAllStandardError();
                    return err.contains(path.toUtf8());
                },
                15000));
            ::kill(static_cast<pid_t>(tool.processId()), SIGTERM);
        }
        QElapsedTimer clock;
        clock.start();
        Result result = Cli::finished(tool);
        result.err.prepend(err);
        // finished() would wait up to 60 seconds and then kill the tool. The tighter limit makes a
        // tool that hangs on the file fail here with a plain message.
        QVERIFY2(clock.elapsed() < 30000, "the tool did not end by itself");
        QVERIFY2(result.status == 0, result.err.constData());
        // The three readings asked for were printed, so the bad file cost the watch nothing.
        if (program == QLatin1String("qelvo-cli"))
            QCOMPARE(result.out.count('\n'), 3);
        // The path may appear on one line only: the fault is reported, and it is not repeated.
        QVERIFY2(result.linesWith(path) == 1, result.err.constData());
    }

    // The last will names the port: after a port change, a tool that is
    // gone without a word leaves the new port offline, not the old one.
    void lastWillAfterAPortChange()
    {
        Stage stage;
        auto &[folder, broker, subscriber, cli] = stage;
        QVERIFY(subscriber.waitReady());
        // The link runs inside the test here and not in a started program, so the module to load
        // has to be named in this process's own environment, where it stays set afterwards.
        qputenv("QELVO_BROKER_MODULE", QFile::encodeName(binary(QStringLiteral("qelvo-broker.so"))));
        BrokerSettings settings;
        QString error;
        QVERIFY2(BrokerSettings::parseUrl(broker.url(), settings, error), qPrintable(error));
        settings.station = QStringLiteral("bench");
        settings.prefix = QStringLiteral("qelvo");
        auto link = std::make_unique<BrokerLink>(settings, folder.filePath(QStringLiteral("calibrations.csv")));
        // Set before start(), because the port is part of every topic and of the last will.
        link->setPort(QStringLiteral("COM2"));
        link->start();
        const auto online = [&](const char *port) {
            return subscriber.payloads(QStringLiteral("qelvo/bench/%1/online").arg(QLatin1String(port)));
        };
        QVERIFY(waitUntil([&] { return online("COM2") == QList<QByteArray>{"true"}; }, 5000));
        // MQTT fixes a will when the connection is opened, so the new port can only get into it
        // through a new connection. The link must also take the old port offline, since nobody
        // else would.
        link->setPort(QStringLiteral("COM3"));
        QVERIFY(waitUntil([&] { return online("COM3") == QList<QByteArray>{"true"}; }, 5000));
        // Once COM3 is online, COM2 must already have been declared offline, so a subscriber does
        // not see both ports as live.
        QCOMPARE(online("COM2"), QList<QByteArray>({"true", "false"}));
        link.reset(); // its connection dropped, no goodbye
        QVERIFY(waitUntil([&] { return online("COM3") == QList<QByteArray>({"true", "false"}); }, 5000));
        // The will of the last connection must name COM3 alone: a third message for COM2 would
        // mean that the old will was still in force.
        QCOMPARE(online("COM2").size(), 2);
    }

    // A broker that stalls while thousands of readings come: the client is
    // handed only a few of them, so that once the broker reads again it
    // gets what the sockets held, the few, and then the newest reading,
    // not the thousands.
    void readingsWhileTheBrokerStalls()
    {
        QTemporaryDir folder;
        ScriptedBroker stalled(ScriptedBroker::Kind::Stall);
        qputenv("QELVO_BROKER_MODULE", QFile::encodeName(binary(QStringLiteral("qelvo-broker.so"))));
        BrokerSettings settings;
        QString error;
        QVERIFY2(BrokerSettings::parseUrl(stalled.url(), settings, error), qPrintable(error));
        settings.station = QStringLiteral("bench");
        settings.prefix = QStringLiteral("qelvo");
        BrokerLink link(settings, folder.filePath(QStringLiteral("calibrations.csv")));
        link.setPort(QStringLiteral("COM2"));
        link.start();
        // The scripted broker accepts the connection from within the event loop that waitUntil
        // runs, so the link can connect although both ends are in one process.
        QVERIFY(waitUntil([&] { return link.isConnected(); }, 5000));
        // Has to wait until the link is connected, because the socket is found through the
        // accepted connection. With the small buffers only a little data can hide in the kernel,
        // so the link itself has to deal with the rest.
        stalled.shrinkClientBuffer();
        Measurement measurement;
        measurement.oxygen = {2090, OXYGEN_DECIMALS};
        constexpr int READINGS = 3000;
        for (int i = 0; i < READINGS; ++i) {
            link.measurementDecoded(measurement);
            // Gives the link its turn after each reading, as in a real run. Without it all
            // readings would arrive before the link could hand on a single one.
            QCoreApplication::processEvents();
        }
        // A value that none of the earlier readings has, so that finding 99.99 in the stream
        // proves the newest one came through.
        measurement.oxygen = {9999, OXYGEN_DECIMALS};
        link.measurementDecoded(measurement);
        stalled.resume();
        QVERIFY(waitUntil([&] { return stalled.received().contains("99.99"); }, 10000));
        // Each published reading carries its topic, so counting the topic's ending counts the
        // readings. Fewer than 3000 / 4 = 750 may arrive.
        const qsizetype arrived = stalled.received().count("/readings");
        QVERIFY2(arrived < READINGS / 4, qPrintable(QString::number(arrived)));
        link.stop();
    }

    // A module that others can change is not run: one line, no broker; one
    // of a build under umask 002, in the user's private group, is.
    void moduleOthersCanWrite_data()
    {
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<QString>("group"); // of file and folder; empty: the user's own
        QTest::addColumn<QString>("problem");
        QTest::newRow("666 in 777") << 0666 << 0777 << QString() << QStringLiteral("is writable by anyone");
        QTest::newRow("644 in 777") << 0644 << 0777 << QString() << QStringLiteral("lies in a folder writable by anyone");
        QTest::newRow("775 in 775, a group with others") << 0775 << 0755 << QStringLiteral("daemon")
                                                         << QStringLiteral("is writable by a group with other members");
        QTest::newRow("umask 002, private group") << 0775 << 0775 << QString() << QString();
    }
    void moduleOthersCanWrite()
    {
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        QFETCH(QString, group);
        QFETCH(QString, problem);
        Stage stage;
        auto &[folder, broker, subscriber, cli] = stage;
        QVERIFY(subscriber.waitReady());
        const QString modules = folder.filePath(QStringLiteral("modules"));
        const QString module = modules + QStringLiteral("/qelvo-broker.so");
        QVERIFY(QDir().mkpath(modules));
        // A copy, since its owner, group and mode are changed below and the module of the build
        // must stay as it is for the other tests.
        QVERIFY(QFile::copy(binary(QStringLiteral("qelvo-broker.so")), module));
        const passwd *me = ::getpwuid(::getuid());
        // An empty group in the table means the user's primary group, which is the private one on
        // systems that give each user a group.
        const struct group *chosen = group.isEmpty() ? ::getgrgid(me->pw_gid) : ::getgrnam(qPrintable(group));
        QVERIFY(chosen);
        // An ordinary user may hand a file only to groups he belongs to. Where that fails the row
        // is skipped, because it says nothing about the tool.
        if (::chown(QFile::encodeName(module).constData(), ::getuid(), chosen->gr_gid) != 0
            || ::chown(QFile::encodeName(modules).constData(), ::getuid(), chosen->gr_gid) != 0)
            QSKIP("the module's group cannot be changed here");
        // The rows without a group assume that the user is alone in his own. If others share it,
        // group write access is a real fault and the tool would be right to report it.
        if (group.isEmpty() && ModuleTrust::groupHasOthers(chosen->gr_gid, ::getuid()))
            QSKIP("the user's own group has other members here");
        // The modes are set by chmod and not at creation, so the umask cannot take bits away from
        // them.
        QCOMPARE(::chmod(QFile::encodeName(module).constData(), static_cast<mode_t>(fileMode)), 0);
        QCOMPARE(::chmod(QFile::encodeName(modules).constData(), static_cast<mode_t>(folderMode)), 0);
        Simulator sim(folder.path());
        cli.setEnvironment(QStringLiteral("QELVO_BROKER_MODULE"), module);
        const Result result = cli.run({QStringLiteral("watch"), QStringLiteral("--device"), sim.link(),
                                       QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--broker"),
                                       broker.url()});
        QCOMPARE(result.status, 0);
        // No problem in the table means that the module must be loaded: a silent run and both
        // online messages show that it was.
        if (problem.isEmpty()) {
            QVERIFY2(result.linesWith(QStringLiteral("broker")) == 0, result.err.constData());
            QVERIFY(waitUntil([&] { return subscriber.on(QStringLiteral("online")).size() == 2; }, 5000));
        } else {
            QVERIFY2(result.linesWith(QStringLiteral("no broker client: %1 %2; it is not loaded").arg(module, problem)) == 1,
                     result.err.constData());
            QVERIFY2(result.linesWith(QStringLiteral("broker")) == 1, result.err.constData());
            QVERIFY(subscriber.on(QStringLiteral("online")).isEmpty());
        }
    }

    // A broker that cannot be used costs one line; the watch goes on.
    void unusable_data()
    {
        QTest::addColumn<QStringList>("section");
        QTest::addColumn<QString>("line");
        // The url of this row is never tried. The password file is looked at first, and a
        // connection attempt would add a second line about the broker.
        QTest::newRow("password file of mode 0644")
            << QStringList{QStringLiteral("url=mqtt://127.0.0.1:1"), QStringLiteral("user=alice"),
                           QStringLiteral("password-file=SECRET")}
            << QStringLiteral("the password file SECRET has mode 0644, not 0600; the run goes on without the broker");
        // Names under .invalid are reserved and never resolve, so the lookup fails on every
        // machine.
        QTest::newRow("name not found") << QStringList{QStringLiteral("url=mqtt://no-such-broker.invalid")}
                                        << QStringLiteral("cannot look up the broker no-such-broker.invalid");
        QTest::newRow("not a url") << QStringList{QStringLiteral("url=tcp://broker")}
                                   << QStringLiteral("the broker url is not mqtt://HOST[:PORT]");
    }
    void unusable()
    {
        QFETCH(QStringList, section);
        QFETCH(QString, line);
        QTemporaryDir folder;
        const QString secret = folder.filePath(QStringLiteral("secret"));
        // Mode 0644: read and write for the owner, read for the group and for others. The last two
        // are what makes the tool turn the file down.
        writeFile(secret, "open-sesame\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        // The path is known only once this run's folder exists, so it is put into the settings and
        // into the expected message here.
        section.replaceInStrings(QStringLiteral("SECRET"), secret);
        line.replace(QStringLiteral("SECRET"), secret);
        Simulator sim(folder.path());
        Cli cli(folder.path());
        cli.setBrokerSection(section);
        const Result result = cli.run({QStringLiteral("watch"), QStringLiteral("--device"), sim.link(),
                                       QStringLiteral("--for"), QStringLiteral("2s")});
        QVERIFY2(result.status == 0, result.err.constData());
        // The watch went on and printed readings for its two seconds although no broker could be
        // used.
        QVERIFY(result.out.count('\n') >= 3);
        QVERIFY2(result.linesWith(line) == 1, result.err.constData());
        QVERIFY2(result.linesWith(QStringLiteral("broker")) == 1, result.err.constData());
        // The message names the password file, and it must not quote what is in it.
        QVERIFY(!result.err.contains("open-sesame"));
    }

private:
    // Declared before the broker, so that it is destroyed after it and the folder is not removed
    // under a broker that still writes there.
    std::unique_ptr<QTemporaryDir> m_sharedFolder;
    std::unique_ptr<Broker> m_sharedBroker;
};

// A main without a GUI: the tests need an event loop but no window of their own, since the window
// under test is a separate process.
QTEST_GUILESS_MAIN(TestBroker)
#include "tst_broker.moc"
