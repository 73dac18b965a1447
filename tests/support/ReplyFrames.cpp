#include "support/ReplyFrames.h"

namespace peer {

QByteArray WithChecksum(std::initializer_list<int> bytes)
{
    QByteArray frame;
    int sum = 0;
    for (int b : bytes) {
        frame.append(static_cast<char>(b & 0xFF));
        sum += b & 0xFF;
    }
    frame.append(static_cast<char>((256 - sum % 256) % 256));
    return frame;
}

QByteArray HandshakeReply()
{
    return WithChecksum({0x06, 0x80, 0x03});
}

QByteArray MeasureReply(int oxygen, int pressure, int temperature, int flowActual, int flowStd)
{
    auto hi = [](int v) { return (v >> 8) & 0xFF; };
    auto lo = [](int v) { return v & 0xFF; };
    return WithChecksum({0x06, 0x86, 0x0D, hi(oxygen), lo(oxygen), hi(pressure), lo(pressure), hi(temperature),
                         lo(temperature), hi(flowActual), lo(flowActual), hi(flowStd), lo(flowStd)});
}

QByteArray StatusReply(int b3, int b4, int b5, int b6)
{
    return WithChecksum({0x06, 0x88, 0x07, b3, b4, b5, b6});
}
} // namespace peer
