// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/Frames.h"
#include "protocol/ReplyScan.h"
#include "session/DeviceIdentity.h"
#include "session/DriverLineSettings.h"
#include "session/PortFailure.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>

class QSerialPort;

// The instrument's serial port: opened by index at a fixed 8N1 line format,
// the rest of the line's settings as the driver has them, read without
// waiting, written with a time-out. It shows and prints nothing: whoever
// uses it hears of failures through its signals.
class MyCom : public QObject
{
    Q_OBJECT

public:
    using Handle = QSerialPort *;

    explicit MyCom(QObject *parent = nullptr);
    ~MyCom() override;
    MyCom(const MyCom &) = delete;
    MyCom &operator=(const MyCom &) = delete;

    // The new handle (non-zero) on success, 0 when the port cannot be
    // opened, -1 when it opened but could not be configured. A port that is
    // already held is not closed here: callers close first.
    std::intptr_t OpenCom(std::int32_t index, std::int32_t baud);
    // 1 on success; 0 on failure, the handle then being closed already.
    int ConfigureCom(Handle handle, std::int32_t baud);
    void CloseCom();
    // Stores only the bytes that have already arrived, at most count, at
    // the start of buffer; the rest of buffer keeps what it held. Always 1.
    int ReadCom(std::uint8_t *buffer, std::int32_t count);
    // The next bytes a read would take, at most count, left unread.
    QByteArray PeekCom(qsizetype count) const { return m_backlog.first(std::min(count, m_backlog.size())); }
    // Count 0 means the bytes before the first zero byte. Gives up after
    // 1000 ms and drops what has not left by then. Always 1.
    int WriteCom(const std::uint8_t *buffer, std::int32_t count);
    // Drops what has arrived and not been read, both here and in the
    // driver: a reply answers only the request written next.
    void ClearInput();

    bool isOpen() const { return m_hCom != nullptr; }
    Handle handle() const { return m_hCom; }

    // When the open device goes away (the adapter is pulled), the handle is
    // closed at once and the port counts as lost until it is opened again,
    // by ReopenCom or by any OpenCom or CloseCom; lost() says why.
    bool isLost() const { return m_lost; }
    void LoseCom(const QString &reason);
    // Opens the lost device again, quietly: no failure is signalled. False
    // when it cannot be opened yet, or when what is at its path now is not
    // the device first opened there (reopenRefusal() says why).
    bool ReopenCom(std::int32_t baud);
    // Empty when the device now at the lost one's path may be taken for it.
    QString reopenRefusal() const;
    // What the device was at the last successful OpenCom.
    const DeviceIdentity &identity() const { return m_identity; }
    // The port name and device of the last successful open.
    QString portName() const { return m_name; }
    QString devicePath() const { return m_path; }
    // The device was the simulator's when it was last opened.
    bool simulated() const { return m_simulated; }

    static constexpr int WRITE_TIMEOUT_MS = 1000;
    // Unread input is taken from the driver as it arrives and kept here,
    // the newest bytes only, as many as one status scan reads; older ones
    // are dropped as newer ones come. A late reply thus waits for the next
    // scan, while noise takes no memory and leaves nothing behind that
    // would keep the readings from being current once it stops.
    static constexpr qsizetype BACKLOG_SIZE = qsizetype(STATUS_REPLY_SIZE) * REPLY_SCAN_READS;
    qsizetype backlog() const { return m_backlog.size(); }
    // What one read from the driver takes at most.
    static constexpr qint64 READ_CHUNK_SIZE = 4096;

Q_SIGNALS:
    // The port chosen by OpenCom cannot be used; nothing is open.
    void failed(const PortFailure &failure);
    // The open device went away; the handle is closed already.
    void lost(const QString &reason);
    // Bytes that left on a write (received false), or that were taken by a
    // read or dropped unread (received true), in the order they passed.
    void bytesPassed(bool received, const QByteArray &bytes);
    // New bytes are there to be read.
    void arrived();

private:
    // The handle configured, or what failed (the handle then closed).
    std::optional<PortFailure::Kind> configure(Handle handle, std::int32_t baud);
    void fail(PortFailure::Kind kind, std::int32_t index, const QString &name, const QString &path,
              const QString &reason, bool busy = false);
    void watch(Handle handle);
    // What the driver holds now, into the backlog.
    void takeIn();
    void drain();
    void loseOnFailure();
    // Closes and frees the handle, if any.
    void release();

    Handle m_hCom = nullptr;
    QString m_name;
    QString m_path;
    DeviceIdentity m_identity;
    DriverLineSettings m_driverSettings; // of the last open
    QByteArray m_backlog;
    bool m_lost = false;
    bool m_simulated = false;
    QString m_failure; // why the open device failed, until it is closed
};
