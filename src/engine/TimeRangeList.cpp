/*
 * Keeps a list of time ranges whose ids come from a counter that starts at 1 and never goes back.
 * Lookups by id scan the list, so the index that GetId takes is only the order of adding. The
 * enabled flags, both the list's own and each item's, are stored as -1 or 0.
 */
#include "engine/TimeRangeList.h"

#include "engine/ComponentFactory.h"

#include <cmath>

HRESULT CTimeRangeList::SetEnabled(std::int16_t enabled)
{
    // Any nonzero value is stored as -1, so GetEnabled reads back only -1 or 0.
    m_enabled = enabled ? -1 : 0;
    return S_OK;
}

HRESULT CTimeRangeList::Add(double start, double end, std::int32_t flags, std::int32_t* id)
{
    // NaN and infinity are refused; a start after its end is not checked.
    if (!std::isfinite(start) || !std::isfinite(end))
        return E_INVALIDARG;
    const std::int32_t newId = m_nextId++;
    // A new item starts enabled (-1), and ids are never reused within one list.
    m_items.push_back({newId, start, end, flags, -1});
    if (id)
        *id = newId;
    return S_OK;
}

std::int32_t CTimeRangeList::GetId(std::int32_t index)
{
    // An index out of range gives -1, which names no item because ids start at 1.
    if (index < 0 || index >= GetCount())
        return -1;
    return m_items[static_cast<std::size_t>(index)].id;
}

CTimeRangeList::Item* CTimeRangeList::Find(std::int32_t id)
{
    for (Item& item : m_items) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

HRESULT CTimeRangeList::GetItem(std::int32_t id, double& start, double& end)
{
    const Item* item = Find(id);
    if (!item)
        return E_INVALIDARG;
    start = item->start;
    end = item->end;
    return S_OK;
}

std::int16_t CTimeRangeList::GetItemEnabled(std::int32_t id)
{
    const Item* item = Find(id);
    // An unknown id reads as disabled rather than failing.
    return item ? item->enabled : 0;
}

HRESULT CTimeRangeList::SetItemEnabled(std::int32_t id, std::int16_t enabled)
{
    Item* item = Find(id);
    if (!item)
        return E_INVALIDARG;
    item->enabled = enabled ? -1 : 0;
    return S_OK;
}

std::shared_ptr<ITimeRangeList> CreateTimeRangeList()
{
    // Built through the component factory, which is handed the list's own constructor.
    return CreateComponent<ITimeRangeList>(ComponentClass::TimeRangeList,
                                           [] { return std::make_shared<CTimeRangeList>(); });
}
