// SPDX-License-Identifier: GPL-3.0-or-later

#include "sim/DeviceLink.h"

#include <QFile>
#include <QFileInfo>

// Keeps one symbolic link to the device for as long as the object lives. create() stores path and
// target only once the link exists, and remove() compares both with the disk before it deletes
// anything.
DeviceLink::~DeviceLink()
{
    remove();
}

bool DeviceLink::create(const QString &path, const QString &target, QString &error)
{
    const QFileInfo existing(path);
    // Asked before exists(), which follows the link and is false when the old device is gone.
    if (existing.isSymLink()) {
        if (!QFile::remove(path)) {
            error = QStringLiteral("%1: cannot replace the old link").arg(path);
            return false;
        }
    } else if (existing.exists()) {
        error = QStringLiteral("%1 exists and is not a symbolic link").arg(path);
        return false;
    }
    if (!QFile::link(target, path)) {
        error = QStringLiteral("%1: cannot make the link").arg(path);
        return false;
    }
    m_path = path;
    m_target = target;
    return true;
}

void DeviceLink::remove()
{
    if (m_path.isEmpty())
        return;
    // Another simulator may have taken the name over since.
    const QFileInfo link(m_path);
    if (link.isSymLink() && link.symLinkTarget() == m_target)
        QFile::remove(m_path);
    m_path.clear();
}
