// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/MyCom.h"

#include "session/PortAdvice.h"
#include "session/PortMap.h"
#include "session/ReleaseOnExit.h"

#include <QDeadlineTimer>
#include <QSerialPort>

#include <cstring>

#ifdef Q_OS_UNIX
#include "session/SimulatedDevice.h"

#include <termios.h>
#endif

namespace {
const QString UNCONFIGURABLE = QStringLiteral("the line cannot be configured");

bool isSimulatedDevice(const QString &path)
{
#ifdef Q_OS_UNIX
    return SimulatedDevice::isSimulated(path);
#else
    Q_UNUSED(path);
    return false;
#endif
}
} // namespace

MyCom::MyCom(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<PortFailure>();
}

MyCom::~MyCom()
{
    CloseCom();
}

void MyCom::fail(PortFailure::Kind kind, std::int32_t index, const QString &name, const QString &path,
                 const QString &reason, bool busy)
{
    Q_EMIT failed(PortFailure{kind, index, name, path, reason, busy});
}

std::intptr_t MyCom::OpenCom(std::int32_t index, std::int32_t baud)
{
    const QString slot = PortMap::portName(index);
    const QString path = PortMap::devicePath(slot);
    const QString name = PortMap::knownName(slot);
    // The technician has chosen a port: no lost one is waited for now.
    m_lost = false;

    auto *port = new QSerialPort;
    port->setPortName(path);
    // QSerialPort opens exclusively (lock file and TIOCEXCL), and makes the
    // line raw while it opens: no echo, no line editing, no character
    // translation, or binary frames would be mangled. It also sets the flow
    // control to none, so the driver's is read first and put back.
    m_driverSettings.readFrom(path);
    const bool opened = port->open(QIODevice::ReadWrite);
    m_driverSettings.release();
    if (!opened) {
        const QSerialPort::SerialPortError error = port->error();
        QString reason = port->errorString();
        delete port;
        if (error == QSerialPort::PermissionError && PortAdvice::permissionMissing(path))
            reason += PortAdvice::permissionAdvice(path);
        if (error == QSerialPort::UnsupportedOperationError) {
            // It opened, but its line settings cannot be read: it is no
            // serial line (QSerialPort reads them while opening, and has
            // closed the device once already).
            fail(PortFailure::Kind::StateUnreadable, index, name, path, reason);
            return -1;
        }
        // Refused although the user may open it: it is held elsewhere.
        const bool busy = error == QSerialPort::PermissionError && !PortAdvice::permissionMissing(path);
        fail(PortFailure::Kind::CannotOpen, index, name, path, reason, busy);
        return 0;
    }
    if (const std::optional<PortFailure::Kind> failure = configure(port, baud)) {
        fail(*failure, index, name, path, UNCONFIGURABLE);
        return -1;
    }
    m_hCom = port;
    ReleaseOnExit(this, [this] { CloseCom(); }); // its lock file
    m_name = name;
    m_path = path;
    m_identity = DeviceIdentity::of(path);
    m_simulated = isSimulatedDevice(path);
    watch(port);
    return reinterpret_cast<std::intptr_t>(port);
}

bool MyCom::ReopenCom(std::int32_t baud)
{
    if (!m_lost || m_hCom || !reopenRefusal().isEmpty())
        return false;
    auto *port = new QSerialPort;
    port->setPortName(m_path);
    m_driverSettings.readFrom(m_path);
    const bool opened = port->open(QIODevice::ReadWrite);
    m_driverSettings.release();
    if (!opened) {
        delete port;
        return false;
    }
    if (configure(port, baud))
        return false;
    m_hCom = port;
    ReleaseOnExit(this, [this] { CloseCom(); }); // its lock file
    m_lost = false;
    m_simulated = isSimulatedDevice(m_path);
    watch(port);
    return true;
}

QString MyCom::reopenRefusal() const
{
    return DeviceIdentity::refusal(m_identity, DeviceIdentity::of(m_path));
}

void MyCom::watch(Handle handle)
{
    // A pulled adapter shows as a resource error, or as a read that finds
    // the line readable but gets nothing; a pty whose other side closed as
    // either. The device is closed right away, or QSerialPort would go on
    // being told, at full speed, that the line is readable.
    QObject::connect(handle, &QSerialPort::errorOccurred, handle, [this, handle](QSerialPort::SerialPortError error) {
        if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError && error != QSerialPort::WriteError)
            return;
        // A read that gets nothing leaves a stale system error behind.
        if (m_failure.isEmpty())
            m_failure = error == QSerialPort::ReadError ? QStringLiteral("the line hung up") : handle->errorString();
        // Not here, inside QSerialPort's own call, but as soon as it returns.
        QMetaObject::invokeMethod(this, [this] { loseOnFailure(); }, Qt::QueuedConnection);
    });
    QObject::connect(handle, &QIODevice::readyRead, this, &MyCom::takeIn);
}

void MyCom::loseOnFailure()
{
    if (m_hCom && !m_failure.isEmpty())
        LoseCom(QString(m_failure)); // a copy: losing clears it
}

void MyCom::LoseCom(const QString &reason)
{
    if (!m_hCom)
        return;
    release();
    m_lost = true;
    Q_EMIT lost(reason);
}

int MyCom::ConfigureCom(Handle handle, std::int32_t baud)
{
    if (const std::optional<PortFailure::Kind> failure = configure(handle, baud)) {
        fail(*failure, -1, QString(), QString(), UNCONFIGURABLE);
        return 0;
    }
    return 1;
}

std::optional<PortFailure::Kind> MyCom::configure(Handle handle, std::int32_t baud)
{
    handle->setBreakEnabled(false);

    // Every read is taken into the backlog at once; the bound only keeps
    // one read from the driver small.
    handle->setReadBufferSize(READ_CHUNK_SIZE);

#ifdef Q_OS_UNIX
    termios current{};
    if (::tcgetattr(handle->handle(), &current) != 0) {
        handle->close();
        delete handle;
        return PortFailure::Kind::StateUnreadable;
    }
#endif

    const bool configured = handle->setBaudRate(baud) && handle->setDataBits(QSerialPort::Data8)
        && handle->setParity(QSerialPort::NoParity) && handle->setStopBits(QSerialPort::OneStop);
#ifdef Q_OS_UNIX
    // Only those four are the tool's: the flow control is put back as the
    // driver had it before the open.
    const bool kept = configured && m_driverSettings.applyTo(handle->handle());
#else
    const bool kept = configured;
#endif
    if (!kept) {
        handle->close();
        delete handle;
        return PortFailure::Kind::SettingsFailed;
    }
    return std::nullopt;
}

void MyCom::CloseCom()
{
    m_lost = false;
    release();
}

void MyCom::release()
{
    if (!m_hCom)
        return;
    // Its error signal goes with it; a call it queued finds no failure.
    QObject::disconnect(m_hCom, nullptr, nullptr, nullptr);
    m_failure.clear();
    m_backlog.clear();
    m_hCom->close();
    delete m_hCom;
    m_hCom = nullptr;
    ForgetOnExit(this);
}

void MyCom::takeIn()
{
    if (!m_hCom)
        return;
    // As many as there are: readAll would take a buffer of its own size
    // for every byte of noise.
    const qint64 available = m_hCom->bytesAvailable();
    if (available <= 0)
        return;
    m_backlog.append(m_hCom->read(available));
    // The trace still sees what is dropped, so that it lines up with what
    // the other end sent.
    const qsizetype dropped = m_backlog.size() - BACKLOG_SIZE;
    if (dropped > 0) {
        Q_EMIT bytesPassed(true, m_backlog.first(dropped));
        m_backlog.remove(0, dropped);
    }
    Q_EMIT arrived();
}

// Whatever the driver holds, a chunk at a time, without waiting; a line
// that never stops talking still lets the caller go on.
void MyCom::drain()
{
    constexpr int MOST_READS = 64;
    takeIn();
    for (int i = 0; i < MOST_READS && m_hCom && m_hCom->waitForReadyRead(0); ++i)
        takeIn();
}

int MyCom::ReadCom(std::uint8_t *buffer, std::int32_t count)
{
    if (!m_hCom || count <= 0)
        return 1;
    drain();
    const qsizetype read = std::min<qsizetype>(count, m_backlog.size());
    if (read > 0) {
        std::memcpy(buffer, m_backlog.constData(), static_cast<std::size_t>(read));
        Q_EMIT bytesPassed(true, m_backlog.first(read));
        m_backlog.remove(0, read);
    }
    loseOnFailure();
    return 1;
}

void MyCom::ClearInput()
{
    if (!m_hCom)
        return;
    // The trace still sees what arrived, so that it lines up with what the
    // other end sent.
    drain();
    if (!m_backlog.isEmpty())
        Q_EMIT bytesPassed(true, m_backlog);
    m_backlog.clear();
    m_hCom->clear(QSerialPort::Input);
}

int MyCom::WriteCom(const std::uint8_t *buffer, std::int32_t count)
{
    if (!m_hCom)
        return 1;
    if (count == 0)
        count = static_cast<std::int32_t>(std::strlen(reinterpret_cast<const char *>(buffer)));
    if (count <= 0)
        return 1;
    m_hCom->write(reinterpret_cast<const char *>(buffer), count);
    const QDeadlineTimer deadline(WRITE_TIMEOUT_MS, Qt::PreciseTimer);
    while (m_hCom->bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!m_hCom->waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            break;
    }
    // What has not left by now is dropped, so that no stale bytes go out
    // later.
    const qint64 left = count - m_hCom->bytesToWrite();
    if (m_hCom->bytesToWrite() > 0)
        m_hCom->clear(QSerialPort::Output);
    if (left > 0)
        Q_EMIT bytesPassed(false, QByteArray(reinterpret_cast<const char *>(buffer), left));
    loseOnFailure();
    return 1;
}
