/*
 * Writes and parses the drag file-list block: a little-endian header whose first word points at
 * the list and whose fifth word flags UTF-16 names, then NUL-ended names closed by an empty one.
 * The reader also takes 8-bit names, decoded with the local 8-bit codec.
 */
#include "controls/FileDropBlock.h"

#include <QtEndian>

namespace {

constexpr int kHeaderSize = 20;

// Byte by byte: callers have checked the bounds, and the compiler can see that.
quint32 ReadU32(const QByteArray& block, int offset)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uchar>(block.at(offset + i));
    return value;
}

void WriteU32(QByteArray& block, int offset, quint32 value)
{
    qToLittleEndian<quint32>(value, block.data() + offset);
}

} // namespace

QByteArray BuildFileDropBlock(const QStringList& paths)
{
    // Header, each path as two bytes per code unit plus a NUL, and the closing NUL; {"a.mp4"}
    // gives 20 + 12 + 2 = 34 bytes.
    qsizetype size = kHeaderSize + 2;
    for (const QString& path : paths)
        size += 2 * path.size() + 2;
    QByteArray block(size, '\0');
    WriteU32(block, 0, kHeaderSize);
    // Only the list offset and the wide flag are set; the point and non-client fields stay zero.
    WriteU32(block, 16, 1);
    qsizetype at = kHeaderSize;
    for (const QString& path : paths) {
        for (QChar ch : path) {
            qToLittleEndian<quint16>(ch.unicode(), block.data() + at);
            at += 2;
        }
        at += 2; // the name's NUL, already there from the zero fill
    }
    return block;
}

bool ReadFileDropBlock(const QByteArray& block, QStringList* paths)
{
    // The block may come from another program: every offset is checked.
    if (block.size() < kHeaderSize)
        return false;
    const quint32 offset = ReadU32(block, 0);
    const bool wide = ReadU32(block, 16) != 0;
    // An offset past the end is refused; one equal to the size reads as an empty list.
    if (offset < kHeaderSize || offset > static_cast<quint32>(block.size()))
        return false;
    QStringList found;
    qsizetype at = offset;
    if (wide) {
        QString name;
        for (; at + 1 < block.size(); at += 2) {
            const char16_t ch = qFromLittleEndian<quint16>(block.constData() + at);
            if (ch != 0) {
                name += QChar(ch);
                continue;
            }
            if (name.isEmpty())
                break;
            found << name;
            name.clear();
        }
        // A name not closed by a NUL before the end makes the block malformed.
        if (!name.isEmpty())
            return false;
    } else {
        QByteArray name;
        for (; at < block.size(); ++at) {
            const char ch = block.at(at);
            if (ch != 0) {
                name += ch;
                continue;
            }
            if (name.isEmpty())
                break;
            found << QString::fromLocal8Bit(name);
            name.clear();
        }
        if (!name.isEmpty())
            return false;
    }
    *paths << found;
    return true;
}
