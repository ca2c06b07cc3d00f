#pragma once

#include "platform/Result.h"

#include <QString>

#include <functional>

// What a long copy asks of its caller while it runs.
struct CCopyHooks {
    std::function<bool()> stopped;            // true once the copy is to give up
    std::function<void(int percent)> progress; // 0..99 as the copy goes on
};

// Writes the streams of a Windows Media file, as they are, into a new ASF file
// at target, which the muxer writes with an index, so the copy can be
// positioned. The copy goes under a name of its own and is renamed when whole,
// so the target never holds half a copy.
HRESULT WriteIndexedCopy(const QString& source, const QString& target, const CCopyHooks& hooks);
