/*
 * Implements the platform fakes. Each one registers itself with its platform setter on
 * construction and passes nullptr to that setter on destruction. Each records what it was asked to
 * do in public fields that tests inspect or preset. None of them touches the real system except
 * CFakeFolders, which creates folders under its root.
 */
#include "support/Fakes.h"

#include <QDir>

#include <stdexcept>

CFakeClock::CFakeClock(QDateTime now)
    : m_now(std::move(now))
{
    SetClock(this);
}

CFakeClock::~CFakeClock() { SetClock(nullptr); }

void CFakeClock::Advance(qint64 ms)
{
    // Tick count and wall clock move together, so code that measures elapsed time either way sees
    // the same step.
    m_tick += ms;
    m_now = m_now.addMSecs(ms);
}

CFakeFolders::CFakeFolders(const QString& root)
    : m_root(root)
{
    SetFolders(this);
}

CFakeFolders::~CFakeFolders() { SetFolders(nullptr); }

QString CFakeFolders::Get(StandardFolder folder, bool create)
{
    // A folder marked missing returns empty before mkpath runs, so nothing is created on disk for
    // it.
    if (m_missing.contains(folder))
        return {};
    QString name;
    switch (folder) {
    case StandardFolder::Pictures: name = QStringLiteral("Pictures"); break;
    case StandardFolder::Videos: name = QStringLiteral("Videos"); break;
    case StandardFolder::AppData: name = QStringLiteral("AppData"); break;
    case StandardFolder::LocalData: name = QStringLiteral("LocalData"); break;
    }
    // For example, root "/tmp/t" and Pictures give "/tmp/t/Pictures".
    const QString path = m_root + QLatin1Char('/') + name;
    // As the desktop's: a folder that cannot be made is no folder.
    if (create && !QDir().mkpath(path))
        return {};
    // The trailing slash lets callers append a file name directly, as in "/tmp/t/Pictures/".
    return path + QLatin1Char('/');
}

CFakeMailSender::CFakeMailSender(int result)
    : m_result(result)
{
    SetMailSender(this);
}

CFakeMailSender::~CFakeMailSender() { SetMailSender(nullptr); }

int CFakeMailSender::Send(const QString& recipient, const QString& subject, const QString& body,
                          const QString& attachment)
{
    // The mail is recorded before any throw, so a test can still see the attempted message when it
    // makes sending fail.
    m_sent.append({recipient, subject, body, attachment});
    if (m_throw)
        throw std::runtime_error("mail program crashed");
    return m_result;
}

CFakeUrlOpener::CFakeUrlOpener() { SetUrlOpener(this); }

CFakeUrlOpener::~CFakeUrlOpener() { SetUrlOpener(nullptr); }

bool CFakeUrlOpener::Open(const QUrl& url)
{
    m_opened.append(url);
    return true;
}

CFakeScreenSaver::CFakeScreenSaver(bool active)
    : m_active(active)
{
    SetScreenSaver(this);
}

CFakeScreenSaver::~CFakeScreenSaver() { SetScreenSaver(nullptr); }

bool CFakeScreenSaver::Disable()
{
    ++m_disableCalls;
    m_disabled = true;
    return true;
}

void CFakeScreenSaver::Enable()
{
    ++m_enableCalls;
    m_disabled = false;
}

CFakeRegistry::CFakeRegistry() { SetRegistryStore(this); }

CFakeRegistry::~CFakeRegistry() { SetRegistryStore(nullptr); }

QString CFakeRegistry::Path(RegistryRoot root, const QString& key, const QString& name)
{
    // For example, CurrentUser, key "Software\\App" and name "Size" give
    // "HKCU\\Software\\App|Size"; any other root maps to the HKLM prefix.
    return (root == RegistryRoot::CurrentUser ? QStringLiteral("HKCU\\") : QStringLiteral("HKLM\\")) + key +
           QLatin1Char('|') + name;
}

bool CFakeRegistry::IsWritable(RegistryRoot root, const QString&)
{
    return root == RegistryRoot::CurrentUser ? m_userWritable : m_machineWritable;
}

std::optional<QVariant> CFakeRegistry::Read(RegistryRoot root, const QString& key, const QString& name)
{
    return Get(root, key, name);
}

bool CFakeRegistry::WriteValues(RegistryRoot root, const QString& key, const Values& values)
{
    // A read-only scope rejects the whole batch: nothing is stored, logged in m_writes or counted.
    if (!IsWritable(root, key))
        return false;
    // An empty batch to a writable scope is still counted as one hand-over.
    ++m_batches;
    for (const auto& [name, value] : values) {
        m_writes.append(Path(root, key, name));
        m_values.insert(Path(root, key, name), value);
    }
    return true;
}

void CFakeRegistry::Set(RegistryRoot root, const QString& key, const QString& name, const QVariant& value)
{
    // Seeds a value directly, ignoring writability and leaving m_writes and m_batches untouched,
    // so test setup does not show up as writes.
    m_values.insert(Path(root, key, name), value);
}

std::optional<QVariant> CFakeRegistry::Get(RegistryRoot root, const QString& key, const QString& name) const
{
    const auto it = m_values.find(Path(root, key, name));
    if (it == m_values.end())
        return std::nullopt;
    return *it;
}
