#pragma once

#include "web/FileStamp.h"

#include "framework/RefPtr.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class CProfileManager;
class CWebTask;

// The download queue file: one "WebTasks" element holding "Count" and one
// "Task-N" element per task in list order, each with the task's stored
// fields as child elements. Both directions read and write the file in one
// pass, so their time grows with the number of tasks and no faster.

// "weblinks.xml" in the downloader's data folder, "Kestrune" beside the
// program's own (the program folder when there is none). A queue file an
// earlier version kept in the program's own data folder is moved there first.
QString WebQueuePath();

// The file's bytes for the tasks, in list order.
QByteArray WebQueueBytes(const QList<CWebTask*>& tasks);

// The bytes SaveWebQueue writes, each task's analyser taking its quality
// option as there; for a save written elsewhere (CWebQueueWriter).
QByteArray PrepareWebQueueSave(const QList<CWebTask*>& tasks);

// Rewrites the whole file from the tasks, atomically (an interrupted save
// leaves the old file as it was) and readable by its owner only: the queue
// names what the user downloads. Each task's analyser takes the task's
// quality option. False when the file could not be written.
bool SaveWebQueue(const QString& path, const QList<CWebTask*>& tasks);

// Writes queue files on a thread of its own, so that the window never waits
// for the disk. Saves are written in the order they were asked for; one still
// waiting when a newer one comes is dropped, since the newer holds all of
// it. Each file is written as SaveWebQueue writes it (aside, synced, then
// renamed over the old one).
class CWebQueueWriter {
public:
    // done is called on the writer's thread after each file written or not.
    explicit CWebQueueWriter(std::function<void(bool ok, const QString& path)> done);
    // Waits for the last save.
    ~CWebQueueWriter();
    CWebQueueWriter(const CWebQueueWriter&) = delete;
    CWebQueueWriter& operator=(const CWebQueueWriter&) = delete;

    void Write(const QString& path, const QByteArray& bytes);
    // Waits until every save asked for is on the disk; the last one's result
    // (true when nothing was asked).
    bool Wait();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// What a load found.
struct WebQueueLoad {
    // The tasks in the file's order, repaired for a new run: nothing
    // downloads or waits, and the downloaded size is what the task's own
    // downloads wrote, as far as the destination file still holds it and
    // still bears the stamp they left (none when it bears another).
    QList<CRefPtr<CWebTask>> tasks;
    // Each task's destination as the load found it; not valid where there
    // is no file. A finished task an older build left without a stamp has
    // none yet: whether the file is its own is for the queue to weigh
    // against the other rows on it (CDownloadQueue).
    QList<FileStamp> found;
    // False when the file is there but could not be read whole (damaged,
    // cut short, not the queue, bytes that are not text, a number that is not
    // a whole one of its field's size, or a count that is not the number of
    // its tasks): the tasks are every complete one it holds, a damaged number
    // leaving its field at the task's default.
    bool whole = true;
    QString reason;
};

// A missing file is an empty queue. Rows come from the task elements the
// file holds, in the order of their numbers, whatever its count says: a gap
// between two numbers makes no row, and a task past the count is a task.
WebQueueLoad LoadWebQueue(const QString& path, CProfileManager* profileManager);

// Copies a queue file that did not load whole beside it, under a name that
// says so and when ("weblinks.damaged-20261214-172500.xml"), before anything
// overwrites it; a file that cannot be read is moved there instead. The
// copy's path; empty when it could not be made.
QString KeepDamagedWebQueue(const QString& path);

// For tests: called halfway through writing the file's bytes.
void SetWebQueueWriteHook(std::function<void()> hook);
