// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/BrokerPublishing.h"

#include "app/CQelvoDlg.h"
#include "broker/BrokerLink.h"
#include "broker/BrokerLogging.h"
#include "session/PortMap.h"
#include "session/PortSettings.h"

// Builds the broker link from the port settings file and the override, then feeds it from the
// session's signals. A usable configuration gives an object owning the link; otherwise the caller
// gets null. Attaching only makes connections: the link starts when a handshake ends, a port fails
// or the port changes, then receives decoded replies until the dialog finishes.
std::unique_ptr<BrokerPublishing> BrokerPublishing::fromSettings(const QString &urlOverride, const QString &journalPath)
{
    QString error;
    const std::optional<BrokerSettings> settings =
        BrokerSettings::load(PortSettings::defaultFilePath(), urlOverride, error);
    if (!settings) {
        // An empty error means no broker was asked for, so null is returned silently.
        if (!error.isEmpty())
            qCWarning(lcBroker).noquote() << QStringLiteral("%1; the tool runs without the broker").arg(error);
        return nullptr;
    }
    // std::make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<BrokerPublishing>(new BrokerPublishing(std::make_unique<BrokerLink>(*settings, journalPath)));
}

BrokerPublishing::BrokerPublishing(std::unique_ptr<BrokerLink> link) : m_link(std::move(link)) {}

// Defined here because the header only forward-declares BrokerLink, and unique_ptr needs the
// complete type to delete it.
BrokerPublishing::~BrokerPublishing() = default;

void BrokerPublishing::attach(CQelvoDlg &dlg)
{
    // The lambdas below hold this raw pointer, so this object must outlive the connections, which
    // end with the dialog or the session.
    BrokerLink *link = m_link.get();
    InstrumentSession &session = dlg.session();
    // Runs again on each later handshake, failure or port change, so start() is called repeatedly;
    // the simulated flag and port are set before it each time.
    const auto portKnown = [link, &session](const QString &port) {
        link->setSimulated(session.com().simulated());
        link->setPort(port);
        link->start();
    };
    // The window opens its first port as it initialises: the handshake's
    // end, or the failure to open it, names the port.
    QObject::connect(&session, &InstrumentSession::handshakeFinished, &dlg,
                     [portKnown, &session] { portKnown(session.com().portName()); });
    QObject::connect(&session, &InstrumentSession::portFailed, &dlg,
                     [portKnown](const PortFailure &failure) { portKnown(failure.name); });
    QObject::connect(&session, &InstrumentSession::portChanged, &dlg,
                     [portKnown](int index) { portKnown(PortMap::portName(index)); });
    // The device back at a lost port's path may be another simulator's, or
    // no simulator's.
    QObject::connect(&session, &InstrumentSession::portBack, &dlg,
                     [link, &session] { link->setSimulated(session.com().simulated()); });
    QObject::connect(&session, &InstrumentSession::measurementDecoded, &dlg,
                     [link](const Measurement &m) { link->measurementDecoded(m); });
    QObject::connect(&session, &InstrumentSession::statusDecoded, &dlg,
                     [link](const StatusResult &s) { link->statusDecoded(s); });
    QObject::connect(&session, &InstrumentSession::stepFinished, &dlg, [link] { link->journalWritten(); });
    // QDialog emits finished before exec() returns, so the link stops before DoModal reaches
    // OnDestroy and stops the session.
    QObject::connect(&dlg, &QDialog::finished, &dlg, [link] { link->stop(); });
}
