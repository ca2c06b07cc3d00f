#pragma once

#include "framework/RefCounted.h"

#include <QString>

// States of a download task. Only "downloading" (0) is read outside the
// downloader: the main window asks before it stops such a task.
enum WebTaskState : int {
    kWebTaskDownloading = 0,
    kWebTaskWaiting = 1,
    kWebTaskStopped = 2,
    kWebTaskDone = 3,
};

// One entry of the download queue, shared by the list row that shows it and
// the worker that runs it. For now it holds its address and state.
class CWebTask : public CRefCounted {
public:
    explicit CWebTask(const QString& url, int state = kWebTaskWaiting)
        : m_url(url)
        , m_state(state)
    {
    }

    const QString& Url() const { return m_url; }
    int GetState() const { return m_state; }
    void SetState(int state) { m_state = state; }

private:
    QString m_url;
    int m_state;
};
