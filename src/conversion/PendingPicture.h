#pragma once

#include "engine/MediaInterfaces.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// A picture made once, away from the thread that opened its file: a worker in
// the background makes the pictures in the order asked, and whoever needs one
// before the worker came to it makes it at once on their own thread. Asking
// while the worker makes it waits for it.
class CPendingPicture {
public:
    // background: made by the worker, where nobody waits for it.
    using Maker = std::function<std::shared_ptr<IVideoFrame>(bool background)>;

    static std::shared_ptr<CPendingPicture> Made(std::shared_ptr<IVideoFrame> picture);
    // Queued for the worker.
    static std::shared_ptr<CPendingPicture> Start(Maker make);

    explicit CPendingPicture(Maker make);
    CPendingPicture(const CPendingPicture&) = delete;
    CPendingPicture& operator=(const CPendingPicture&) = delete;

    // The picture, or null when it could not be made or was given up.
    std::shared_ptr<IVideoFrame> Get();
    // Made, and no picture came; false while it is still to come.
    bool CameEmpty();
    // Not wanted any more: not made when not begun, waited for when begun, so
    // nothing of it runs on after its owner.
    void GiveUp();
    // The worker's turn.
    void MakeInBackground();

private:
    enum class State { Waiting, Making, Made };
    // Runs the maker with the lock released; the state is Making meanwhile.
    void Make(std::unique_lock<std::mutex>& lock, bool background);

    std::mutex m_mutex;
    std::condition_variable m_made;
    State m_state = State::Waiting;
    Maker m_make;
    std::shared_ptr<IVideoFrame> m_picture;
};
