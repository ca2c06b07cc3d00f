/*
 * Connects the sink to a media object's event source and passes each progress event to the owner's
 * first listener, copying the cancel answer back. Advise keeps the cookie that Unadvise needs.
 */
#include "conversion/ProgressEventSink.h"

int CProgressEventSink::Advise(const std::shared_ptr<IComponent>& object)
{
    if (!object)
        return 0;
    auto source = Query<IEventSource>(object);
    if (!source)
        return 1;
    std::uint32_t cookie = 0;
    if (SUCCEEDED(source->Advise(shared_from_this(), cookie)))
        m_cookie = cookie;
    return 1;
}

int CProgressEventSink::Unadvise(const std::shared_ptr<IComponent>& object)
{
    if (!object || m_cookie == 0)
        return 0;
    if (auto source = Query<IEventSource>(object))
        source->Unadvise(m_cookie);
    return 1;
}

HRESULT CProgressEventSink::Invoke(int dispId, CProgressEventArgs& args)
{
    if (dispId != kDispIdProgress)
        return E_NOTIMPL;
    // Read through the reference when the event carries one, so the listener sees the engine's
    // flag. A change is written back only through that reference.
    short cancel = args.cancelRef ? *args.cancelRef : args.cancel;
    if (m_owner) {
        if (IProgressCallback* listener = m_owner->FirstProgressListener())
            listener->OnProgress(args.percent, &cancel);
    }
    if (args.cancelRef)
        *args.cancelRef = cancel;
    return S_OK;
}
