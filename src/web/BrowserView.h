#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

// An embedded browser of ours. The sign-in dialog shows one; the page watch
// keeps one hidden and lets the analyser look at the requests it makes. Every
// request a view makes goes to ReportWebRequest (web/WebRequestWatch.h), and
// the cookies its pages set go to the HTTP client's cookie store, so a
// sign-in in a view carries over to the downloads.
//
// Views live on the thread that owns widgets only.
class IBrowserView {
public:
    virtual ~IBrowserView() = default;
    // The view's window; embed it in a layout to show it.
    virtual QWidget* Widget() = 0;
    // Loads the address afresh: no history, nothing read from or written to
    // the cache.
    virtual void Navigate(const QString& url) = 0;
    virtual QString Url() const = 0;
    // Called each time a document has finished loading, with its address.
    virtual void SetDocumentComplete(std::function<void(const QString& url)> handler) = 0;
};

// Makes a view (hidden: a view that is never shown); null when no browser
// can start here.
using BrowserViewFactory = std::function<std::unique_ptr<IBrowserView>(QWidget* parent, bool hidden)>;

// The view through the factory in force: the installed browser unless a
// factory was set.
std::unique_ptr<IBrowserView> CreateBrowserView(QWidget* parent, bool hidden);
// True once the last attempt to make a view was refused.
bool BrowserRefused();
// Replaces the factory (an empty one restores the installed browser).
void SetBrowserViewFactory(BrowserViewFactory factory);

// The installed browser; null when it cannot start: no widgets application,
// or run as root with the browser's sandbox on (it would abort the program).
std::unique_ptr<IBrowserView> CreateWebEngineBrowserView(QWidget* parent, bool hidden);

// Lets download tasks watch a page in a hidden view: the worker asks for the
// view from its own thread, and the view is made, driven and destroyed on the
// thread that owns widgets, without the worker ever waiting for it.
void InstallBrowserWatch();
