/*
 * Declares the list behind ITimeRangeList: items stay in the order they were added, in one vector,
 * and are found by id through a linear scan.
 */
#pragma once

#include "engine/ConversionInterfaces.h"

#include <vector>

class CTimeRangeList final : public ITimeRangeList {
public:
    std::int16_t GetEnabled() override { return m_enabled; }
    HRESULT SetEnabled(std::int16_t enabled) override;
    HRESULT Add(double start, double end, std::int32_t flags, std::int32_t* id) override;
    std::int32_t GetCount() override { return static_cast<std::int32_t>(m_items.size()); }
    std::int32_t GetId(std::int32_t index) override;
    HRESULT GetItem(std::int32_t id, double& start, double& end) override;
    std::int16_t GetItemEnabled(std::int32_t id) override;
    HRESULT SetItemEnabled(std::int32_t id, std::int16_t enabled) override;

private:
    struct Item {
        std::int32_t id;
        double start;
        double end;
        std::int32_t flags;
        std::int16_t enabled;
    };
    Item* Find(std::int32_t id);

    /* In the order they were added; index i of GetId is position i here. */
    std::vector<Item> m_items;
    std::int16_t m_enabled = 0;
    /* The next id to hand out; it starts at 1, so neither 0 nor -1 ever names an item. */
    std::int32_t m_nextId = 1;
};
