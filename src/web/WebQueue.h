#pragma once

#include <QList>
#include <QString>

#include <functional>

class CProfileManager;
class CWebTask;

// The download queue file: one "WebTasks" element holding "Count" and one
// "Task-N" element per task in list order, each with the task's stored
// fields as child elements. Both directions read and write the file in one
// pass, so their time grows with the number of tasks and no faster.

// "weblinks.xml" in the user's data folder (the program folder when there
// is none).
QString WebQueuePath();

// The file's bytes for the tasks, in list order.
QByteArray WebQueueBytes(const QList<CWebTask*>& tasks);

// Rewrites the whole file from the tasks, atomically (an interrupted save
// leaves the old file as it was) and readable by its owner only: the queue
// names what the user downloads. Each task's analyser takes the task's
// quality option. False when the file could not be written.
bool SaveWebQueue(const QString& path, const QList<CWebTask*>& tasks);

// What a load found.
struct WebQueueLoad {
    // The tasks in the file's order, each a new reference for the caller,
    // repaired for a new run: nothing downloads or waits, and the downloaded
    // size is the size of the destination file now.
    QList<CWebTask*> tasks;
    // False when the file is there but could not be read whole (damaged,
    // cut short, not the queue, bytes that are not text, or a count that is
    // not the number of its tasks): the tasks are every complete one it holds.
    bool whole = true;
    QString reason;
};

// A missing file is an empty queue. Rows come from the task elements the
// file holds, in the order of their numbers, whatever its count says: a gap
// between two numbers makes no row, and a task past the count is a task.
WebQueueLoad LoadWebQueue(const QString& path, CProfileManager* profileManager);

// Copies a queue file that did not load whole beside it, under a name that
// says so and when ("weblinks.damaged-20261214-172500.xml"), before anything
// overwrites it. The copy's path; empty when it could not be made.
QString KeepDamagedWebQueue(const QString& path);

// For tests: called halfway through writing the file's bytes.
void SetWebQueueWriteHook(std::function<void()> hook);
