#pragma once

#include <QByteArray>

#include <initializer_list>

// Instrument replies as a test peer sends them, with the checksum worked
// out here on its own (all bytes sum to zero), not by the code under test.
namespace peer {
QByteArray WithChecksum(std::initializer_list<int> bytes);

QByteArray HandshakeReply();
// Raw field values, high byte first on the wire.
QByteArray MeasureReply(int oxygen, int pressure, int temperature, int flowActual, int flowStd);
QByteArray StatusReply(int b3, int b4, int b5, int b6);
} // namespace peer
