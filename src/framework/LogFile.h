#pragma once

#include <QString>

#include <cstdio>

// Level bits of a log line. Writers pass kLogAll: prefixed and flushed.
constexpr int kLogFlush = static_cast<int>(0x80000000u);
constexpr int kLogTimestamp = 0x40000000;
constexpr int kLogAll = -1;

// The program's log: a narrow text file rewritten at every start, one line per
// event, each prefixed with the local date and time.
class CLogFile {
public:
    static constexpr int kBufferSize = 10240;

    // A run's log is rewritten; a later process adds to the end of one it left.
    enum class Opening { Rewrite, Append };

    // An empty path gives a log that writes nothing; so does an Append to a
    // log that is not there.
    explicit CLogFile(const QString& path, Opening opening = Opening::Rewrite);
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // The format is always a literal of ours; outside text goes in as an argument.
    void Write(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Plain text, never taken as a format.
    void WriteText(int level, const QString& text);
    int Close();

    bool IsOpen() const { return m_file != nullptr; }
    const QString& Path() const { return m_path; }
    void SetLevelMask(int mask) { m_levelMask = mask; }

private:
    void WriteFormatted(int level, const char* text);

    std::FILE* m_file = nullptr;
    int m_levelMask = -1;
    QString m_path;
};

// The application's log, set by the application object for as long as it
// lives. Every writer of the program goes through these; with no log they do nothing.
void SetAppLog(CLogFile* log);
CLogFile* AppLogFile();
void AppLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AppLogText(const QString& text);
