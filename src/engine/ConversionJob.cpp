/*
 * Keeps a job's tasks in the order they were added, each under an id from a counter that starts at
 * 1 and only grows, so no id is reused within a job. GetId maps a position to an id, and GetTask
 * finds an id by a linear scan.
 */
#include "engine/ConversionJob.h"

#include "engine/ComponentFactory.h"

HRESULT CConversionJob::AddTask(const std::shared_ptr<IConversionTask>& task, std::int32_t& id)
{
    if (!task)
        return E_POINTER;
    id = m_nextId++;
    m_tasks.push_back({id, task});
    return S_OK;
}

std::int32_t CConversionJob::GetId(std::int32_t index)
{
    if (index < 0 || index >= GetCount())
        return -1;
    return m_tasks[static_cast<std::size_t>(index)].id;
}

HRESULT CConversionJob::GetTask(std::int32_t id, std::shared_ptr<IComponent>& task)
{
    // Cleared first, so a caller that ignores the E_INVALIDARG for an unknown id still sees null.
    task.reset();
    for (const Entry& entry : m_tasks) {
        if (entry.id == id) {
            task = entry.task;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

std::shared_ptr<IConversionJob> CreateConversionJob()
{
    return CreateComponent<IConversionJob>(ComponentClass::ConversionJob,
                                           [] { return std::make_shared<CConversionJob>(); });
}
