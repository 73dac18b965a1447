// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMap>
#include <QString>

#include <optional>

#include <sys/types.h>

// Where and how the tool publishes: the [broker] section of the settings
// file (the one PortSettings reads), with --broker overriding its url for
// one run. No url: no broker. A section that cannot be used costs one line
// and the tool runs on without a broker.
struct BrokerSettings
{
    bool tls = false;  // mqtts://
    QString host;
    quint16 port = 0;
    QString station;   // a topic level of its own
    QString prefix;    // one or more topic levels
    QString caFile;
    QString certificateFile;
    QString keyFile;
    QString user;
    QString passwordFile;
    QString password;  // read from passwordFile; never printed

    // The url as given, without anything secret: for messages.
    QString url() const;

    // mqtt://host[:port] (1883) or mqtts://host[:port] (8883); a bracketed
    // IPv6 address is a host. False with the reason in error.
    static bool parseUrl(const QString &url, BrokerSettings &settings, QString &error);
    // The section's values as read: nothing when there is no url, the
    // settings, or nothing with the reason in error. The password file is
    // named here and read by load().
    static std::optional<BrokerSettings> fromValues(const QMap<QString, QString> &values, const QString &hostName,
                                                    QString &error);
    // Why a password file of this kind, mode and owner cannot be used by
    // the user uid; empty when it can.
    static QString passwordFileProblem(mode_t mode, uid_t owner, uid_t uid);

    // Reads the section of filePath; urlOverride (when not null) replaces
    // its url. Nothing, with error empty, when no broker is asked for;
    // nothing with error set when the section cannot be used.
    static std::optional<BrokerSettings> load(const QString &filePath, const QString &urlOverride, QString &error);
};
