// The numbers of an FLV stream's onMetaData that a transfer and a probe read
// from the stream's head (declared with the transfer, ResumableTransfer.h).
#include "web/ResumableTransfer.h"

#include <cmath>
#include <cstring>

void ReadFlvMetadata(TransferFields& fields, const char* bytes, qint64 length)
{
    struct Key {
        const char* name;
        qint64 size;
        std::atomic<int>* field;
    };
    const Key keys[] = {{"duration", 8, &fields.Duration}, {"width", 5, &fields.Width}, {"height", 6, &fields.Height}};
    for (const Key& key : keys) {
        if (key.field->load() != 0)
            continue;
        // The key, one type byte and an 8-byte number.
        const qint64 end = length - (key.size + 9);
        for (qint64 position = 0; position < end; ++position) {
            if (std::memcmp(bytes + position, key.name, std::size_t(key.size)) != 0)
                continue;
            qint64 at = position + key.size + 1;
            const double value = ReadAmfDouble(false, bytes, at);
            if (std::isfinite(value) && std::fabs(value) < 2147483647.0)
                key.field->store(int(value));
            break;
        }
    }
}

double ReadAmfDouble(bool littleEndian, const char* bytes, qint64& position)
{
    unsigned char raw[8];
    std::memcpy(raw, bytes + position, 8);
    position += 8;
    double value;
    if (littleEndian) {
        std::memcpy(&value, raw, 8);
        return value;
    }
    quint64 bits = 0;
    for (unsigned char byte : raw)
        bits = (bits << 8) | byte;
    std::memcpy(&value, &bits, 8);
    return value;
}
