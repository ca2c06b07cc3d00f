#pragma once

#include <QString>

// Where a writer puts a file while it is being made: beside the target, under
// a hidden name that carries the writing process, so a file of a run that
// was killed can be told from one that is still being written.
QString WorkingFileName(const QString& target);
// Removes the working files in folder whose process is gone; the count removed.
int RemoveStaleWorkingFiles(const QString& folder);
// Whether a process of this program runs under that id.
bool IsOurProcessRunning(qint64 pid);
// Whether two paths name the same file (device and inode: links included).
bool IsSameFile(const QString& a, const QString& b);
