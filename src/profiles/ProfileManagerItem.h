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
    // After the sources were listed anew: the job's cuts and markers keep to
    // the files they were made in.
    virtual void FollowJobSources() {}
    // Rebuilds the output job for a conversion: output and delete zones
    // anew, the current profile, the format's own container.
    virtual void RebuildJob() = 0;

    virtual QString GetOutputPath() const = 0;
    virtual void SetOutputPath(const QString& path) = 0;

    // Picture size of the selected video stream; false when there is none.
    virtual bool GetSelectedVideoSize(int& width, int& height) const = 0;
};

class CProfileManager;

// Makes and stores the output names of the manager's items. The naming rules
// belong to the conversion; the manager only hands the questions on.
class IOutputNaming {
public:
    virtual ~IOutputNaming() = default;

    // The proposed output path for an item index (or one of the namer's own
    // indices for the current item); empty when there is nothing to name.
    virtual QString Proposed(const CProfileManager& manager, int index) const = 0;
    // Stores a path the user chose as an item's (or, joined, the list's) output.
    virtual void Store(CProfileManager& manager, int index, const QString& path) const = 0;
};
