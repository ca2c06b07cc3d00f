#pragma once

#include "platform/RegistryStore.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

enum class RegistryAccess { Read, Write };

// One open key of the settings store. Values set through a key reach the
// store together when the key is closed, reopened or destroyed, so that
// what one save writes is kept whole or not at all.
class CRegistryKey {
public:
    static constexpr int kDefaultMaxChars = 1024;

    CRegistryKey() = default;
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;
    ~CRegistryKey() { Close(); }

    // Both close any key the object held before. A missing key opens for
    // reading like a key without values; Create fails where nothing may be written.
    bool Open(RegistryRoot root, const QString& subKey, RegistryAccess access);
    bool Create(RegistryRoot root, const QString& subKey, RegistryAccess access);
    bool IsOpen() const { return m_open; }
    // Writes what was set since the key was opened; false when the store refused it.
    bool Close();

    // With a default, out takes it first. A missing value, one that is not a
    // text or one of maxChars characters or more leaves out as it was.
    bool QueryStringValue(const QString& name, const QString* defaultText, QString& out,
                          int maxChars = kDefaultMaxChars) const;
    bool SetStringValue(const QString& name, const QString& text);
    // A value that is not a 32-bit number leaves out as it was.
    bool QueryDWORDValue(const QString& name, std::int32_t& out) const;
    bool SetDWORDValue(const QString& name, std::int32_t value);
    bool QueryBinaryValue(const QString& name, QByteArray& out) const;
    bool SetBinaryValue(const QString& name, const QByteArray& value);

private:
    // Closes the key held before and holds subKey, unless it must be writable and is not.
    bool Hold(RegistryRoot root, const QString& subKey, RegistryAccess access, bool needsWrite);
    std::optional<QVariant> Read(const QString& name) const;
    bool WriteValue(const QString& name, const QVariant& value);

    bool m_open = false;
    bool m_writable = false;
    IRegistryStore::Values m_pending;
    RegistryRoot m_root = RegistryRoot::CurrentUser;
    QString m_key;
};
