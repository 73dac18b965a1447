// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/SimulatedDevice.h"

#include "session/RuntimeFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// More than any device path.
constexpr qsizetype ENTRY_BYTES = 4096;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The character device at path, links followed.
bool deviceNumber(const QString &path, dev_t &number)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(native(path).constData(), &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    number = info.st_rdev;
    return true;
}

// The devices of the simulators this process started, by the path given.
QHash<QString, dev_t> &startedHere()
{
    static QHash<QString, dev_t> devices;
    return devices;
}

// The announcement of a device: by its number, so that every path to it
// finds the same one.
QString entryOf(dev_t number)
{
    return SimulatedDevice::folder() + QStringLiteral("/tty-%1-%2").arg(major(number)).arg(minor(number));
}
} // namespace

SimulatedDevice::~SimulatedDevice()
{
    withdraw();
}

QString SimulatedDevice::folder()
{
    const QString runtime = RuntimeFolder();
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/qelvo-sim");
}

bool SimulatedDevice::announce(const QString &path, QString &error)
{
    withdraw();
    dev_t number{};
    if (!deviceNumber(path, number)) {
        error = QStringLiteral("%1 is not a character device").arg(path);
        return false;
    }
    const QString runtime = RuntimeFolder();
    if (!IsPrivateFolder(runtime)) {
        error = QStringLiteral("%1 is not a folder of this user's alone")
                    .arg(runtime.isEmpty() ? QStringLiteral("the runtime folder") : runtime);
        return false;
    }
    const QString announcements = folder();
    if (::mkdir(native(announcements).constData(), 0700) != 0 && errno != EEXIST) {
        error = QStringLiteral("cannot make %1: %2").arg(announcements, systemError());
        return false;
    }
    if (!IsPrivateFolder(announcements)) {
        error = QStringLiteral("%1 is not a folder of this user's alone").arg(announcements);
        return false;
    }
    // Written and locked under a name of its own, then put in place whole:
    // a front end never finds it half written or not yet locked.
    const QString entry = entryOf(number);
    const QString part = QStringLiteral("%1.%2.part").arg(entry).arg(QCoreApplication::applicationPid());
    const int descriptor =
        ::open(native(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0) {
        error = QStringLiteral("cannot write %1: %2").arg(part, systemError());
        return false;
    }
    const QByteArray text = native(path) + '\n';
    const bool written = ::write(descriptor, text.constData(), size_t(text.size())) == text.size()
        && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::rename(native(part).constData(), native(entry).constData()) == 0;
    if (!written) {
        error = QStringLiteral("cannot write %1: %2").arg(entry, systemError());
        ::unlink(native(part).constData());
        ::close(descriptor);
        return false;
    }
    m_entry = entry;
    m_descriptor = descriptor;
    return true;
}

void SimulatedDevice::withdraw()
{
    if (m_descriptor < 0)
        return;
    // Only while the name is still ours: a later simulator on the same
    // device number may have replaced it.
    struct stat held {}, named {};
    if (::fstat(m_descriptor, &held) == 0 && ::lstat(native(m_entry).constData(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        ::unlink(native(m_entry).constData());
    ::close(m_descriptor);
    m_descriptor = -1;
    m_entry.clear();
}

void SimulatedDevice::started(const QString &path)
{
    dev_t number{};
    if (deviceNumber(path, number))
        startedHere().insert(path, number);
}

// By the path: the simulator's link may be gone by now.
void SimulatedDevice::ended(const QString &path)
{
    startedHere().remove(path);
}

bool SimulatedDevice::isSimulated(const QString &path)
{
    dev_t number{};
    if (!deviceNumber(path, number))
        return false;
    for (const dev_t started : std::as_const(startedHere())) {
        if (started == number)
            return true;
    }
    // Read only from folders that no one else can write, and only a
    // regular file of this user's that no one else can change.
    if (!IsPrivateFolder(RuntimeFolder()) || !IsPrivateFolder(folder()))
        return false;
    const int descriptor = ::open(native(entryOf(number)).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat info {};
    bool simulated = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    // A lock that can be taken is held by no simulator: it was killed.
    if (simulated && ::flock(descriptor, LOCK_SH | LOCK_NB) == 0)
        simulated = false;
    if (simulated) {
        QByteArray text(ENTRY_BYTES, '\0');
        const ssize_t read = ::read(descriptor, text.data(), size_t(text.size()));
        text.truncate(read > 0 ? qsizetype(read) : 0);
        dev_t named{};
        simulated = text.endsWith('\n') && deviceNumber(QFile::decodeName(text.chopped(1)), named) && named == number;
    }
    ::close(descriptor);
    return simulated;
}
