#pragma once

// Fakes of the platform seams. Each installs itself for its lifetime and puts
// the real one back when it goes.

#include "support/QtPrinters.h"

#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/MailSender.h"
#include "platform/RegistryStore.h"
#include "platform/ScreenSaver.h"
#include "platform/UrlOpener.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class CFakeClock final : public IClock {
public:
    explicit CFakeClock(QDateTime now = QDateTime(QDate(2011, 3, 15), QTime(14, 5, 9)));
    ~CFakeClock() override;
    QDateTime Now() const override { return m_now; }
    qint64 TickMs() const override { return m_tick; }
    void Advance(qint64 ms);

    QDateTime m_now;
    qint64 m_tick = 0;
};

// Standard folders under a temporary root; a folder can be made to fail.
class CFakeFolders final : public IFolders {
public:
    explicit CFakeFolders(const QString& root);
    ~CFakeFolders() override;
    QString Get(StandardFolder folder, bool create) override;

    QString m_root;
    QList<StandardFolder> m_missing;
};

struct SentMail {
    QString recipient;
    QString subject;
    QString body;
    QString attachment;
};

class CFakeMailSender final : public IMailSender {
public:
    explicit CFakeMailSender(int result = kMailSent);
    ~CFakeMailSender() override;
    int Send(const QString& recipient, const QString& subject, const QString& body,
             const QString& attachment) override;

    int m_result;
    bool m_throw = false;
    QList<SentMail> m_sent;
};

class CFakeUrlOpener final : public IUrlOpener {
public:
    CFakeUrlOpener();
    ~CFakeUrlOpener() override;
    bool Open(const QUrl& url) override;

    QList<QUrl> m_opened;
};

class CFakeScreenSaver final : public IScreenSaver {
public:
    explicit CFakeScreenSaver(bool active);
    ~CFakeScreenSaver() override;
    bool IsActive() override { return m_active; }
    bool Disable() override;
    void Enable() override;

    bool m_active;
    bool m_disabled = false;
    int m_disableCalls = 0;
    int m_enableCalls = 0;
};

// Settings in memory; each scope can be made read-only.
class CFakeRegistry final : public IRegistryStore {
public:
    CFakeRegistry();
    ~CFakeRegistry() override;
    bool IsWritable(RegistryRoot root, const QString& key) override;
    std::optional<QVariant> Read(RegistryRoot root, const QString& key, const QString& name) override;
    bool WriteValues(RegistryRoot root, const QString& key, const Values& values) override;

    void Set(RegistryRoot root, const QString& key, const QString& name, const QVariant& value);
    std::optional<QVariant> Get(RegistryRoot root, const QString& key, const QString& name) const;

    bool m_userWritable = true;
    bool m_machineWritable = false;
    // Every write in order, as "key|name".
    QList<QString> m_writes;
    // How many times values were handed over together.
    int m_batches = 0;

private:
    static QString Path(RegistryRoot root, const QString& key, const QString& name);
    QMap<QString, QVariant> m_values;
};

// One component interface of an object, or null when it has none.
template <class I, class T>
std::shared_ptr<I> As(const std::shared_ptr<T>& object)
{
    return std::dynamic_pointer_cast<I>(object);
}
