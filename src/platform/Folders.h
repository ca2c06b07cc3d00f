#pragma once

#include <QString>

enum class StandardFolder {
    Pictures,  // the user's pictures
    Videos,    // the user's videos
    AppData,   // per-user application data (changed profiles, queue file)
    LocalData, // per-user data this program writes (log, statistics files)
};

// The desktop's standard folders, replaceable so that tests can make the
// desktop give none.
class IFolders {
public:
    virtual ~IFolders() = default;
    // The folder with a trailing slash, created when create is set; empty when
    // the desktop has no such folder or it could not be created.
    virtual QString Get(StandardFolder folder, bool create) = 0;
};

IFolders& Folders();
// Replaces the folder source; nullptr restores the desktop's. The caller keeps ownership.
void SetFolders(IFolders* folders);

// A folder text always ends in exactly one slash.
QString WithTrailingSlash(const QString& folder);

// The folder itself when it is there, else the nearest one above it (a
// folder removed since it was chosen, a file's folder not made yet); empty
// when none is.
QString NearestExistingFolder(QString folder);

// A file without a name in `folder` (the system's temp folder when empty),
// open to read and write: it is gone once closed, even when the program dies.
// -1 when none can be made there.
int OpenNamelessFile(const QString& folder);
