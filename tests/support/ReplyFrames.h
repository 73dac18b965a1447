// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

// Instrument replies as a test peer sends them, from raw field values
// (high byte first on the wire), framed as the simulator frames them.
namespace peer {
QByteArray HandshakeReply();
QByteArray MeasureReply(int oxygen, int pressure, int temperature, int flowActual, int flowStd);
QByteArray StatusReply(int b3, int b4, int b5, int b6);
} // namespace peer
