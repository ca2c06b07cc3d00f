/*
 * Writes the program's log through a C stream opened on a descriptor that refuses links, and gives
 * the whole program one shared log through a global pointer. Write and WriteText each check the
 * stream and the level mask, then hand one buffer of text to WriteFormatted, which adds the time
 * prefix and flushes as the level bits ask. AppLog and AppLogText reach whatever log SetAppLog
 * last installed.
 */
#include "framework/LogFile.h"

#include "platform/Clock.h"

#include <QDir>
#include <QFileInfo>

#include <cstdarg>

#include <fcntl.h>
#include <unistd.h>

CLogFile::CLogFile(const QString& path, Opening opening)
    : m_path(path)
{
    if (path.isEmpty())
        return;
    // Append has no O_CREAT, so a log that is not there stays closed rather than being made.
    int flags = O_WRONLY | O_APPEND;
    if (opening == Opening::Rewrite) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Only a rewrite makes the folder and cuts the file to zero; the mode 0600 applies only to
        // a file created here.
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    }
    // Never through a link: the log may live in a folder others can write to.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    m_file = ::fdopen(fd, "wb");
    if (!m_file)
        ::close(fd);
}

CLogFile::~CLogFile() { Close(); }

void CLogFile::Write(int level, const char* format, ...)
{
    // The mask is ANDed with the level, so a zero mask silences every line.
    if (!m_file || (level & m_levelMask) == 0)
        return;
    char buffer[kBufferSize] = {};
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a longer text at the buffer's end.
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    WriteFormatted(level, buffer);
}

void CLogFile::WriteText(int level, const QString& text)
{
    if (!m_file || (level & m_levelMask) == 0)
        return;
    QByteArray bytes = text.toUtf8();
    if (bytes.size() >= kBufferSize) {
        // Cut before a character, never inside one: half a character would
        // make the whole log unreadable to a strict reader.
        qsizetype end = kBufferSize - 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. For example, with a three-byte
        // character at 10238 to 10240, bytes[10239] continues it, so end falls back to 10238 and
        // the whole character is dropped.
        while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
            --end;
        bytes.truncate(end);
    }
    WriteFormatted(level, bytes.constData());
}

void CLogFile::WriteFormatted(int level, const char* text)
{
    // The prefix reads "(MM/dd/yy HH:mm:ss): ", in local time from Clock.
    if (level & kLogTimestamp) {
        const QDateTime now = Clock().Now();
        const QByteArray date = now.toString(QStringLiteral("MM/dd/yy")).toLatin1();
        const QByteArray time = now.toString(QStringLiteral("HH:mm:ss")).toLatin1();
        std::fprintf(m_file, "(%s %s): ", date.constData(), time.constData());
    }
    std::fputs(text, m_file);
    if (level & kLogFlush)
        std::fflush(m_file);
}

int CLogFile::Close()
{
    // Closing an unopened or already closed log returns 0; otherwise fclose's own result.
    if (!m_file)
        return 0;
    const int result = std::fclose(m_file);
    m_file = nullptr;
    return result;
}

namespace {
CLogFile* s_appLog = nullptr;
}

void SetAppLog(CLogFile* log) { s_appLog = log; }

CLogFile* AppLogFile() { return s_appLog; }

void AppLog(const char* format, ...)
{
    if (!s_appLog || !s_appLog->IsOpen())
        return;
    char buffer[CLogFile::kBufferSize] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // The text is already formatted, so it goes in through "%s" and is never read as a format a
    // second time.
    s_appLog->Write(kLogAll, "%s", buffer);
}

void AppLogText(const QString& text)
{
    if (s_appLog)
        s_appLog->WriteText(kLogAll, text);
}
