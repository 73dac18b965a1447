// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "broker/BrokerClient.h"
#include "broker/BrokerSettings.h"
#include "broker/JournalCursor.h"
#include "broker/ReadingQueue.h"
#include "protocol/MeasurementDecoding.h"
#include "protocol/StatusDecoding.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class HostLookup;
class QSocketNotifier;

// The tool's link to an MQTT broker, driven from the event loop with no
// thread of its own: the broker's name is looked up asynchronously, the
// client connects without waiting, and socket notifiers and a timer do the
// rest, so that a slow or silent broker never holds up a poll step.
//
// It publishes online (true, and false as the last will and on a clean
// stop), each reading while connected (dropped while not, and the oldest
// dropped while the broker is slow to take them), the status when it
// changes, and every journal row after the cursor, in order, moving the
// cursor on only as the broker acknowledges them. It speaks MQTT 5, so that
// a row the broker refuses stays owed; only a broker that refuses MQTT 5
// is spoken to in 3.1.1. A fault costs one line when it begins and one when
// it ends; it tries again 1 s later, doubling to 60 s, and starts again
// from 1 s only after a link that held for 30 s. The client itself comes
// from a module loaded on start().
class BrokerLink : public QObject
{
    Q_OBJECT

public:
    BrokerLink(const BrokerSettings &settings, const QString &journalPath, QObject *parent = nullptr);
    ~BrokerLink() override;

    // The port the readings and the status come from: a topic level.
    void setPort(const QString &port);
    // The port's device is the simulator's: the readings and the status
    // are marked as simulated, and the rows published are those of the
    // simulated journal beside the journal given, marked too. The other
    // journal's rows wait, behind their own cursor, until it is back.
    void setSimulated(bool simulated);
    void start();
    // online=false, what is acknowledged by then counted, and a clean
    // disconnect; waits at most a second, and only when connected.
    void stop();

    void measurementDecoded(const Measurement &measurement);
    void statusDecoded(const StatusResult &status);
    // A poll step is over (its rows written): the time for the cursor's
    // file and for new rows, which are also looked for once a second.
    void journalWritten();

    bool isConnected() const { return m_state == State::Connected; }

    static constexpr int FIRST_RETRY_MS = 1000;
    static constexpr int LAST_RETRY_MS = 60000;
    static constexpr int CONNACK_WAIT_MS = 10000;
    static constexpr int ROWS_IN_FLIGHT = 20;
    static constexpr int HELD_MS = 30000; // a link that held this long starts the backoff anew
    static constexpr int READINGS_IN_FLIGHT = 4;
    static constexpr int READINGS_HELD = 2;

private:
    enum class State { Idle, Resolving, Connecting, Connected, Waiting };
    enum class Fault { None, Dns, Down, Lost, Credentials, Refused, Tls, Setup };
    struct Flight
    {
        int mid;
        qint64 end;
        QByteArray line;
        bool acknowledged = false;
        int reason = 0; // the broker's, 0x80 and more a refusal
    };

    void resolve();
    void connectTo(const QString &address);
    void drop();
    void failed(Fault fault, const QString &reason);
    void updateNotifiers();
    // A connection being made that has failed: said, and true.
    bool connectingFailed();
    void onReadable();
    void onWritable();
    void onMisc();
    void onConnack(int rc);
    void onDisconnect(int rc);
    void onPublished(int mid, int reason);
    void rowsRefused(int reason);
    void sendReadings();
    void loopFailed(const BrokerClient::Outcome &outcome);
    void publishRows();
    // The cursor's file, replaced and synced: never inside a poll step.
    void storeCursor();
    // Where the journal published now is to be taken up.
    void loadCursor();
    bool publish(const QString &leaf, const QByteArray &payload, int qos, bool retain, int *mid = nullptr,
                 const QString &port = QString());
    QString topic(const QString &port, const QString &leaf) const;

    BrokerSettings m_settings;
    BrokerClient::Protocol m_protocol = BrokerClient::Protocol::V5;
    QElapsedTimer m_connectedFor;
    QString m_realJournal;
    QString m_journalPath; // the journal published now
    bool m_simulated = false;
    JournalCursor m_cursor;
    QString m_port;
    State m_state = State::Idle;
    Fault m_fault = Fault::None;
    bool m_started = false;
    bool m_everConnected = false;
    int m_retryMs = FIRST_RETRY_MS;
    std::unique_ptr<HostLookup> m_lookup;
    std::unique_ptr<BrokerClient> m_client;
    bool m_open = false; // the client holds a connection's state
    std::unique_ptr<QSocketNotifier> m_read;
    std::unique_ptr<QSocketNotifier> m_write;
    QTimer m_misc;
    QTimer m_retry;
    QTimer m_connackWait;
    QString m_lastLibraryError;
    int m_pendingConnack = -1;   // set by the callback, acted on after it
    bool m_pendingDisconnect = false;

    // The journal: rows after m_acknowledged go out, up to m_sent.
    QStringList m_header;
    qint64 m_acknowledged = 0;
    qint64 m_sent = 0;
    QList<Flight> m_flights;
    QTimer m_rowRetry;       // after a refusal: the rows wait for it
    int m_rowRetryMs = FIRST_RETRY_MS;
    QString m_refusal;       // the refusal said, until a row is taken again
    QString m_journalFailure; // the reason the journal cannot be read, said once
    qint64 m_skippedTo = 0;  // bytes that are no row, said up to here
    QString m_cursorFailure;
    QByteArray m_cursorLine;   // the last row acknowledged
    bool m_cursorOwed = false; // acknowledged further than the file says
    bool m_stepDriven = false; // journalWritten() comes after each step

    QByteArray m_statusContent; // the last status, published or owed
    ReadingQueue m_readings{READINGS_IN_FLIGHT, READINGS_HELD};
    bool m_handing = false;  // inside the call that hands a reading over
    int m_writtenAtOnce = -1; // the reading that call wrote
};
