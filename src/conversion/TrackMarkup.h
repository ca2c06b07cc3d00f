#pragma once

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class CMediaItem;
struct CAudioTrackInfo;
struct CVideoTrackInfo;

// Value texts of the track tables, shared by the file list, the information
// panel and the profile tooltip.
QString FormatBitrate(int bitsPerSecond);
QString FormatFrequency(int hertz);
QString FormatChannels(int channels, std::int64_t speakerMask);
QString FormatAspect(int aspectX, int aspectY, int width, int height);

// The frames around a tooltip (a tinted box) and around a row caption, as Qt rich text.
extern const char* const TooltipFrameHeader;
extern const char* const TooltipFrameFooter;
extern const char* const CaptionFrameHeader;
extern const char* const CaptionFrameFooter;
extern const char* const FileTooltipTemplate;
extern const char* const VideoTrackTemplate;
extern const char* const AudioTrackTemplate;

// Replaces "%name" placeholders in one pass, the longest name first at each
// place, so that neither a shorter name nor a replaced text (a file name with
// a "%" in it) is hit again. Values are put in as they are given.
QString ReplacePlaceholders(const QString& text, const std::vector<std::pair<QString, QString>>& values);

// The markup block of one track (0-based index) and of a file's name; every
// text from the file is escaped.
QString VideoTrackBlock(const CVideoTrackInfo& track, int index);
QString AudioTrackBlock(const CAudioTrackInfo& track, int index);
QString FileTooltipBlock(const QString& path);
