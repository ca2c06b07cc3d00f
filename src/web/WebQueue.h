#pragma once

#include <QList>
#include <QString>

#include <functional>

class CProfileManager;
class CWebTask;

// The download queue file: one "WebTasks" element holding "Count" and one
// "Task-N" element per task in list order, each with the task's stored
// fields as child elements.

// At most this many tasks are read back, whatever "Count" says.
constexpr int kMaxQueuedTasks = 10000;

// "weblinks.xml" in the user's data folder (the program folder when there
// is none).
QString WebQueuePath();

// Rewrites the whole file from the tasks, atomically: an interrupted save
// leaves the old file as it was. Each task's analyser takes the task's
// quality option. False when the file could not be written.
bool SaveWebQueue(const QString& path, const QList<CWebTask*>& tasks);

// The tasks of the file in its order, each a new reference for the caller,
// repaired for a new run: nothing downloads or waits, and the downloaded size
// is the size of the destination file now. A missing or damaged file, or
// one without "Count", gives none.
QList<CWebTask*> LoadWebQueue(const QString& path, CProfileManager* profileManager);

// For tests: called halfway through writing the file's bytes.
void SetWebQueueWriteHook(std::function<void()> hook);
