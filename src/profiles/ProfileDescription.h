#pragma once

#include <QString>

class CProfileManager;
class IProfile;

// The profile's values in the words of its description, for the manager's
// current format: "Video: H264 - 768 kbps, 480x272, 29.970 fps; Audio: AAC -
// 128 kbps, 48000 Hz, Stereo". A RealAudio stream is told by its flavor.
QString DescribeProfile(const IProfile& profile, const CProfileManager& manager);
