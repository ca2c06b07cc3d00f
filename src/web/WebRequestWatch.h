#pragma once

#include <QString>

// Requests that the program's browser views make, for whoever watches them
// (an analyser that looks for a page's video file while a view loads it).
class IWebRequestWatcher {
public:
    virtual ~IWebRequestWatcher() = default;
    // A view asked for an address. mediaResource is true when the view loads
    // it as audio or video; the content type is empty when not known yet.
    virtual void OnWebRequest(const QString& url, const QString& contentType, bool mediaResource) = 0;
};

void AddWebRequestWatcher(IWebRequestWatcher* watcher);
void RemoveWebRequestWatcher(IWebRequestWatcher* watcher);
// Called by the browser views, from any thread.
void ReportWebRequest(const QString& url, const QString& contentType, bool mediaResource);
