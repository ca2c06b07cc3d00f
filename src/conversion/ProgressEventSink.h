#pragma once

#include "engine/MediaInterfaces.h"

#include <cstdint>
#include <memory>

// A listener of an engine operation's progress. Setting *cancel to -1 asks
// the engine to stop.
class IProgressCallback {
public:
    virtual ~IProgressCallback() = default;
    virtual void OnProgress(int percent, short* cancel) = 0;
};

// Whoever owns a progress sink: it hands out its first listener.
class IProgressListenerOwner {
public:
    virtual ~IProgressListenerOwner() = default;
    virtual IProgressCallback* FirstProgressListener() const = 0;
};

// Receives a media file's progress events and hands them to its owner's
// first listener.
class CProgressEventSink final : public IMediaFileEvents, public std::enable_shared_from_this<CProgressEventSink> {
public:
    explicit CProgressEventSink(IProgressListenerOwner* owner) : m_owner(owner) {}

    // 0 for a null object; otherwise 1, with the sink advised when the object sends events.
    int Advise(const std::shared_ptr<IComponent>& object);
    // 0 for a null object or a sink never advised; otherwise 1. The cookie stays.
    int Unadvise(const std::shared_ptr<IComponent>& object);

    HRESULT Invoke(int dispId, CProgressEventArgs& args) override;

    std::uint32_t Cookie() const { return m_cookie; }
    // The owner calls this before it goes, so a late event reaches nobody.
    void DetachOwner() { m_owner = nullptr; }

private:
    IProgressListenerOwner* m_owner;
    std::uint32_t m_cookie = 0;
};
