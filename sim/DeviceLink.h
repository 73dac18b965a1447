// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The --link symbolic link to the device, removed again when this object
// goes (as long as it still points at our device).
class DeviceLink
{
public:
    DeviceLink() = default;
    ~DeviceLink();
    DeviceLink(const DeviceLink &) = delete;
    DeviceLink &operator=(const DeviceLink &) = delete;

    // Makes path a link to target. A link left behind by an earlier run is
    // replaced; anything else at path is left alone and refused.
    bool create(const QString &path, const QString &target, QString &error);
    void remove();

private:
    QString m_path;
    QString m_target;
};
