#pragma once

#include "engine/FFmpegPtr.h"

#include <QString>

#include <cstdint>
#include <sys/types.h>
#include <vector>

// Packets of one encoder kept in an unlinked temporary file rather than in
// memory until they are handed out: one thread appends them, then (after it
// is done) another reads them back in the order they came. Only the packet's
// times, flags and bytes are kept: a packet with side data is not taken. The
// file has no name: it is gone once closed, even when the program dies.
class CPacketSpill {
public:
    // Opens the file in `folder` (the system's temp folder when empty).
    explicit CPacketSpill(const QString& folder = {});
    virtual ~CPacketSpill();
    CPacketSpill(const CPacketSpill&) = delete;
    CPacketSpill& operator=(const CPacketSpill&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // False when the packet cannot be kept here (side data, a write that
    // failed before, reading begun): the caller keeps it and the packets
    // after it itself. A batch that fails to be written stays in memory.
    bool Append(const AVPacket& packet);
    // The next packet, into `packet` (made when empty); AVERROR_EOF after the last.
    int ReadNext(PacketPtr& packet);

protected:
    // The one write of a batch of packets; a seam for a disk that fills up.
    virtual ssize_t WriteAt(const void* data, std::size_t size, off_t at);

private:
    void Flush();
    int Fill(std::size_t needed);

    int m_fd = -1;
    bool m_full = false;                // a write failed: no more appends
    bool m_reading = false;             // reading has begun: no more appends
    std::vector<std::uint8_t> m_write; // appended, not yet written
    off_t m_written = 0;               // bytes in the file
    std::vector<std::uint8_t> m_read;  // read from the file, not yet handed out
    std::size_t m_readPos = 0;         // next byte of m_read to hand out
    off_t m_readAt = 0;                // next byte of the file to read
};
