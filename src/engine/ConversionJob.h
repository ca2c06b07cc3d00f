/*
 * Declares the job as a vector of id and task pairs in insertion order, where m_nextId is the id
 * the next AddTask hands out.
 */
#pragma once

#include "engine/ConversionInterfaces.h"

#include <vector>

class CConversionJob final : public IConversionJob {
public:
    HRESULT AddTask(const std::shared_ptr<IConversionTask>& task, std::int32_t& id) override;
    std::int32_t GetCount() override { return static_cast<std::int32_t>(m_tasks.size()); }
    std::int32_t GetId(std::int32_t index) override;
    HRESULT GetTask(std::int32_t id, std::shared_ptr<IComponent>& task) override;

private:
    struct Entry {
        std::int32_t id;
        std::shared_ptr<IConversionTask> task;
    };
    std::vector<Entry> m_tasks;
    std::int32_t m_nextId = 1;
};
