#include "web/WebRequestWatch.h"

#include <QList>

#include <mutex>

namespace {
// Recursive: a watcher may stop watching from inside its own report.
std::recursive_mutex s_mutex;
QList<IWebRequestWatcher*> s_watchers;
} // namespace

void AddWebRequestWatcher(IWebRequestWatcher* watcher)
{
    std::lock_guard lock(s_mutex);
    if (watcher && !s_watchers.contains(watcher))
        s_watchers.append(watcher);
}

void RemoveWebRequestWatcher(IWebRequestWatcher* watcher)
{
    std::lock_guard lock(s_mutex);
    s_watchers.removeAll(watcher);
}

void ReportWebRequest(const QString& url, const QString& contentType, bool mediaResource)
{
    // Held while reporting, so a watcher that removes itself is never called afterwards.
    std::lock_guard lock(s_mutex);
    const QList<IWebRequestWatcher*> watchers = s_watchers;
    for (IWebRequestWatcher* watcher : watchers) {
        if (s_watchers.contains(watcher))
            watcher->OnWebRequest(url, contentType, mediaResource);
    }
}
