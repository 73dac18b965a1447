// SPDX-License-Identifier: GPL-3.0-or-later

#include "broker/BrokerSettings.h"

#include "session/RegularFile.h"

#include <QFile>
#include <QSysInfo>
#include <QSettings>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString GROUP = QStringLiteral("broker");
// The keys fromValues() accepts. Another key in the section, such as a misspelt one, is an error
// rather than passed over, so a new setting has to be added here as well as read there.
const QStringList KEYS{
    QStringLiteral("url"),      QStringLiteral("station"),          QStringLiteral("prefix"),
    QStringLiteral("ca-file"),  QStringLiteral("certificate-file"), QStringLiteral("key-file"),
    QStringLiteral("user"),     QStringLiteral("password-file"),
};

// The url is not repeated: a password written into it by mistake stays
// out of the message.
const QString NOT_A_URL = QStringLiteral("the broker url is not mqtt://HOST[:PORT] or mqtts://HOST[:PORT]");

// A level may not hold the wildcards, and a station is one level. A topic
// that starts with '$' is the broker's own: a broker refuses it, or takes it
// for its own statistics.
bool usableTopic(const QString &text, bool oneLevel)
{
    // The '$' test is for the prefix alone: topic() puts the prefix in front of the station, so a
    // station cannot come first in a topic.
    if (text.isEmpty() || text.contains(QLatin1Char('+')) || text.contains(QLatin1Char('#'))
        || text.contains(QChar(0)) || (!oneLevel && text.startsWith(QLatin1Char('$'))))
        return false;
    if (oneLevel)
        return !text.contains(QLatin1Char('/'));
    // A slash at either end, or two in a row, would make an empty level: "plant/line2" passes,
    // "/plant", "plant/" and "plant//line2" do not.
    return !text.startsWith(QLatin1Char('/')) && !text.endsWith(QLatin1Char('/'))
        && !text.contains(QStringLiteral("//"));
}

// One read of at most a small file; the password is its first line.
bool readPassword(const QString &path, QString &password, QString &error)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW | O_NONBLOCK: the file checked is the file read, and a
    // FIFO put there does not hold the tool.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A symbolic link as the last part of path ends here too: with O_NOFOLLOW the open fails with
    // ELOOP.
    if (fd < 0) {
        error = QStringLiteral("cannot read the password file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat status{};
    if (::fstat(fd, &status) != 0) {
        error = QStringLiteral("cannot read the password file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    const QString problem = BrokerSettings::passwordFileProblem(status.st_mode, status.st_uid, ::getuid());
    if (!problem.isEmpty()) {
        error = QStringLiteral("the password file %1 %2").arg(path, problem);
        ::close(fd);
        return false;
    }
    QByteArray bytes(4096, Qt::Uninitialized);
    const ssize_t got = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    // A full buffer may mean that more follows, so it counts as too long: 4095 bytes is the most a
    // file may hold. The limit is on the whole file, not on its first line.
    if (got < 0 || got == bytes.size()) {
        error = got < 0 ? QStringLiteral("cannot read the password file %1").arg(path)
                        : QStringLiteral("the password file %1 is too long for a password").arg(path);
        return false;
    }
    bytes.truncate(got);
    // The first line, without its line break.
    const qsizetype end = bytes.indexOf('\n');
    if (end >= 0)
        bytes.truncate(end);
    // For a file with CRLF line ends: "abc\r\n" was cut to "abc\r" above and gives "abc" here.
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    password = QString::fromUtf8(bytes);
    return true;
}
} // namespace

QString BrokerSettings::url() const
{
    const QString shownHost = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), shownHost).arg(port);
}

bool BrokerSettings::parseUrl(const QString &text, BrokerSettings &settings, QString &error)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts"))) {
        error = NOT_A_URL;
        return false;
    }
    // A password in the url would end up in messages and in the process
    // list: it belongs in the password file.
    if (!url.userInfo().isEmpty()) {
        error = QStringLiteral("the broker url may not hold a user or password; use user and password-file");
        return false;
    }
    // Only scheme, host and port are taken over, so a path, query or fragment is refused rather
    // than silently dropped. A lone "/" after the host is let through.
    if (url.host().isEmpty() || (!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery()
        || url.hasFragment()) {
        error = NOT_A_URL;
        return false;
    }
    // From here on settings is written to, so a port refused below leaves tls and host changed.
    // fromValues() drops the whole object when this returns false.
    settings.tls = scheme == QLatin1String("mqtts");
    settings.host = url.host();
    // The default depends on the scheme, which is why tls is set first. An explicit ":0" is
    // returned as it is and stops at the check below.
    const int port = url.port(settings.tls ? 8883 : 1883);
    if (port <= 0 || port > 65535) {
        error = NOT_A_URL;
        return false;
    }
    settings.port = static_cast<quint16>(port);
    return true;
}

std::optional<BrokerSettings> BrokerSettings::fromValues(const QMap<QString, QString> &values, const QString &hostName,
                                                         QString &error)
{
    error.clear();
    // This comes before the look at the url, so an unknown key is reported even in a section that
    // asks for no broker.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!KEYS.contains(it.key())) {
            error = QStringLiteral("the broker setting '%1' is not known").arg(it.key());
            return std::nullopt;
        }
    }
    const QString url = values.value(QStringLiteral("url")).trimmed();
    if (url.isEmpty())
        return std::nullopt;
    BrokerSettings settings;
    if (!parseUrl(url, settings, error))
        return std::nullopt;
    // The defaults stand in only for a missing key. A station that is there but empty stays empty
    // and is refused below; it does not fall back to the host name.
    settings.station = values.value(QStringLiteral("station"), hostName).trimmed();
    settings.prefix = values.value(QStringLiteral("prefix"), QStringLiteral("qelvo")).trimmed();
    if (!usableTopic(settings.station, true)) {
        error = QStringLiteral("the station '%1' cannot be a topic level (no '/', '+' or '#', not empty)")
                    .arg(settings.station);
        return std::nullopt;
    }
    if (!usableTopic(settings.prefix, false)) {
        error = QStringLiteral("the prefix '%1' cannot start a topic (no '+' or '#', no empty level, no '$' first)")
                    .arg(settings.prefix);
        return std::nullopt;
    }
    settings.caFile = values.value(QStringLiteral("ca-file"));
    settings.certificateFile = values.value(QStringLiteral("certificate-file"));
    settings.keyFile = values.value(QStringLiteral("key-file"));
    settings.user = values.value(QStringLiteral("user"));
    settings.passwordFile = values.value(QStringLiteral("password-file"));
    // True when exactly one of the two is empty; both set or both empty pass.
    if (settings.certificateFile.isEmpty() != settings.keyFile.isEmpty()) {
        error = QStringLiteral("certificate-file and key-file go together");
        return std::nullopt;
    }
    // The key file needs no test of its own: after the check above it is set exactly when the
    // certificate is.
    if (!settings.tls && !(settings.caFile.isEmpty() && settings.certificateFile.isEmpty())) {
        error = QStringLiteral("ca-file, certificate-file and key-file need an mqtts:// url");
        return std::nullopt;
    }
    // MQTT 3.1.1 does not allow a password without a user name. A user without a password file
    // passes.
    if (!settings.passwordFile.isEmpty() && settings.user.isEmpty()) {
        error = QStringLiteral("a password-file needs a user");
        return std::nullopt;
    }
    return settings;
}

// Only the first problem found is returned. readPassword() puts the text straight after the file's
// name in its message, so each one has to read on from there.
QString BrokerSettings::passwordFileProblem(mode_t mode, uid_t owner, uid_t uid)
{
    if (!S_ISREG(mode))
        return QStringLiteral("is not a regular file");
    if (owner != uid)
        return QStringLiteral("is not owned by the user");
    // The mask takes in the setuid, setgid and sticky bits too, and the match is exact: 0644 gives
    // "has mode 0644, not 0600", and the stricter 0400 is refused as well.
    if ((mode & 07777) != 0600)
        return QStringLiteral("has mode %1, not 0600").arg(mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

std::optional<BrokerSettings> BrokerSettings::load(const QString &filePath, const QString &urlOverride, QString &error)
{
    error.clear();
    QMap<QString, QString> values;
    // Only a regular file is read: a FIFO there would hold the tool. One
    // that is not is said by the ports' settings, read from the same file.
    QString unread;
    if (RegularFile::check(filePath, unread)) {
        QSettings settings(filePath, QSettings::IniFormat);
        settings.beginGroup(GROUP);
        for (const QString &key : settings.childKeys()) {
            const QVariant value = settings.value(key);
            // An unquoted comma makes a list of the value.
            values.insert(key, value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                                        : value.toString());
        }
    }
    // Null and empty differ here: null keeps the file's url, while an empty override replaces it
    // with none, which turns the broker off for this run.
    if (!urlOverride.isNull())
        values.insert(QStringLiteral("url"), urlOverride);
    std::optional<BrokerSettings> settings = fromValues(values, QSysInfo::machineHostName(), error);
    if (!settings)
        return std::nullopt;
    // Last, so that the password file is opened only for settings fromValues() has accepted. A
    // failure here gives up the broker as a whole, not just the password.
    if (!settings->passwordFile.isEmpty() && !readPassword(settings->passwordFile, settings->password, error))
        return std::nullopt;
    return settings;
}
