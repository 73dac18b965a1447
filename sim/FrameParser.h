// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Cuts the byte stream from the tool into frames. A frame starts with 02,
// its length byte (3 to MAX_LENGTH) says how many bytes follow, and all its
// bytes sum to 0 modulo 256. Anything else is junk: the parser moves on to
// the next 02 that starts a well-formed frame.
class FrameParser
{
public:
    struct Chunk
    {
        bool isFrame = false; // false: junk bytes
        QByteArray bytes;
    };

    static constexpr int MIN_LENGTH = 3;
    static constexpr int MAX_LENGTH = 32;

    // Frames and junk in the order they arrived. A frame still incomplete
    // is kept for the next call, unless a complete frame behind it shows
    // that its start was junk.
    QList<Chunk> feed(QByteArrayView bytes);

    // Bytes held back as the start of a frame that has not yet arrived whole.
    qsizetype pending() const { return m_buffer.size(); }

private:
    enum class Candidate { Frame, Junk, Incomplete };
    Candidate candidateAt(qsizetype offset) const;

    QByteArray m_buffer;
};
