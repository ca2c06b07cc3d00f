/*
 * CRegistryKey buffers values set through a key and hands them to the settings store in one
 * WriteValues call when the key is closed, reopened or destroyed. Open and Create both go through
 * Hold, which records the root, subkey and writability. Reads look at the buffered values first
 * and fall back to the store, so a value reads back as set before it is written. The typed Query
 * and Set methods are thin layers over Read and WriteValue.
 */
#include "framework/RegistryKey.h"

#include "platform/ParseInteger.h"

#include <limits>
#include <utility>

bool CRegistryKey::Open(RegistryRoot root, const QString& subKey, RegistryAccess access)
{
    // Only a key opened for writing must be writable in the store; reading a key that does not
    // exist still succeeds.
    return Hold(root, subKey, access, access == RegistryAccess::Write);
}

bool CRegistryKey::Create(RegistryRoot root, const QString& subKey, RegistryAccess access)
{
    // The store creates keys on the first write; creating needs write access.
    return Hold(root, subKey, access, true);
}

bool CRegistryKey::Hold(RegistryRoot root, const QString& subKey, RegistryAccess access, bool needsWrite)
{
    // Closing first flushes the buffered values of the previous key to its own root and subkey,
    // before m_root and m_key change below.
    Close();
    if (needsWrite && !RegistryStore().IsWritable(root, subKey))
        return false;
    m_root = root;
    m_key = subKey;
    // With Create and Read access the store was checked for writability, but the key still refuses
    // WriteValue.
    m_writable = access == RegistryAccess::Write;
    m_open = true;
    return true;
}

bool CRegistryKey::Close()
{
    const bool wasOpen = m_open;
    m_open = false;
    // A closed key, or one with nothing set, reports success without calling the store.
    if (!wasOpen || m_pending.isEmpty())
        return true;
    // The buffer is emptied before the write, so a later Close or the destructor writes nothing a
    // second time, whether or not this write succeeded.
    const IRegistryStore::Values pending = std::exchange(m_pending, {});
    return RegistryStore().WriteValues(m_root, m_key, pending);
}

std::optional<QVariant> CRegistryKey::Read(const QString& name) const
{
    if (!m_open)
        return std::nullopt;
    // A value set through this key reads back as set, before it is written.
    for (auto it = m_pending.crbegin(); it != m_pending.crend(); ++it) {
        if (it->first == name)
            return it->second;
    }
    return RegistryStore().Read(m_root, m_key, name);
}

bool CRegistryKey::WriteValue(const QString& name, const QVariant& value)
{
    if (!m_open || !m_writable)
        return false;
    m_pending.append({name, value});
    return true;
}

bool CRegistryKey::QueryStringValue(const QString& name, const QString* defaultText, QString& out,
                                    int maxChars) const
{
    if (defaultText)
        out = *defaultText;
    const auto value = Read(name);
    if (!value || !value->canConvert<QString>())
        return false;
    const QString text = value->toString();
    // The text and its terminating zero must fit the caller's buffer.
    if (text.size() >= maxChars)
        return false;
    out = text;
    return true;
}

bool CRegistryKey::SetStringValue(const QString& name, const QString& text) { return WriteValue(name, text); }

bool CRegistryKey::QueryDWORDValue(const QString& name, std::int32_t& out) const
{
    const auto value = Read(name);
    if (!value)
        return false;
    qint64 number = 0;
    bool ok = false;
    // Texts are parsed as integers; other types go through QVariant's own conversion.
    if (value->typeId() == QMetaType::QString)
        ok = ParseInteger(value->toString(), number);
    else
        number = value->toLongLong(&ok);
    // Stored DWORDs come back as unsigned or signed text; both fit 32 bits.
    if (!ok || number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::uint32_t>::max())
        return false;
    // Going through uint32 maps the unsigned range onto int32: 4294967295 becomes -1, and -1 stays
    // -1.
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
    return true;
}

bool CRegistryKey::SetDWORDValue(const QString& name, std::int32_t value) { return WriteValue(name, value); }

bool CRegistryKey::QueryBinaryValue(const QString& name, QByteArray& out) const
{
    const auto value = Read(name);
    if (!value || value->typeId() != QMetaType::QByteArray)
        return false;
    out = value->toByteArray();
    return true;
}

bool CRegistryKey::SetBinaryValue(const QString& name, const QByteArray& value) { return WriteValue(name, value); }
