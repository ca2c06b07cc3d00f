// Download speed helper: "get URL DEST [--resume]" downloads URL into DEST
// through CFileDownload, the way the program does, and exits 0 when the
// download ended whole.
#include "web/Connection.h"
#include "web/FileDownload.h"
#include "web/WebMessages.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// The bench talks to the loopback address only, which counts as connected
// even on a machine without any other network.
class CLoopbackOnly final : public IConnectionState {
public:
    bool IsConnected() override { return true; }
    bool CheckConnection(const QString&) override { return true; }
};

class CEndWatcher final : public QObject {
public:
    bool event(QEvent* event) override
    {
        if (event->type() != WM_DOWNLOAD_PROGRESS)
            return QObject::event(event);
        if (static_cast<CDownloadProgressEvent*>(event)->Value() == kDownloadWorkerEnded)
            QCoreApplication::quit();
        return true;
    }
};

int Get(const QString& url, const QString& dest, bool resume)
{
    CLoopbackOnly connection;
    SetConnectionState(&connection);
    auto* job = new CFileDownload;
    job->SetAddress(url);
    job->SetLocalFile(dest);
    if (!job->QueryLength(url)) {
        std::fprintf(stderr, "no answer from %s\n", qPrintable(url));
        job->Release();
        return 1;
    }
    CEndWatcher watcher;
    job->Start(&watcher, resume);
    QCoreApplication::exec();
    job->Stop();
    const bool ok = job->Ok();
    if (!ok)
        std::fprintf(stderr, "download ended with %d\n", int(job->LastResult()));
    job->Release();
    SetConnectionState(nullptr);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("get"))
        return Get(args[2], args[3], args.size() > 4 && args[4] == QLatin1String("--resume"));
    std::fprintf(stderr, "usage: %s get URL DEST [--resume]\n", argv[0]);
    return 2;
}
