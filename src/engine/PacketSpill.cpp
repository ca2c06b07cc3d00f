/*
 * Keeps one encoder's packets in a nameless file and hands them back in the order they came.
 * Append packs each packet as a Header followed by its bytes into m_write, and Flush puts that
 * batch at the file's end once it reaches kBatchBytes. The first ReadNext ends appending. ReadNext
 * then takes whole records through Fill, which refills m_read from the file and, once the file is
 * used up, from a batch that never reached the disk, so order is kept.
 */
#include "engine/PacketSpill.h"

#include "platform/Folders.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Written in batches of about this many bytes.
constexpr std::size_t kBatchBytes = 64 * 1024;

// Copied to and from the file with memcpy, so each record begins with this struct's in-memory
// layout (three 8-byte and two 4-byte fields, 32 bytes) and then size bytes of data: a 1000-byte
// packet takes 1032.
struct Header {
    std::int64_t pts;
    std::int64_t dts;
    std::int64_t duration;
    std::int32_t flags;
    std::int32_t size;
};

} // namespace

CPacketSpill::CPacketSpill(const QString& folder)
    : m_fd(OpenNamelessFile(folder))
{
}

CPacketSpill::~CPacketSpill()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CPacketSpill::Append(const AVPacket& packet)
{
    // Side data and negative sizes are refused because the record keeps neither; after m_full or
    // m_reading, refusing keeps the order of what is kept.
    if (m_fd < 0 || m_full || m_reading || packet.side_data_elems > 0 || packet.size < 0)
        return false;
    const Header header{packet.pts, packet.dts, packet.duration, packet.flags, packet.size};
    const std::size_t at = m_write.size();
    m_write.resize(at + sizeof header + std::size_t(packet.size));
    std::memcpy(m_write.data() + at, &header, sizeof header);
    if (packet.size > 0)
        std::memcpy(m_write.data() + at + sizeof header, packet.data, std::size_t(packet.size));
    // A batch that cannot be written stays in memory, to be read after the
    // file; the packets after it are the caller's.
    if (m_write.size() >= kBatchBytes)
        Flush();
    return true;
}

// Writes m_write at offset m_written, going on after short writes and retrying on EINTR. Only a
// whole batch moves m_written on. On failure m_full is set and the batch stays whole in m_write,
// even a part that reached the file, because Fill reads the file only up to m_written and then
// takes m_write.
void CPacketSpill::Flush()
{
    std::size_t done = 0;
    while (done < m_write.size()) {
        const ssize_t wrote = WriteAt(m_write.data() + done, m_write.size() - done, m_written + off_t(done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            m_full = true;
            return;
        }
        done += std::size_t(wrote);
    }
    m_written += off_t(done);
    m_write.clear();
}

int CPacketSpill::ReadNext(PacketPtr& packet)
{
    if (!m_reading) {
        m_reading = true;
        if (!m_full && !m_write.empty())
            Flush();
    }
    // The header comes first to learn the size; Fill gives AVERROR_EOF only when nothing is left,
    // that is between records.
    int error = Fill(sizeof(Header));
    if (error < 0)
        return error;
    Header header{};
    std::memcpy(&header, m_read.data() + m_readPos, sizeof header);
    if (header.size < 0)
        return AVERROR(EIO);
    error = Fill(sizeof header + std::size_t(header.size));
    if (error < 0)
        return error == AVERROR_EOF ? AVERROR(EIO) : error;
    if (!packet)
        packet.reset(av_packet_alloc());
    if (!packet)
        return AVERROR(ENOMEM);
    av_packet_unref(packet.get());
    error = av_new_packet(packet.get(), header.size);
    if (error < 0)
        return error;
    if (header.size > 0)
        std::memcpy(packet->data, m_read.data() + m_readPos + sizeof header, std::size_t(header.size));
    packet->pts = header.pts;
    packet->dts = header.dts;
    packet->duration = header.duration;
    packet->flags = header.flags;
    m_readPos += sizeof header + std::size_t(header.size);
    return 0;
}

int CPacketSpill::Fill(std::size_t needed)
{
    while (m_read.size() - m_readPos < needed) {
        // What was handed out goes; the rest moves to the front.
        m_read.erase(m_read.begin(), m_read.begin() + std::ptrdiff_t(m_readPos));
        m_readPos = 0;
        if (m_readAt < m_written) {
            // Up to kBatchBytes at a time: with 10000 bytes left in the file 10000 are asked for,
            // with 200000 left 65536.
            const std::size_t want = std::size_t(std::min<off_t>(off_t(kBatchBytes), m_written - m_readAt));
            const std::size_t have = m_read.size();
            m_read.resize(have + want);
            const ssize_t got = ::pread(m_fd, m_read.data() + have, want, m_readAt);
            m_read.resize(have + std::size_t(std::max<ssize_t>(got, 0)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return got < 0 ? AVERROR(errno) : AVERROR(EIO);
            m_readAt += off_t(got);
        } else if (!m_write.empty()) {
            // The unwritten batch holds only records after those in the file, so it goes on the
            // end of m_read.
            m_read.insert(m_read.end(), m_write.begin(), m_write.end());
            m_write.clear();
        } else {
            return m_read.empty() ? AVERROR_EOF : AVERROR(EIO); // the last packet is cut short
        }
    }
    return 0;
}

ssize_t CPacketSpill::WriteAt(const void* data, std::size_t size, off_t at)
{
    return ::pwrite(m_fd, data, size, at);
}
