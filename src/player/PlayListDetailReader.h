#pragma once

#include "framework/RefPtr.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class CPlayListItem;
struct CPlayListDetailChannel;

// One playlist file being loaded: it joins the recent playlists once one of
// its entries turns out readable.
struct CPlayListLoad {
    QString path;
    bool counted = false;
};

// Reads the details of playlist entries (streams, durations, tags) on a
// worker thread, in the order they were given, and hands them over on the
// window thread a small slice at a time, so that a long list shows at once and
// the window stays responsive while they come in. Stopping never waits for
// the worker: what it still reads is dropped when it is done.
class CPlayListDetailReader final : public QObject {
public:
    // Runs on the window thread for each entry whose details it has taken.
    using Handler = std::function<void(CPlayListItem* item, CPlayListLoad& load)>;

    explicit CPlayListDetailReader(Handler handler);
    ~CPlayListDetailReader() override;
    CPlayListDetailReader(const CPlayListDetailReader&) = delete;
    CPlayListDetailReader& operator=(const CPlayListDetailReader&) = delete;

    // Entries to read after those already waiting; each hands its media
    // object to the worker and is held here until its details are taken.
    void Add(const std::vector<CPlayListItem*>& items, const std::shared_ptr<CPlayListLoad>& load);
    // Lets every waiting entry go (the list was emptied); reading goes on for later entries.
    void Cancel();
    // Cancel for good: nothing more is read or handed over.
    void Stop();
    // Entries whose details have not been taken yet.
    std::size_t Waiting() const { return m_waiting.size(); }

protected:
    bool event(QEvent* event) override;

private:
    struct WaitingEntry {
        std::uint64_t sequence;
        CRefPtr<CPlayListItem> item;
        std::shared_ptr<CPlayListLoad> load;
    };
    struct ArrivedEntry {
        std::uint64_t sequence;
        CRefPtr<CPlayListItem> read; // the worker's reading of it
    };

    void TakeArrived();
    void PostContinue();

    Handler m_handler;
    std::shared_ptr<CPlayListDetailChannel> m_channel;
    std::deque<WaitingEntry> m_waiting;
    std::deque<ArrivedEntry> m_arrived;
    std::uint64_t m_nextSequence = 1;
    bool m_continuePosted = false;
    bool m_stopped = false;
};
