// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>

// The five live readings, in the units the tool shows.
struct Readings
{
    double oxygen = 0;       // %
    double pressure = 0;     // kPa
    double temperature = 0;  // degrees Celsius
    double flowActual = 0;   // m3/min
    double flowStandard = 0; // m3/min
};

// The four data bytes of the status reply (bytes 3 to 6).
using StatusData = std::array<std::uint8_t, 4>;

// FrameChecksum of the bytes as they stand in a byte array.
std::uint8_t ChecksumOf(QByteArrayView bytes);

// A reply: 06, command, length, data, checksum.
QByteArray ReplyFrame(std::uint8_t command, QByteArrayView data);

QByteArray HandshakeReply();
// Each reading scaled to its field, rounded and held to the range the field
// can carry; temperature as signed 16 bits, the others unsigned.
QByteArray MeasureReply(const Readings &readings);
QByteArray StatusReply(const StatusData &data);
