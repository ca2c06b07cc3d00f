#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The two scopes of stored settings: the user's own, and the machine-wide
// ones an administrator may set.
enum class RegistryRoot { CurrentUser, LocalMachine };

// Where keys and values live. A key is a backslash path such as
// "Software\OrvoMedia\Pallendo\Recent File List"; values are integers, texts
// or bytes.
class IRegistryStore {
public:
    virtual ~IRegistryStore() = default;
    // Whether values can be written under the key (it is created on demand).
    virtual bool IsWritable(RegistryRoot root, const QString& key) = 0;
    virtual std::optional<QVariant> Read(RegistryRoot root, const QString& key, const QString& name) = 0;
    virtual bool Write(RegistryRoot root, const QString& key, const QString& name, const QVariant& value) = 0;
};

IRegistryStore& RegistryStore();
// Replaces the store; nullptr restores the settings files. The caller keeps ownership.
void SetRegistryStore(IRegistryStore* store);
