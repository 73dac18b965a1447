#include "device/MyCom.h"

#include "device/PortMap.h"
#include "platform/MessageBox.h"

#include <QDeadlineTimer>
#include <QSerialPort>

#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <termios.h>
#endif

namespace {
void reportOnConsole(const QString &name, const QString &path, const QString &reason)
{
    std::fprintf(stderr, "qelvo: cannot use %s (%s): %s\n", qPrintable(name), qPrintable(path), qPrintable(reason));
}

void settingsFailed()
{
    ShowMessageBox(nullptr, QStringLiteral("错误"), QStringLiteral("通讯口设置失败！"), MessageIcon::Information);
}

void stateUnreadable()
{
    ShowMessageBox(nullptr, QStringLiteral("错误"), QStringLiteral("不能读取通讯口状态！"), MessageIcon::Information);
}
} // namespace

MyCom::MyCom() = default;

MyCom::~MyCom()
{
    CloseCom();
}

std::intptr_t MyCom::OpenCom(std::int32_t index, std::int32_t baud)
{
    const QString name = PortMap::portName(index);
    const QString path = PortMap::devicePath(name);

    auto *port = new QSerialPort;
    port->setPortName(path);
    // QSerialPort opens exclusively (lock file and TIOCEXCL), and makes the
    // line raw while it opens: no echo, no line editing, no character
    // translation, or binary frames would be mangled.
    if (!port->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = port->error();
        const QString reason = port->errorString();
        delete port;
        reportOnConsole(name, path, reason);
        if (error == QSerialPort::UnsupportedOperationError) {
            // It opened, but its line settings cannot be read: it is no
            // serial line (QSerialPort reads them while opening, and has
            // closed the device once already).
            stateUnreadable();
            return -1;
        }
        ShowMessageBox(nullptr, QStringLiteral("不能打开指定的串口%1, 请重新设置!").arg(index + 1), QStringLiteral("错误"),
                       MessageIcon::Error);
        return 0;
    }
    if (!ConfigureCom(port, baud)) {
        reportOnConsole(name, path, QStringLiteral("the line cannot be configured"));
        return -1;
    }
    m_hCom = port;
    return reinterpret_cast<std::intptr_t>(port);
}

int MyCom::ConfigureCom(Handle handle, std::int32_t baud)
{
    handle->setBreakEnabled(false);

    // When the buffer is full QSerialPort stops reading until it is read
    // from, and the rest stays in the driver.
    handle->setReadBufferSize(QUEUE_SIZE);

#ifdef Q_OS_UNIX
    termios current{};
    if (::tcgetattr(handle->handle(), &current) != 0) {
        handle->close();
        delete handle;
        stateUnreadable();
        return 0;
    }
#endif

    const bool configured = handle->setBaudRate(baud) && handle->setDataBits(QSerialPort::Data8)
        && handle->setParity(QSerialPort::NoParity) && handle->setStopBits(QSerialPort::OneStop);
    if (!configured) {
        handle->close();
        delete handle;
        settingsFailed();
        return 0;
    }
    return 1;
}

void MyCom::CloseCom()
{
    if (!m_hCom)
        return;
    m_hCom->close();
    delete m_hCom;
    m_hCom = nullptr;
}

int MyCom::ReadCom(std::uint8_t *buffer, std::int32_t count)
{
    if (!m_hCom || count <= 0)
        return 1;
    // Take in what the driver holds, without waiting, then hand out at most
    // count bytes of it.
    m_hCom->waitForReadyRead(0);
    m_hCom->read(reinterpret_cast<char *>(buffer), count);
    return 1;
}

void MyCom::ClearInput()
{
    if (m_hCom)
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
    if (m_hCom->bytesToWrite() > 0)
        m_hCom->clear(QSerialPort::Output);
    return 1;
}
