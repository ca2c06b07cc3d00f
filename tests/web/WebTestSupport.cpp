/*
 * Makes and checks the bytes the web tests serve and compare: repeatable pseudo-random bytes, an
 * FLV head with numeric metadata, whole-file reads and writes, and a hex SHA-256 digest for
 * comparing large contents.
 */
#include "WebTestSupport.h"

#include <QCryptographicHash>
#include <QFile>

#include <cstring>

std::string MakeBytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // The state comes from the seed; each step multiplies and adds, and each byte is the top 8
    // bits of the new state, so one seed always gives the same bytes.
    unsigned state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return bytes;
}

namespace {

// The key, a zero byte, then the double's 8 bytes most significant first.
std::string AmfNumber(const char* key, double value)
{
    std::string out(key);
    out += '\x00';
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    for (int shift = 56; shift >= 0; shift -= 8)
        out += char((bits >> shift) & 0xFF);
    return out;
}

} // namespace

std::string MakeFlv(std::size_t size, double duration, double width, double height)
{
    // The length is given so the zero bytes inside the literal are kept.
    std::string head("FLV\x01\x05\x00\x00\x00\x09", 9);
    head += "onMetaData";
    head += AmfNumber("duration", duration);
    head += AmfNumber("width", width);
    head += AmfNumber("height", height);
    // A size no larger than the head adds nothing, and the whole head comes back.
    if (head.size() < size)
        head += MakeBytes(size - head.size(), 7);
    return head;
}

std::string ReadWholeFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as no bytes.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

bool WriteWholeFile(const QString& path, const std::string& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

QByteArray Sha256(const std::string& bytes)
{
    // Hex text keeps a failing comparison of large contents short and printable.
    return QCryptographicHash::hash(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Sha256).toHex();
}
