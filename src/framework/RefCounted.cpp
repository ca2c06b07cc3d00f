#include "framework/RefCounted.h"

long CRefCounted::AddRef()
{
    return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

long CRefCounted::Release()
{
    // acq_rel: the thread that destroys the object sees every write the
    // other owners made before their release.
    const long count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0)
        delete this;
    return count;
}
