#pragma once

#include <QString>

// What the main window asks of an opened input when it looks for sources
// that vanished with their disc.
class IMediaSource {
public:
    virtual ~IMediaSource() = default;
    // The source lies on a CD or DVD drive.
    virtual bool IsOnDisc() const = 0;
    virtual QString GetSourcePath() const = 0;
};
