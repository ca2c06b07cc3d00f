#pragma once

#include "profiles/ProfileCodecSource.h"

#include <QString>

class IProfile;

// The profile's values in the words of its description, for an output
// format: "Video: H264 - 768 kbps, 480x272, 29.970 fps; Audio: AAC - 128 kbps,
// 48000 Hz, Stereo". A RealAudio stream is told by its flavor among the
// RealAudio codecs of this machine.
QString DescribeProfile(const IProfile& profile, int formatId, const AudioCodecEntries& realAudioCodecs);

// The frame size, video bitrate and codec in the words a short profile name
// uses ("480x272", "768 kbps", "H.264"); empty where the profile has no such value.
struct CProfileShortValues {
    QString size;
    QString rate;
    QString codec;
};
CProfileShortValues ShortProfileValues(const IProfile& profile);

// The text with the words of the old values put to the new ones, so that
// "MPEG-4 - 480x272, 1000 kbps (sharp)" goes on telling the truth (also of
// its codec, "H.264 - 480x272, 1000 kbps (sharp)" once it is H.264); words the
// text does not hold leave it as it is. A bitrate the profile no longer uses
// is taken out of the text, and put back after the size once it is used again.
QString FollowShortValues(const QString& text, const CProfileShortValues& from, const CProfileShortValues& to);
