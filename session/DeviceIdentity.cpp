// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/DeviceIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace {
// An attribute that cannot be opened reads as an empty string, which refusal() takes as unknown
// for vendor and product. Trimming drops the line break that ends a sysfs value, so that it stays
// out of comparisons and log lines.
QString readAttribute(const QDir &directory, const QString &name)
{
    QFile file(directory.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.read(256)).trimmed();
}

bool isPseudoTerminal(const QString &canonical)
{
    if (canonical.startsWith(QLatin1String("/dev/pts/")))
        return true;
#ifdef Q_OS_LINUX
    // Wherever devpts is mounted, its terminals have majors 136 to 143.
    struct stat status{};
    // A path that does not exist has an empty canonical form and counts as no pseudo-terminal.
    if (!canonical.isEmpty() && ::stat(QFile::encodeName(canonical).constData(), &status) == 0
        && S_ISCHR(status.st_mode)) {
        const unsigned int number = major(status.st_rdev);
        return number >= 136 && number <= 143;
    }
#endif
    return false;
}
} // namespace

DeviceIdentity DeviceIdentity::of(const QString &path, const QString &sysRoot)
{
    DeviceIdentity identity;
    const QFileInfo info(path);
    // The link is tested before the path is resolved: the canonical path below leads to the link's
    // target, and the link would be classed as that device.
    if (info.isSymLink()) {
        identity.kind = Kind::Link;
        return identity;
    }
    const QString canonical = info.canonicalFilePath();
    if (isPseudoTerminal(canonical)) {
        identity.kind = Kind::PseudoTerminal;
        return identity;
    }

    // The tty's device in sysfs is the USB interface (ttyACM) or a child of
    // it (ttyUSB); the USB device above it holds the identity.
    const QString name = info.fileName();
    const QString root = QDir(sysRoot).canonicalPath();
    // The entries under class/tty are links into the device tree; only on the canonical path are
    // the parent folders the parent devices. Where there is no such entry it is empty, and the
    // loop does not run.
    QString directory = QFileInfo(QDir(sysRoot).filePath(QStringLiteral("class/tty/%1/device").arg(name)))
                            .canonicalFilePath();
    // Climbs one folder a turn, for example from 1-1.2/1-1.2:1.0/ttyUSB0 over 1-1.2:1.0 to 1-1.2,
    // where both id files are found. The slash after root ends the climb at root itself and keeps
    // /sys from matching /sysother.
    while (!root.isEmpty() && directory.startsWith(root + QLatin1Char('/'))) {
        const QDir here(directory);
        if (here.exists(QStringLiteral("idVendor")) && here.exists(QStringLiteral("idProduct"))) {
            identity.kind = Kind::Usb;
            identity.vendor = readAttribute(here, QStringLiteral("idVendor"));
            identity.product = readAttribute(here, QStringLiteral("idProduct"));
            identity.serial = readAttribute(here, QStringLiteral("serial"));
            identity.usbPort = here.dirName();
            return identity;
        }
        directory = QFileInfo(directory).absolutePath();
    }
    // An adapter whose identity cannot be read is still an adapter.
    static const QRegularExpression usbName(QStringLiteral("^tty(USB|ACM)[0-9]+$"));
    // Vendor and product stay empty here, so with this as the first identity refusal() turns down
    // whatever comes back.
    if (usbName.match(name).hasMatch())
        identity.kind = Kind::Usb;
    return identity;
}

QString DeviceIdentity::refusal(const DeviceIdentity &first, const DeviceIdentity &now)
{
    switch (first.kind) {
    case Kind::Link:
    case Kind::Fixed:
        return {};
    case Kind::PseudoTerminal:
        return QStringLiteral("a pseudo-terminal does not come back; its number now belongs to another program");
    case Kind::Usb:
        break;
    }
    if (first.vendor.isEmpty() || first.product.isEmpty())
        return QStringLiteral("the adapter's vendor and product could not be read when it was opened, "
                              "so another adapter cannot be told from it");
    if (now.kind != Kind::Usb || now.vendor.isEmpty() || now.product.isEmpty())
        return QStringLiteral("the vendor and product of what is there now cannot be read");
    const auto describe = [](const DeviceIdentity &identity) {
        return QStringLiteral("%1:%2 serial %3")
            .arg(identity.vendor, identity.product,
                 identity.serial.isEmpty() ? QStringLiteral("none") : identity.serial);
    };
    // A serial number on one side only also counts as a difference.
    if (now.vendor != first.vendor || now.product != first.product || now.serial != first.serial)
        return QStringLiteral("it is another adapter (%1, was %2)").arg(describe(now), describe(first));
    // Two adapters of one model without serial numbers differ only in
    // where they are plugged in.
    if (first.serial.isEmpty() && now.usbPort != first.usbPort)
        return QStringLiteral("an adapter with no serial number in another USB socket (%1, was %2) may be another one")
            .arg(now.usbPort, first.usbPort);
    return {};
}
