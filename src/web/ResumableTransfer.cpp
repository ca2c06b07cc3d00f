#include "web/ResumableTransfer.h"

#include "web/Connection.h"
#include "web/HttpClient.h"
#include "web/WebMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 50;
constexpr int kRetryWaits = 10;
// A body may stay quiet for a minute before it counts as broken off.
constexpr int kTaskStallMs = 60000;
const unsigned char kAsfHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// Whether the file's next size bytes are data.
bool SameAsDisk(QFile& disk, const char* data, qint64 size)
{
    char buffer[16 * 1024];
    while (size > 0) {
        const qint64 want = std::min<qint64>(size, qint64(sizeof(buffer)));
        if (disk.read(buffer, want) != want || std::memcmp(buffer, data, std::size_t(want)) != 0)
            return false;
        data += want;
        size -= want;
    }
    return true;
}

bool IsPage(const std::string& contentType)
{
    const std::string type = AsciiLower(contentType);
    return type.find("text") != std::string::npos && type.find("html") != std::string::npos;
}

// The regular file at path opened to read, never waiting on what is no file.
bool OpenToRead(QFile& file, const QString& path)
{
    const RegularFileOpen opened = OpenRegularFile(path, O_RDONLY, false);
    if (opened.fd < 0)
        return false;
    if (file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(opened.fd);
    return false;
}

// Reads until buffer holds at least want bytes (or the answer ends).
qint64 FillTo(CResumableTransfer& transfer, CHttpClient& client, char* buffer, qint64 have, qint64 want,
              qint64 capacity)
{
    while (have < want) {
        const qint64 got = transfer.Read(client, buffer + have, capacity - have);
        if (got <= 0)
            break;
        have += got;
    }
    return have;
}

} // namespace

namespace {

bool ReadNumber(const std::string& text, qint64& value)
{
    const std::string number = AsciiTrim(text);
    if (number.empty() || number.size() > 18 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = qint64(std::stoll(number));
    return true;
}

// The status code of the headers' first line; 0 when it cannot be read.
int StatusCode(const std::string& rawHeaders)
{
    const auto space = rawHeaders.find(' ');
    if (rawHeaders.compare(0, 5, "HTTP/") != 0 || space == std::string::npos)
        return 0;
    qint64 code = 0;
    return ReadNumber(rawHeaders.substr(space + 1, 3), code) ? int(code) : 0;
}

bool IsPrintable(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F; });
}

// A strong entity tag ("..."); a weak one (W/"...") never matches in If-Range.
std::string StrongTag(const std::string& rawHeaders)
{
    const std::string tag = HttpHeaderValue(rawHeaders, "etag");
    return tag.size() >= 2 && tag.front() == '"' && tag.back() == '"' && IsPrintable(tag) ? tag : std::string();
}

std::string LastModified(const std::string& rawHeaders)
{
    const std::string date = HttpHeaderValue(rawHeaders, "last-modified");
    return IsPrintable(date) ? date : std::string();
}

// Whether an answer names a version of its file other than stored: its own
// validator of the same kind differs. An answer that names none says nothing.
bool NamesOtherVersion(const std::string& stored, const std::string& rawHeaders)
{
    if (stored.empty())
        return false;
    const std::string own = stored.front() == '"' ? StrongTag(rawHeaders) : LastModified(rawHeaders);
    return !own.empty() && own != stored;
}

// Whether an answer names the very version stored: its own validator of the
// same kind is the stored one.
bool Vouches(const std::string& stored, const std::string& rawHeaders)
{
    if (stored.empty())
        return false;
    return (stored.front() == '"' ? StrongTag(rawHeaders) : LastModified(rawHeaders)) == stored;
}

// The length a refused range's answer gives ("Content-Range: bytes */N");
// -1 when it gives none.
qint64 UnsatisfiedRangeLength(const std::string& rawHeaders)
{
    std::string range = AsciiLower(HttpHeaderValue(rawHeaders, "content-range"));
    if (range.compare(0, 5, "bytes") == 0)
        range = AsciiTrim(range.substr(5));
    qint64 length = -1;
    if (range.compare(0, 2, "*/") != 0 || !ReadNumber(range.substr(2), length))
        return -1;
    return length;
}

} // namespace

std::string AnswerValidator(const std::string& rawHeaders)
{
    const std::string tag = StrongTag(rawHeaders);
    return tag.empty() ? LastModified(rawHeaders) : tag;
}

bool IsHttpErrorStatus(int status)
{
    return status < 200 || status > 299;
}

ContentRange ParseContentRange(const std::string& rawHeaders)
{
    ContentRange range;
    const std::string headers = AsciiLower(rawHeaders);
    const auto found = headers.find("content-range:");
    if (found == std::string::npos)
        return range;
    const auto begin = found + std::strlen("content-range:");
    std::string text = headers.substr(begin, headers.find("\r\n", begin) - begin);
    const auto bytes = text.find("bytes");
    if (bytes != std::string::npos)
        text = text.substr(bytes + 5);
    qint64 factor = 1;
    for (const auto& [unit, size] : {std::pair{"qword", 8}, std::pair{"dword", 4}, std::pair{"word", 2}}) {
        const auto at = text.find(unit);
        if (at != std::string::npos) {
            factor = size;
            text = text.substr(at + std::strlen(unit));
            break;
        }
    }
    const auto dash = text.find('-');
    const auto slash = text.find('/');
    if (dash == std::string::npos || slash == std::string::npos || slash < dash)
        return range;
    qint64 first = 0;
    qint64 last = 0;
    qint64 total = 0;
    if (!ReadNumber(text.substr(0, dash), first) || !ReadNumber(text.substr(dash + 1, slash - dash - 1), last) ||
        last < first)
        return range;
    const std::string totalText = AsciiTrim(text.substr(slash + 1));
    if (totalText != "*" && (!ReadNumber(totalText, total) || total <= last))
        return range;
    range.valid = true;
    range.start = first * factor;
    range.end = (last + 1) * factor - 1;
    range.total = total * factor;
    return range;
}

ResumePlan PlanResume(const std::string& rawHeaders, qint64 length, qint64 asked, qint64 knownSize)
{
    ResumePlan plan;
    if (StatusCode(rawHeaders) != 206) {
        // No range: the whole file, when it is as long as the file is known to be.
        if (knownSize > 0 && length == knownSize) {
            plan.kind = ResumePlan::Kind::Whole;
            plan.total = length;
        }
        return plan;
    }
    const ContentRange range = ParseContentRange(rawHeaders);
    // A range that does not match the body it comes with says nothing true.
    if (!range.valid || (length > 0 && length != range.end - range.start + 1))
        return plan;
    const qint64 total = range.total > 0 ? range.total : knownSize;
    // Another file behind the same address: nothing of the old one fits it.
    if (knownSize > 0 && range.total > 0 && range.total != knownSize)
        return plan;
    // A start after the offset would leave a hole; a range that ends before
    // it brings nothing the file needs, unless the file ends there too and
    // it only shows the file whole.
    const bool endsWithFile = range.end + 1 == asked && total == asked;
    if (range.start > asked || (range.end < asked && !endsWithFile))
        return plan;
    plan.kind = ResumePlan::Kind::Continue;
    plan.skip = asked - range.start;
    plan.total = total;
    return plan;
}


CResumableTransfer::CResumableTransfer(TransferFields& fields, const std::atomic<bool>& stop)
    : m_fields(fields)
    , m_stop(stop)
    , m_stallLimitMs(kTaskStallMs)
{
}

void CResumableTransfer::SetPieceSize(qint64 bytes)
{
    m_pieceSize = std::max<qint64>(16, bytes);
}

void CResumableTransfer::Wait()
{
    if (m_wait) {
        m_wait();
        return;
    }
    for (int slept = 0; slept < kWaitMs && !Stopped(); slept += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void CResumableTransfer::Post(qint64 value)
{
    if (m_progress)
        m_progress(value);
}

void CResumableTransfer::PrepareClient(CHttpClient& client) const
{
    client.SetCancelFlag(&m_stop);
    client.SetTimeouts(120000, m_stallLimitMs);
}

bool CResumableTransfer::OpenUrl(CHttpClient& client, const QUrl& server)
{
    if (client.Open(server, kHttpUserAgent)) {
        PrepareClient(client);
        return true;
    }
    for (int i = 0; i < kRetryWaits && !Stopped(); ++i)
        Wait();
    if (Stopped() || !client.Open(server, kHttpUserAgent))
        return false;
    PrepareClient(client);
    return true;
}

bool CResumableTransfer::SendRequest(CHttpClient& client, const QUrl& address, qint64 rangeStart)
{
    const qint64 range = rangeStart >= 1 ? rangeStart : 0;
    bool sent = client.SendRequest(address, kHttpGet, nullptr, range);
    if (!sent) {
        for (int i = 0; i < kRetryWaits && !Stopped(); ++i)
            Wait();
        sent = !Stopped() && client.SendRequest(address, kHttpGet, nullptr, range);
    }
    // Why the server could not be reached, before the client forgets it.
    if (!sent)
        m_connectionErrorText = client.ErrorText();
    return sent;
}

qint64 CResumableTransfer::GetContentLength(CHttpClient& client)
{
    const qint64 length = client.GetContentLength();
    // The client has the whole header block once the request returns, so
    // asking again cannot change the answer: no waits.
    return length;
}

qint64 CResumableTransfer::Read(CHttpClient& client, char* buffer, qint64 size)
{
    // The client's read waits for bytes itself, up to the stall limit, and
    // returns nothing only at the end of the answer or when it broke off:
    // reading again then brings nothing more.
    if (Stopped())
        return 0;
    return client.Read(buffer, size);
}

DownloadResult CResumableTransfer::Download(const QString& address, const QString& destination, qint64 resumeOffset,
                                            bool refusePages)
{
    m_gaveUp = false;
    m_httpStatus = 0;
    m_proven = false;
    m_fileErrorText.clear();
    m_connectionErrorText.clear();

    const QUrl url = ParseWebAddress(address);
    if (!url.isValid())
        return DownloadBadUrl;

    CHttpClient client;
    if (!OpenUrl(client, url))
        return DownloadNoConnection;

    Answer answer;
    answer.offset = std::min(resumeOffset, QFileInfo(destination).size());
    // The bytes the file holds of this download, and no more: whatever lies
    // past them (an old file this download replaces) is none of its own.
    m_fields.DownloadedSize = answer.offset;
    // Nothing but the validator its bytes came with vouches for the version
    // a resume continues: without one they are proved.
    m_mustProve = m_prove || (answer.offset > 0 && m_fields.Validator().empty());
    std::vector<char> piece(static_cast<std::size_t>(m_pieceSize));
    if (const DownloadResult refused = FindAnswer(client, url, destination, answer, piece, refusePages);
        refused != DownloadOk)
        return refused;
    TakeFileLength(answer);

    QFile file(destination);
    std::vector<char> head;
    const DownloadResult opened =
        answer.first > 0 ? OpenUnlessStopped(file, destination, answer, head) : DownloadOk;
    if (opened == DownloadFileTaken) {
        client.Close();
        return DownloadFileTaken;
    }
    bool fileError = opened == DownloadFileError;
    qint64 received = 0;
    if (!fileError && file.isOpen())
        fileError = !Receive(client, file, destination, piece, head, answer.first, received);

    const bool lost = !client.HasRequest() || !ConnectionState().IsConnected();
    // Why the answer broke off, before the client forgets it.
    m_connectionErrorText = client.ErrorText();
    if (file.isOpen() && !file.flush()) {
        fileError = true;
        if (m_fileErrorText.isEmpty())
            m_fileErrorText = file.errorString();
    }
    // The file as this download leaves it: a resume knows it by that. A
    // stopped transfer's owner settled it already, or its last piece did.
    if (file.isOpen())
        StampSettled(file.handle());
    file.close();
    m_hold.Release();
    client.Close();
    Post(kDownloadEnded);

    return fileError ? GiveUpOnFile(destination) : Ending(answer, received, lost);
}

DownloadResult CResumableTransfer::Ending(const Answer& answer, qint64 received, bool lost) const
{
    // Stopped by its owner: a partial file, kept for a later resume.
    if (Stopped())
        return DownloadStopped;
    if (answer.expected != 0 && answer.expected != received)
        return DownloadSizeMismatch;
    if (lost)
        return DownloadConnectionLost;
    // Whatever the path, the file is whole only at the length the server gave
    // for it, or, when it gave none, the length known before; and an answer
    // that brought nothing is no file at all.
    const qint64 end = answer.offset + received;
    const qint64 total = answer.total > 0 ? answer.total : m_fields.FileSize.load();
    if (end <= 0 || (total > 0 && end != total))
        return DownloadSizeMismatch;
    return DownloadOk;
}

DownloadResult CResumableTransfer::FindAnswer(CHttpClient& client, const QUrl& url, const QString& destination,
                                              Answer& answer, std::vector<char>& piece, bool refusePages)
{
    for (;;) {
        const Taken taken = TakeAnswer(client, url, destination, answer, piece, refusePages);
        if (taken == Taken::Taken)
            return DownloadOk;
        client.Close();
        if (taken == Taken::Refused)
            return answer.refusal;
        if (taken == Taken::Prove) {
            m_mustProve = true;
            if (!OpenUrl(client, url))
                return DownloadNoConnection;
            continue;
        }
        // A file not shown to be this download's own is never written over.
        if (ProvingClaim())
            return DownloadNotOwnFile;
        answer.offset = 0;
        m_mustProve = false;
        if (!OpenUrl(client, url))
            return DownloadNoConnection;
    }
}

CResumableTransfer::Taken CResumableTransfer::TakeAnswer(CHttpClient& client, const QUrl& url,
                                                         const QString& destination, Answer& answer,
                                                         std::vector<char>& piece, bool refusePages)
{
    answer.first = 0;
    // A resume asks for the rest of the version the file holds; a server
    // that has another one now sends that whole. A file to prove has the
    // bytes before the rest asked again, to compare with its own.
    const std::string validator = m_fields.Validator();
    const qint64 asked = Proving() ? answer.offset - std::min(answer.offset, kResumeOverlapBytes) : answer.offset;
    client.SetIfRange(asked > 0 ? validator : std::string());
    if (!SendRequest(client, url, asked)) {
        answer.refusal = DownloadNoConnection;
        return Taken::Refused;
    }
    const int status = client.GetStatusCode();
    m_httpStatus = status;
    // A refused range is asked again whole; any other error status is no
    // file, though a page that comes with it may name the file anew.
    if (answer.offset > 0 && status == 416)
        return RangeRefused(client, answer, validator);
    if (IsHttpErrorStatus(status)) {
        answer.refusal = refusePages && IsPage(client.GetContentType()) ? DownloadHtmlPage : DownloadHttpError;
        return Taken::Refused;
    }
    qint64 skip = 0;
    if (const Taken planned = PlanAnswer(client, answer, validator, skip); planned != Taken::Taken)
        return planned;

    if (refusePages && IsPage(client.GetContentType())) {
        answer.refusal = DownloadHtmlPage;
        return Taken::Refused;
    }

    qint64 n = Read(client, piece.data(), m_pieceSize);
    if (const Taken passed = PassOverlap(client, destination, answer, piece, skip, n); passed != Taken::Taken)
        return passed;
    if (Stopped() || n <= 0)
        return Taken::Taken;
    if (answer.offset > 0 && StartsFreshStream(client, piece, n))
        return Taken::AskAgain;
    answer.first = n;
    return Taken::Taken;
}

CResumableTransfer::Taken CResumableTransfer::RangeRefused(CHttpClient& client, Answer& answer,
                                                           const std::string& validator)
{
    // Nothing lies past the end of the file: when the server's length is
    // what the disk holds, of the same version, the file is whole already.
    // A file to prove asked for bytes before its end, and is longer than
    // the server's file.
    const std::string headers = client.GetRawHeaders();
    const qint64 length = UnsatisfiedRangeLength(headers);
    const qint64 known = m_fields.FileSize.load();
    if (Proving() || length != answer.offset || (known > 0 && known != length) ||
        NamesOtherVersion(validator, headers))
        return Taken::AskAgain;
    // The same length says nothing of the bytes unless the version is vouched for.
    if (!Vouches(validator, headers))
        return Taken::Prove;
    answer.expected = 0;
    answer.total = length;
    m_fields.DownloadedSize = length;
    return Taken::Taken;
}

CResumableTransfer::Taken CResumableTransfer::PlanAnswer(CHttpClient& client, Answer& answer,
                                                         const std::string& validator, qint64& skip)
{
    const qint64 length = GetContentLength(client);
    const std::string headers = client.GetRawHeaders();
    answer.expected = length;
    answer.total = length;
    answer.validator = AnswerValidator(headers);
    skip = 0;
    if (answer.offset <= 0)
        return Taken::Taken;
    // A range of another version, from a server that let If-Range pass:
    // its bytes do not continue the file.
    if (client.GetStatusCode() == 206 && NamesOtherVersion(validator, headers))
        return Taken::AskAgain;
    // A range that nothing vouches for is a range of whatever file the
    // address gives now: the bytes before it must match the file's first.
    if (client.GetStatusCode() == 206 && !Proving() && !Vouches(validator, headers))
        return Taken::Prove;
    const ResumePlan plan = PlanResume(headers, length, answer.offset, m_fields.FileSize.load());
    if (plan.kind == ResumePlan::Kind::AskAgain)
        return Taken::AskAgain;
    answer.total = plan.total;
    // The whole file is written again from its start, unless the file is
    // to be proved: then its first bytes are what the file must hold.
    if (plan.kind == ResumePlan::Kind::Whole && !Proving()) {
        answer.offset = 0;
        return Taken::Taken;
    }
    skip = plan.kind == ResumePlan::Kind::Whole ? answer.offset : plan.skip;
    answer.expected = length > 0 ? length - skip : 0;
    return Taken::Taken;
}

CResumableTransfer::Taken CResumableTransfer::PassOverlap(CHttpClient& client, const QString& destination,
                                                          Answer& answer, std::vector<char>& piece, qint64 skip,
                                                          qint64& n)
{
    // An answer that starts early: its first bytes are on the disk already.
    // Dropped, unless the file is to be proved by them: then they must be
    // the file's, all of the overlap asked for.
    const bool proving = Proving();
    QFile disk(destination);
    if (proving && (skip < std::min(answer.offset, kResumeOverlapBytes) || !OpenToRead(disk, destination) ||
                    !disk.seek(answer.offset - skip))) {
        answer.refusal = DownloadNotOwnFile;
        return Taken::Refused;
    }
    while (skip > 0 && n > 0 && !Stopped()) {
        const qint64 passed = std::min(skip, n);
        if (proving && !SameAsDisk(disk, piece.data(), passed)) {
            answer.refusal = DownloadNotOwnFile;
            return Taken::Refused;
        }
        skip -= passed;
        if (passed == n) {
            n = Read(client, piece.data(), m_pieceSize);
        } else {
            std::memmove(piece.data(), piece.data() + passed, std::size_t(n - passed));
            n -= passed;
        }
    }
    if (!proving || Stopped())
        return Taken::Taken;
    // An answer that broke off before the whole overlap came proves nothing.
    if (skip > 0) {
        m_connectionErrorText = client.ErrorText();
        answer.refusal = DownloadConnectionLost;
        return Taken::Refused;
    }
    // The file is this download's: its stamp says so from now on.
    m_proven = true;
    StampSettled(disk.handle());
    return Taken::Taken;
}

void CResumableTransfer::TakeFileLength(const Answer& answer)
{
    // The server's word on the whole file as it is now: a file that changed
    // since its length was asked is counted, shown and resumed by its new one.
    if (answer.total <= 0)
        return;
    const qint64 known = m_fields.FileSize.exchange(answer.total);
    // Nor does what the old file's head said describe the new one: its own
    // head gives length and picture size again.
    if (known > 0 && known != answer.total && answer.offset == 0 && KeepsFlvHead()) {
        m_fields.Duration = 0;
        m_fields.Width = 0;
        m_fields.Height = 0;
    }
}

bool CResumableTransfer::StartsFreshStream(CHttpClient& client, std::vector<char>& piece, qint64& n)
{
    // A continuation never starts with a stream's own header: such an answer
    // is a fresh stream, and the whole file is asked anew.
    if (m_fields.StreamType == kStreamFlv) {
        n = FillTo(*this, client, piece.data(), n, 6, m_pieceSize);
        const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
        return n >= 6 && std::memcmp(bytes, "FLV", 3) == 0 && bytes[3] < 5 && bytes[5] == 0;
    }
    if (m_fields.StreamType == kStreamWmv) {
        n = FillTo(*this, client, piece.data(), n, 16, m_pieceSize);
        return n >= 16 && std::memcmp(piece.data(), kAsfHeaderGuid, 16) == 0;
    }
    return false;
}

bool CResumableTransfer::KeepsFlvHead() const
{
    return m_fields.StreamType == kStreamFlv;
}

bool CResumableTransfer::Probe(const QString& address)
{
    const QUrl url = ParseWebAddress(address);
    if (!url.isValid())
        return false;
    CHttpClient client;
    if (!OpenUrl(client, url))
        return false;
    if (!SendRequest(client, url, 0)) {
        client.Close();
        return false;
    }
    m_httpStatus = client.GetStatusCode();
    // An error answer's length is its message's, not the file's.
    if (IsHttpErrorStatus(m_httpStatus)) {
        client.Close();
        return !Stopped() && ConnectionState().IsConnected();
    }
    m_fields.FileSize = GetContentLength(client);
    if (m_fields.StreamType == kStreamFlv) {
        std::vector<char> head(static_cast<std::size_t>(kHeadBufferBytes), 0);
        qint64 have = 0;
        while (!Stopped() && have <= kFlvHeadBytes) {
            if (m_fields.Duration && m_fields.Width && m_fields.Height)
                break;
            const qint64 got = Read(client, head.data() + have, std::min<qint64>(1024, kHeadBufferBytes - have));
            if (got <= 0)
                break;
            have += got;
            ReadFlvMetadata(m_fields, head.data(), have);
        }
    }
    const bool ok = !Stopped() && client.HasRequest() && ConnectionState().IsConnected();
    client.Close();
    return ok;
}
