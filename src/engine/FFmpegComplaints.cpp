/*
 * Replaces FFmpeg's log callback with one that copies error lines from encoder and muxer contexts
 * into a numbered ring of the latest 16, then passes every line on to FFmpeg's default logger. A
 * caller takes a mark before a write and later asks for the lines numbered at or after it.
 */
#include "engine/FFmpegComplaints.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QStringList>

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

namespace {

constexpr std::size_t kKeptComplaints = 16;
constexpr int kJoinedComplaints = 3;

struct Complaint {
    std::uint64_t number;
    QString text;
};

std::mutex s_complaintsMutex;
std::deque<Complaint> s_complaints;
std::uint64_t s_nextComplaint = 1;

bool IsWriting(void* context)
{
    // Each FFmpeg logging context begins with its AVClass pointer; without a context or a class
    // the line is not kept.
    const AVClass* cls = context ? *static_cast<const AVClass**>(context) : nullptr;
    if (!cls)
        return false;
    const AVClassCategory category = cls->get_category ? cls->get_category(context) : cls->category;
    return category == AV_CLASS_CATEGORY_ENCODER || category == AV_CLASS_CATEGORY_MUXER;
}

void ComplaintCallback(void* context, int level, const char* format, va_list arguments)
{
    if (level <= AV_LOG_ERROR && IsWriting(context)) {
        va_list copy;
        // A copy is formatted because the default logger below still reads the original argument
        // list.
        va_copy(copy, arguments);
        char line[512] = {};
        std::vsnprintf(line, sizeof(line), format, copy);
        va_end(copy);
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty()) {
            std::lock_guard lock(s_complaintsMutex);
            s_complaints.push_back({s_nextComplaint++, text});
            if (s_complaints.size() > kKeptComplaints)
                s_complaints.pop_front();
        }
    }
    av_log_default_callback(context, level, format, arguments);
}

} // namespace

void KeepFFmpegComplaints()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&ComplaintCallback); });
}

std::uint64_t FFmpegComplaintMark()
{
    std::lock_guard lock(s_complaintsMutex);
    return s_nextComplaint;
}

QString FFmpegComplaintsSince(std::uint64_t mark)
{
    QStringList lines;
    std::lock_guard lock(s_complaintsMutex);
    // Walking newest first and prepending keeps the ring's order and drops repeats; e.g. numbers
    // 5..9 holding A, B, A, C, D give "A; C; D".
    for (auto it = s_complaints.rbegin(); it != s_complaints.rend() && it->number >= mark; ++it) {
        if (!lines.contains(it->text))
            lines.prepend(it->text);
        if (lines.size() == kJoinedComplaints)
            break;
    }
    return lines.join(QStringLiteral("; "));
}
