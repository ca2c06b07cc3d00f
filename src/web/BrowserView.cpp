/*
 * Creates browser views through a replaceable factory and supplies hidden views for web watches.
 * CreateBrowserView records in s_refused whether the latest creation failed, and the watch factory
 * that InstallBrowserWatch sets returns no view while that flag is set. Each watch view posts its
 * work to the application's thread, where the browser is made on the first navigation.
 */
#include "web/BrowserView.h"

#include "web/WebTask.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

namespace {

BrowserViewFactory& Factory()
{
    // A function-local static, built on first use.
    static BrowserViewFactory factory;
    return factory;
}

// Set once a browser has refused to start: later watches do not wait for one.
std::atomic<bool> s_refused{false};

// The hidden view of one browser watch. Only the widgets' thread touches the
// view; the worker's calls are posted there and never wait.
class CBrowserWatchView final : public IWebWatchView {
public:
    // The browser slot and the flag are shared so that posted calls keep them alive after the
    // watch view is gone.
    CBrowserWatchView()
        : m_view(std::make_shared<std::unique_ptr<IBrowserView>>()), m_refused(std::make_shared<std::atomic<bool>>(false))
    {
    }
    ~CBrowserWatchView() override
    {
        // The browser is released on the application's thread, after any calls posted earlier.
        Post([view = m_view] { view->reset(); });
    }
    CBrowserWatchView(const CBrowserWatchView&) = delete;
    CBrowserWatchView& operator=(const CBrowserWatchView&) = delete;

    void Navigate(const QString& url) override
    {
        Post([view = m_view, refused = m_refused, url] {
            // Made on the first navigation, hidden and without a parent; a failure marks only this
            // watch as refused.
            if (!*view)
                *view = CreateBrowserView(nullptr, true);
            if (*view)
                (*view)->Navigate(url);
            else
                refused->store(true);
        });
    }
    bool Refused() const override { return m_refused->load(); }

private:
    template <typename Function> static void Post(Function function)
    {
        // With no application object, the call is dropped.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(function), Qt::QueuedConnection);
    }

    std::shared_ptr<std::unique_ptr<IBrowserView>> m_view;
    std::shared_ptr<std::atomic<bool>> m_refused;
};

} // namespace

std::unique_ptr<IBrowserView> CreateBrowserView(QWidget* parent, bool hidden)
{
    std::unique_ptr<IBrowserView> view
        = Factory() ? Factory()(parent, hidden) : CreateWebEngineBrowserView(parent, hidden);
    // A success clears the flag and a failure sets it.
    s_refused = !view;
    return view;
}

bool BrowserRefused() { return s_refused.load(); }

void SetBrowserViewFactory(BrowserViewFactory factory)
{
    Factory() = std::move(factory);
    s_refused = false;
}

void InstallBrowserWatch()
{
    SetWebWatchViewFactory([]() -> std::unique_ptr<IWebWatchView> {
        if (BrowserRefused())
            return nullptr;
        return std::make_unique<CBrowserWatchView>();
    });
}
