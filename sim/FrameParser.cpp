// SPDX-License-Identifier: GPL-3.0-or-later

#include "sim/FrameParser.h"

#include "protocol/Frames.h"
#include "sim/Replies.h"

// Sorts a byte stream into whole frames and junk, keeping an unfinished frame in m_buffer between
// calls. feed() appends the new bytes and repeatedly asks candidateAt() about the front of the
// buffer, which must hold at least one byte. Junk is gathered into one run and flushed before the
// next frame, so the chunks keep the order of arrival.
FrameParser::Candidate FrameParser::candidateAt(qsizetype offset) const
{
    const qsizetype available = m_buffer.size() - offset;
    if (static_cast<std::uint8_t>(m_buffer[offset]) != FRAME_STX)
        return Candidate::Junk;
    if (available < 3)
        return Candidate::Incomplete;
    const int length = static_cast<std::uint8_t>(m_buffer[offset + 2]);
    if (length < MIN_LENGTH || length > MAX_LENGTH)
        return Candidate::Junk;
    // The length leaves out the lead byte: 02 80 03 7B has length 3 and size 4, and its bytes sum
    // to 0x100, which is 0 modulo 256.
    if (available < length + 1)
        return Candidate::Incomplete;
    const QByteArrayView frame(m_buffer.constData() + offset, length + 1);
    return ChecksumOf(frame.first(length)) == static_cast<std::uint8_t>(frame[length]) ? Candidate::Frame
                                                                                         : Candidate::Junk;
}

QList<FrameParser::Chunk> FrameParser::feed(QByteArrayView bytes)
{
    m_buffer.append(bytes);
    QList<Chunk> chunks;
    QByteArray junk;
    const auto flushJunk = [&] {
        if (!junk.isEmpty())
            chunks.append({false, junk});
        junk.clear();
    };

    while (!m_buffer.isEmpty()) {
        const Candidate head = candidateAt(0);
        if (head == Candidate::Frame) {
            flushJunk();
            const int size = static_cast<std::uint8_t>(m_buffer[2]) + 1;
            chunks.append({true, m_buffer.left(size)});
            m_buffer.remove(0, size);
            continue;
        }
        if (head == Candidate::Junk) {
            junk.append(m_buffer[0]);
            m_buffer.remove(0, 1);
            continue;
        }
        // An incomplete head holds everything behind it, unless a whole
        // frame is already there: then the head was junk (a real frame
        // cannot hold a whole frame inside it).
        qsizetype next = 1;
        while (next < m_buffer.size() && candidateAt(next) != Candidate::Frame)
            ++next;
        // No whole frame follows, so the buffer stays as it is until more bytes arrive.
        if (next == m_buffer.size())
            break;
        // For 02 80 20 02 80 03 7B the head claims 32 bytes to come, but a whole frame starts at
        // offset 3, so the first three bytes become junk.
        junk.append(m_buffer.left(next));
        m_buffer.remove(0, next);
    }
    flushJunk();
    return chunks;
}
