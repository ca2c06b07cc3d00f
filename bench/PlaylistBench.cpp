// Loads an m3u playlist the way the player's "Load playlist" does: through the
// player engine into its playlist view, shown, until the view has drawn its
// rows, and then keeps the event loop running until every entry's details have
// come in. Prints the entries of the file, the entries loaded and how many of
// them cannot be opened, the time until the rows were drawn and until the
// details were in, the longest the event loop went without turning while they
// came in, the files held open before and after, and the process's peak memory.
// Then removes the entries with the Delete key as a user would: every second
// entry of the first half selected, then the rest selected together, and
// prints how long each removal kept the window waiting.
#include "player/M3uPlaylist.h"
#include "player/PlayList.h"
#include "player/PlayListItem.h"
#include "player/PlayerEngine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QItemSelection>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

namespace {

int OpenFiles()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s PLAYLIST.m3u\n", argv[0]);
        return 2;
    }
    const QString path = args[1];
    if (!CPlayerEngine::IsPlaylistFile(path)) {
        std::fprintf(stderr, "%s is no playlist\n", qPrintable(path));
        return 1;
    }
    qsizetype entries = 0;
    {
        QList<CM3uEntry> read;
        ReadM3u(path, read);
        entries = read.size();
    }

    // The view outlives the engine, which empties it when it goes.
    CPlayList list;
    QWidget videoWindow;
    CPlayerEngine engine;
    list.SetOwners(nullptr, &engine);
    engine.AttachWindows(nullptr, &videoWindow, &list, nullptr);
    list.resize(300, 600);
    list.show();
    QCoreApplication::processEvents();

    const int filesBefore = OpenFiles();
    QElapsedTimer timer;
    timer.start();
    int position = -1;
    engine.LoadPlaylist(position, path);
    list.repaint();
    QCoreApplication::processEvents();
    const double shown = static_cast<double>(timer.nsecsElapsed()) / 1.0e9;

    // A timer that fires whenever the loop turns: the longest wait between two
    // of its turns is the longest the window would have stood still.
    qint64 longestGapNs = 0;
    qint64 lastTurn = timer.nsecsElapsed();
    QTimer turn;
    turn.setTimerType(Qt::PreciseTimer);
    turn.setInterval(1);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const qint64 now = timer.nsecsElapsed();
        longestGapNs = std::max(longestGapNs, now - lastTurn);
        lastTurn = now;
        if (engine.DetailsWaiting() == 0)
            application.quit();
    });
    // The list draws itself now and then, as a shown window does.
    QTimer paint;
    paint.setInterval(40);
    QObject::connect(&paint, &QTimer::timeout, [&] { list.viewport()->update(); });
    if (engine.DetailsWaiting() > 0) {
        turn.start();
        paint.start();
        QApplication::exec();
    }
    const double filled = static_cast<double>(timer.nsecsElapsed()) / 1.0e9;
    // The load is over: what follows is not the load's to answer for.
    turn.stop();
    paint.stop();
    const int filesAfter = OpenFiles();

    const std::size_t loaded = engine.Items().size();
    int unopenable = 0;
    int unread = 0;
    for (const CRefPtr<CPlayListItem>& item : engine.Items()) {
        if (item->OpenFailed())
            ++unopenable;
        if (!item->IsOpened() && item->DurationHint() < 0)
            ++unread;
    }
    // Delete on a selection, as the key reaches the list.
    const auto removeSelected = [&](const QItemSelection& selection) {
        list.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QElapsedTimer removal;
        removal.start();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(&list, &key);
        QCoreApplication::processEvents();
        return static_cast<double>(removal.nsecsElapsed()) / 1.0e9;
    };
    const int rows = list.topLevelItemCount();
    QItemSelection scattered;
    for (int row = 0; row < rows / 2; row += 2)
        scattered.append(QItemSelectionRange(list.model()->index(row, 0)));
    const double scatteredSeconds = removeSelected(scattered);
    const int left = list.topLevelItemCount();
    const double restSeconds = left > 0 ? removeSelected(QItemSelection(list.model()->index(0, 0),
                                                                          list.model()->index(left - 1, 0)))
                                        : 0.0;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("entries: %lld\nloaded: %zu\nunopenable: %d\nunread: %d\nrows: %d\nshown: %.3f\nseconds: %.3f\n"
                "longest gap: %.0f\nopen files: %d before, %d after\npeak memory: %.0f MB\n"
                "removed scattered: %d in %.3f\nremoved rest: %d in %.3f\nrows left: %d\n",
                static_cast<long long>(entries), loaded, unopenable, unread, rows,
                shown, filled, static_cast<double>(longestGapNs) / 1.0e6, filesBefore, filesAfter,
                static_cast<double>(usage.ru_maxrss) / 1024.0, rows - left, scatteredSeconds, left, restSeconds,
                list.topLevelItemCount());
    return 0;
}
