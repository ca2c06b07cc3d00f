#pragma once

#include <atomic>

// Base of objects shared between owners or threads. The creator holds the
// first reference; whoever drops the last one destroys the whole object on
// its own thread. Owners hold their references through CRefPtr
// (framework/RefPtr.h) rather than calling AddRef and Release themselves.
class CRefCounted {
public:
    CRefCounted() = default;
    CRefCounted(const CRefCounted&) = delete;
    CRefCounted& operator=(const CRefCounted&) = delete;

    // Both return the new count.
    long AddRef();
    long Release();

protected:
    // Only Release ends the object.
    virtual ~CRefCounted() = default;

private:
    std::atomic<long> m_refCount{1};
};
