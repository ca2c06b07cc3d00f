#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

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
    // Values of one key, in order, kept together: all or none of them
    // reach the store.
    using Values = QList<std::pair<QString, QVariant>>;
    virtual bool WriteValues(RegistryRoot root, const QString& key, const Values& values) = 0;
};

IRegistryStore& RegistryStore();
// Replaces the store; nullptr restores the settings files. The caller keeps ownership.
void SetRegistryStore(IRegistryStore* store);
