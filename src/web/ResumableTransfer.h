#pragma once

#include "web/DestinationHold.h"
#include "web/FileGate.h"
#include "web/FileStamp.h"
#include "web/RegularFile.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CHttpClient;
class QFile;
class QUrl;

// The outcome of a transfer. The values are stored with download tasks.
enum DownloadResult : int {
    DownloadOk = 0,
    DownloadBadUrl = 1,         // the address does not split
    DownloadNoConnection = 2,   // no connection, or the request was not sent
    DownloadHtmlPage = 3,       // a web page came where a file was expected
    DownloadFileError = 4,      // the destination cannot be opened, created or written
    DownloadSizeMismatch = 5,   // the bytes received differ from the length announced
    DownloadConnectionLost = 7, // the answer broke off, or the computer went offline
    DownloadStopped = 8,
    DownloadHttpError = 9,      // the server answered with an error status (HttpStatus tells which)
    DownloadNotOwnFile = 10,    // the destination holds bytes a resume could not show to be its own: none written
    DownloadFileTaken = 11,     // another transfer writes into the destination's file: none written
};

// The operations a transfer does on its destination that a disk may hold up.
enum class TransferDiskStep { Open, Write };
// For tests: called inside the transfer's gate as each such operation
// begins, so that a test can hold it there as a stalled disk would.
void SetTransferDiskHook(std::function<void(TransferDiskStep step, const QString& destination)> hook);

// True for a final status that brings no file: anything but 2xx.
bool IsHttpErrorStatus(int status);

// Stream types a transfer knows by their signature.
enum TransferStreamType : int {
    kStreamFlv = 0,
    kStreamWmv = 1,
};

// The site whose servers answer a range request from up to 100 KB early and
// whose pages need a sign-in.
constexpr int kServiceEarlyRangeStart = 180;
// Bytes before the resume point that a resume onto a file not known as its
// own asks again, to compare with the file's.
constexpr qint64 kResumeOverlapBytes = 64 * 1024;
// Bytes of an FLV stream's head kept for its metadata.
constexpr qint64 kFlvHeadBytes = 51200;
// The buffer the head is gathered in.
constexpr qint64 kHeadBufferBytes = 102400;

// What a transfer reads of its owner and writes back. The window reads the
// numbers while the worker writes them, hence atomics.
struct TransferFields {
    int Service = 0;
    int StreamType = -1; // TransferStreamType, or -1 for other streams
    std::atomic<qint64> FileSize{0};       // the whole file's length, 0 when unknown
    std::atomic<qint64> DownloadedSize{0}; // bytes in the destination file
    std::atomic<qint64> BytesReceived{0};  // bytes of the current answer written
    std::atomic<int> Duration{0};          // seconds, from the FLV metadata
    std::atomic<int> Width{0};
    std::atomic<int> Height{0};

    // What names the version of the file the destination's bytes came from
    // (its strong entity tag, else its Last-Modified date), so that a resume
    // takes only the rest of that same version; empty when the server named
    // none. The queue file keeps it while the transfer may change it, hence
    // the lock.
    std::string Validator() const
    {
        std::lock_guard lock(m_lock);
        return m_validator;
    }
    void SetValidator(std::string validator)
    {
        std::lock_guard lock(m_lock);
        m_validator = std::move(validator);
    }
    // The destination as the transfer last left it: taken after each piece
    // it writes and once more when it stops writing, so that a later resume
    // knows the file for its own. Not valid before anything was written.
    FileStamp Stamp() const
    {
        std::lock_guard lock(m_lock);
        return m_stamp;
    }
    void SetStamp(const FileStamp& stamp)
    {
        std::lock_guard lock(m_lock);
        m_stamp = stamp;
    }

private:
    mutable std::mutex m_lock;
    std::string m_validator;
    FileStamp m_stamp;
};

// The validator an answer's headers give its file: the strong entity tag,
// else the Last-Modified date; empty when neither is there.
std::string AnswerValidator(const std::string& rawHeaders);

// Reads an FLV stream's duration (seconds), width and height from its
// onMetaData numbers in the first length bytes; values already known are not
// searched again.
void ReadFlvMetadata(TransferFields& fields, const char* bytes, qint64 length);
// The 8 bytes at position as a double: big-endian unless littleEndian (the
// machine's order); position moves past them.
double ReadAmfDouble(bool littleEndian, const char* bytes, qint64& position);

// The Content-Range an answer's headers name ("bytes 500-999/1000"; units of
// word, dword and qword count 2, 4 and 8 bytes). Not valid when there is none
// or it cannot be read.
struct ContentRange {
    bool valid = false;
    qint64 start = 0;
    qint64 end = 0;   // the last byte, inclusive
    qint64 total = 0; // the whole file's length; 0 when the answer says "*"
};
ContentRange ParseContentRange(const std::string& rawHeaders);

// What the answer to a request for the bytes from offset asked (1 or more)
// on does to a partial file. Only an answer that says where its bytes belong
// continues the file; anything else brings the whole file or makes the
// transfer ask for it anew.
struct ResumePlan {
    enum class Kind {
        Continue, // write from asked on, after skip bytes the file holds already
        Whole,    // the answer is the whole file from its first byte
        AskAgain, // the answer fits nowhere: ask again without a range
    };
    Kind kind = Kind::AskAgain;
    qint64 skip = 0;
    qint64 total = 0; // the whole file's length as the answer tells it; 0 when unknown
};
// rawHeaders and length (Content-Length, 0 when absent) of the answer;
// knownSize the file's length known before (0 when unknown).
ResumePlan PlanResume(const std::string& rawHeaders, qint64 length, qint64 asked, qint64 knownSize);

// The resumable transfer of one address into one file, continuing a partial
// file when the server's answer really continues it (its status, its
// Content-Range and the stream's own signature say so), on the worker thread
// that calls it. A transfer ends Ok only with the file whole: at the length
// the server announced for it, else at the length known before, else (with
// neither) with a body the server ended properly; an answer with an error
// status, or one that brings no byte, is never a file.
class CResumableTransfer {
public:
    CResumableTransfer(TransferFields& fields, const std::atomic<bool>& stop);

    // Called with each progress value (0..10000 when it changes, kDownloadEnded
    // at the end); none by default.
    void SetProgressSink(std::function<void(qint64 value)> sink) { m_progress = std::move(sink); }
    // One wait between two attempts (50 ms by default, cut short by the stop
    // flag). Tests make it instant.
    void SetWait(std::function<void()> wait) { m_wait = std::move(wait); }
    // How long a body may bring nothing before it counts as broken off.
    void SetStallLimitMs(int ms) { m_stallLimitMs = ms; }
    // The size of the pieces read and written.
    void SetPieceSize(qint64 bytes);
    // The gate the owner closes as it stops the transfer: the destination is
    // opened, written and stamped inside it and never once it is closed, so
    // that an owner that has stopped the transfer may remove the file for
    // good, and finds it as the transfer's last stamp says (or, while a
    // piece still lands, as its stamp taken "writing" allows). The owner's
    // stop never waits for the disk. The transfer's own gate by default.
    void SetFileGate(CFileGate* gate) { m_gate = gate ? gate : &m_ownGate; }
    // A resume onto a file not known as the download's own: its bytes are
    // taken on only once the server's bytes just before the resume point
    // (kResumeOverlapBytes of them, asked again) match the file's; else the
    // transfer ends with DownloadNotOwnFile and leaves the file as it was.
    // A resume onto the download's own file is proved so too unless the
    // server vouches for the version it holds by the validator (entity tag
    // or date) the file's bytes came with: without one, the server's file
    // may have changed under the same address and length.
    void SetProveFile(bool prove) { m_prove = prove; }

    DownloadResult Download(const QString& address, const QString& destination, qint64 resumeOffset,
                            bool refusePages);
    // Asks the file's size into FileSize; for FLV streams also reads
    // duration and picture size from the head. True when the answer came and
    // the transfer was not stopped.
    bool Probe(const QString& address);

    // True when the last transfer gave up by itself (a write failed), as
    // opposed to being stopped by its owner.
    bool GaveUp() const { return m_gaveUp.load(); }
    // The status code of the last answer the transfer took or refused; 0
    // when none came.
    int HttpStatus() const { return m_httpStatus.load(); }
    // Why the destination could not be opened or written ("No space left on
    // device", "Permission denied"); empty when it could. Read after the transfer.
    QString FileErrorText() const { return m_fileErrorText; }
    // Why the server could not be reached or its answer broke off, in
    // libcurl's words ("Timeout was reached"); empty when it did not.
    QString ConnectionErrorText() const { return m_connectionErrorText; }

    // Steps with retries.
    bool OpenUrl(CHttpClient& client, const QUrl& server);
    bool SendRequest(CHttpClient& client, const QUrl& address, qint64 rangeStart);
    qint64 GetContentLength(CHttpClient& client);
    qint64 Read(CHttpClient& client, char* buffer, qint64 size);

private:
    // The answer a download goes on with: where its bytes start in the file,
    // what it announces, and how many of its first bytes are already read
    // into the piece buffer.
    struct Answer {
        qint64 offset = 0;
        qint64 expected = 0;
        qint64 total = 0;
        qint64 first = 0;
        std::string validator; // of the answer's file
        DownloadResult refusal = DownloadOk;
    };
    // Prove: the answer would continue the file, but nothing vouches that
    // it is the version the file holds: asked again with the overlap.
    enum class Taken { Taken, AskAgain, Prove, Refused };

    // What a transfer whose file was written as far as it went comes to,
    // once the file is closed: received bytes of the answer, lost when the
    // connection went.
    DownloadResult Ending(const Answer& answer, qint64 received, bool lost) const;
    // Asks until an answer is taken; otherwise why none was.
    DownloadResult FindAnswer(CHttpClient& client, const QUrl& url, const QString& destination, Answer& answer,
                              std::vector<char>& piece, bool refusePages);
    // Asks for what the file lacks and reads the answer's first piece; an
    // answer that cannot continue the file asks for it whole again.
    Taken TakeAnswer(CHttpClient& client, const QUrl& url, const QString& destination, Answer& answer,
                     std::vector<char>& piece, bool refusePages);
    // What the answer is to a resume: where its bytes start in the file and
    // how many it brings that the file holds already (skip).
    Taken PlanAnswer(CHttpClient& client, Answer& answer, const std::string& validator, qint64& skip);
    // A range refused (416) on a resume.
    Taken RangeRefused(CHttpClient& client, Answer& answer, const std::string& validator);
    // Passes the skip bytes of the answer that the file holds already, the
    // first n of them read into piece; a file to prove is compared with them.
    Taken PassOverlap(CHttpClient& client, const QString& destination, Answer& answer, std::vector<char>& piece,
                      qint64 skip, qint64& n);
    // A resume onto a file not known as the download's own, before the proof.
    bool Proving() const { return m_mustProve && !m_proven; }
    // Proving a file not known as the download's own: one that cannot be
    // proved is never written over. The download's own file, whose version
    // only the validator was missing to vouch for, is written anew from its
    // start instead when the answer cannot continue it.
    bool ProvingClaim() const { return m_prove && !m_proven; }
    // The whole file's length from the answer taken.
    void TakeFileLength(const Answer& answer);
    bool StartsFreshStream(CHttpClient& client, std::vector<char>& piece, qint64& n);
    bool KeepsFlvHead() const;
    // The destination's folder, room and file, opened without waiting on
    // what is no file; inside the gate.
    RegularFileOpen OpenOnDisk(const QString& destination, const Answer& answer);
    // The opened file cut where the answer's bytes go and positioned there,
    // the FLV head read; inside the gate.
    bool PrepareDestination(QFile& file, const Answer& answer, std::vector<char>& head);
    // Ok also when stopped, with the file left closed; FileError or FileTaken.
    DownloadResult OpenUnlessStopped(QFile& file, const QString& destination, const Answer& answer,
                                     std::vector<char>& head);
    // Writes the pieces of the answer, n bytes of the first already read; false
    // when the file could not take them.
    bool Receive(CHttpClient& client, QFile& file, const QString& destination, std::vector<char>& piece,
                 std::vector<char>& head, qint64 n, qint64& received);
    // The file's stamp as it stands, no piece to follow, taken inside the
    // gate: once the owner stopped the transfer, the owner's stamp stands.
    void StampSettled(int handle);
    // Writes one piece and counts it, under the file gate; stopped when the
    // owner stopped the transfer first, and nothing was written. False when
    // the file could not take all of it.
    bool WritePiece(QFile& file, const QString& destination, const char* data, qint64 n, bool& stopped);
    // The end of a transfer whose file could not be written: the task
    // counts of the file what it wrote and the disk kept.
    DownloadResult GiveUpOnFile(const QString& destination);
    // The destination could not be made or written, for the reason given: always false.
    bool FileFails(QString why)
    {
        m_fileErrorText = std::move(why);
        return false;
    }

    void Wait();
    bool Stopped() const { return m_stop.load(); }
    void Post(qint64 value);
    void PrepareClient(CHttpClient& client) const;

    TransferFields& m_fields;
    const std::atomic<bool>& m_stop;
    std::function<void(qint64)> m_progress;
    std::function<void()> m_wait;
    int m_stallLimitMs;
    qint64 m_pieceSize = 64 * 1024;
    CFileGate m_ownGate;
    CFileGate* m_gate = &m_ownGate;
    CDestinationHold m_hold; // of the destination while it is open
    bool m_prove = false;
    bool m_mustProve = false; // this download's bytes on the disk are to be proved
    bool m_proven = false;
    std::atomic<bool> m_gaveUp{false};
    std::atomic<int> m_httpStatus{0};
    QString m_fileErrorText;
    QString m_connectionErrorText;
};
