/*
 * Holds one process-wide log sink behind a mutex; EngineLog copies the sink under the lock and
 * calls it outside, so a sink may log or be replaced without deadlock.
 */
#include "engine/EngineLog.h"

#include <mutex>

namespace {
std::mutex s_mutex;
EngineLogSink s_sink;
} // namespace

void SetEngineLogSink(EngineLogSink sink)
{
    std::lock_guard lock(s_mutex);
    s_sink = std::move(sink);
}

void EngineLog(const QString& line)
{
    EngineLogSink sink;
    {
        std::lock_guard lock(s_mutex);
        sink = s_sink;
    }
    if (!sink)
        return;
    sink(line.endsWith(QLatin1Char('\n')) ? line : line + QLatin1Char('\n'));
}
