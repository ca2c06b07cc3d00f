#pragma once

#include <QString>

// What the profile manager asks of an opened input (a media item) and of the
// output job it carries.
class IProfileManagerItem {
public:
    virtual ~IProfileManagerItem() = default;

    // The sources of the item's output job.
    virtual void ClearJobSources() = 0;
    virtual void AddJobSource(IProfileManagerItem* source) = 0;
    // Rebuilds the output job for a conversion: output and delete zones
    // anew, the current profile, the format's own container.
    virtual void RebuildJob() = 0;

    virtual QString GetOutputPath() const = 0;
    virtual void SetOutputPath(const QString& path) = 0;
    virtual void SetOutputFolder(const QString& folder) = 0;

    // Picture size of the selected video stream; false when there is none.
    virtual bool GetSelectedVideoSize(int& width, int& height) const = 0;
};
