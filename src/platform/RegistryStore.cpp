#include "platform/RegistryStore.h"

#include <QSettings>
#include <QStringList>

#include <memory>

namespace {

// "Software\<Organisation>\<Application>[\<group>...]" maps onto the settings
// file of that organisation and application: user scope in the user's config
// folder, machine scope in the system's (/etc/xdg).
struct SettingsLocation {
    QString organisation;
    QString application;
    QString group;
};

std::optional<SettingsLocation> Locate(const QString& key)
{
    QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.size() < 3 || parts[0].compare(QLatin1String("Software"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    SettingsLocation location{parts[1], parts[2], {}};
    location.group = parts.mid(3).join(QLatin1Char('/'));
    return location;
}

std::unique_ptr<QSettings> OpenSettings(RegistryRoot root, const SettingsLocation& location)
{
    auto settings = std::make_unique<QSettings>(
        QSettings::IniFormat, root == RegistryRoot::CurrentUser ? QSettings::UserScope : QSettings::SystemScope,
        location.organisation, location.application);
    // The callers decide themselves when the machine scope stands in for the user's.
    settings->setFallbacksEnabled(false);
    if (!location.group.isEmpty())
        settings->beginGroup(location.group);
    return settings;
}

class CSettingsFileStore final : public IRegistryStore {
public:
    bool IsWritable(RegistryRoot root, const QString& key) override
    {
        const auto location = Locate(key);
        return location && OpenSettings(root, *location)->isWritable();
    }

    std::optional<QVariant> Read(RegistryRoot root, const QString& key, const QString& name) override
    {
        const auto location = Locate(key);
        if (!location)
            return std::nullopt;
        auto settings = OpenSettings(root, *location);
        // A damaged file still gives every line that can be read, as a
        // damaged registry value costs only itself: the user's other settings
        // are not lost to one bad line.
        if (!settings->contains(name))
            return std::nullopt;
        return settings->value(name);
    }

    // One replacement of the file for all of them: a save cut short by a
    // crash leaves the old values or the new, never a mix, and a save of
    // every setting costs one write of the file, not one per value.
    bool WriteValues(RegistryRoot root, const QString& key, const Values& values) override
    {
        const auto location = Locate(key);
        if (!location)
            return false;
        auto settings = OpenSettings(root, *location);
        if (!settings->isWritable())
            return false;
        for (const auto& [name, value] : values)
            settings->setValue(name, value);
        settings->sync();
        // A format error is the old file's; the write itself failed only on access.
        return settings->status() != QSettings::AccessError;
    }
};

CSettingsFileStore s_fileStore;
IRegistryStore* s_store = nullptr;

} // namespace

IRegistryStore& RegistryStore() { return s_store ? *s_store : s_fileStore; }

void SetRegistryStore(IRegistryStore* store) { s_store = store; }
