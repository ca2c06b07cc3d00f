/*
 * Tests CResumableTransfer against a loopback HTTP server. Each case serves bytes under chosen
 * options or a custom route and writes a partial file where a resume is tested. It then calls
 * Download with an address, a destination, a resume offset and whether HTML pages are refused, and
 * checks the file, the DownloadResult, the shared TransferFields and the requests the server
 * recorded. The transfer reports through TransferFields (sizes, validator, stream type, FLV
 * duration and picture size) and through a progress sink whose last value is kDownloadEnded. Most
 * cases build their own server, so request and connection counts belong to one case; the last
 * tests cover the FLV head reader, AMF doubles and Content-Range parsing.
 */
#include "web/ResumableTransfer.h"
#include "web/WebMessages.h"

#include "WebTestSupport.h"
#include "support/FakeDiskSpace.h"
#include "support/FileSizeLimit.h"
#include "support/LoopbackHttpServer.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// 300 KiB, 307200 bytes; a third is 102400 and a half 153600, the offsets several cases resume
// from.
constexpr std::size_t kSourceSize = 300 * 1024;

// Fields, progress list, wait count and stop flag live in the fixture and carry over between Run
// calls within a test unless the test resets them; each Run builds a new transfer over them.
class TransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.IsListening());
        ASSERT_TRUE(m_folder.isValid());
        m_source = MakeBytes(kSourceSize);
        m_fields.FileSize = qint64(m_source.size());
    }

    // Runs one download with a 1024-byte piece size, so the 307200-byte source arrives in many
    // pieces and posts many progress values. The sink records each value; when m_stopAfterPosts is
    // positive, it sets the stop flag once that many values are recorded. GaveUp and the
    // connection error text are copied out before the transfer goes out of scope.
    DownloadResult Run(const std::string& path, qint64 resume, bool refusePages = false)
    {
        CResumableTransfer transfer(m_fields, m_stop);
        // Each wait the transfer makes bumps the counter that the connection test checks.
        transfer.SetWait([this] { ++m_waits; });
        transfer.SetPieceSize(1024);
        transfer.SetProgressSink([this](qint64 value) {
            m_posted.push_back(value);
            if (m_stopAfterPosts > 0 && int(m_posted.size()) >= m_stopAfterPosts)
                m_stop = true;
        });
        const DownloadResult result = transfer.Download(m_server.QUrlText(path), Dest(), resume, refusePages);
        m_gaveUp = transfer.GaveUp();
        m_connectionError = transfer.ConnectionErrorText();
        return result;
    }

    QString Dest() const { return m_folder.filePath(QStringLiteral("video.flv")); }
    std::string DestBytes() const { return ReadWholeFile(Dest()); }

    CLoopbackHttpServer m_server;
    CFakeConnectionState m_connection;
    QTemporaryDir m_folder;
    std::string m_source;
    TransferFields m_fields;
    std::atomic<bool> m_stop{false};
    std::vector<qint64> m_posted;
    int m_waits = 0;
    int m_stopAfterPosts = 0;
    bool m_gaveUp = false;
    QString m_connectionError;
};

TEST_F(TransferTest, FreshDownloadWritesTheFileAndPostsEachProgressOnce)
{
    m_server.ServeBytes("/v.flv", m_source);
    EXPECT_EQ(Run("/v.flv", 0), DownloadOk);
    EXPECT_EQ(DestBytes(), m_source);
    // DownloadedSize counts the file's bytes and BytesReceived those received in this run; they
    // agree here only because nothing was resumed.
    EXPECT_EQ(m_fields.DownloadedSize.load(), qint64(kSourceSize));
    EXPECT_EQ(m_fields.BytesReceived.load(), qint64(kSourceSize));
    ASSERT_GE(m_posted.size(), 2u);
    EXPECT_EQ(m_posted.back(), kDownloadEnded);
    // The last value before the end marker is 10000 for a whole file; the resume test expects half
    // a file to start at 5000 or more on the same scale.
    EXPECT_EQ(m_posted[m_posted.size() - 2], 10000);
    // Starts at 1 so each value is compared with the one before, stopping short of the end marker.
    for (std::size_t i = 1; i + 1 < m_posted.size(); ++i)
        EXPECT_LT(m_posted[i - 1], m_posted[i]);
    EXPECT_EQ(m_server.Requests().front().Header("range"), "");
}

// How a server answers a resumed request, and what the file must become.
struct ResumeCase {
    const char* name;
    // service and streamType are copied into the fields before the case runs.
    int service;
    int streamType;
    // How many source bytes are written to the file and passed as the resume offset.
    std::size_t partial;
    // Registers /v.flv on the server; source is the file the server holds.
    std::function<std::string(CLoopbackHttpServer&, const std::string& source)> serve; // returns the expected file
    DownloadResult result;
    // True when the server saw exactly two requests and the second carried no Range header.
    bool restartedWithoutRange;
};

// The version of the served file, which the partial file's bytes came
// with: the server vouches for it, so a resume takes the rest as it comes.
const std::string kVersion = "\"v1\"";

// Serve options that send kVersion as the ETag, so it matches the validator stored in the fields.
LoopbackServeOptions Vouched()
{
    LoopbackServeOptions options;
    options.etag = kVersion;
    return options;
}

// The server answers the range as asked; the file must end equal to the source.
std::string HonourRange(CLoopbackHttpServer& server, const std::string& source)
{
    server.ServeBytes("/v.flv", source, Vouched());
    return source;
}

// The server sends the whole file whatever Range asks; the file must still equal the source, so
// the body's first bytes must not be appended after the partial ones.
std::string IgnoreRange(CLoopbackHttpServer& server, const std::string& source)
{
    LoopbackServeOptions options = Vouched();
    options.range = LoopbackServeOptions::RangeMode::Ignore;
    server.ServeBytes("/v.flv", source, options);
    return source;
}

// The body starts early bytes before the asked offset; the file must still equal the source.
std::string StartEarly(CLoopbackHttpServer& server, const std::string& source, qint64 early)
{
    LoopbackServeOptions options = Vouched();
    options.startEarlier = early;
    server.ServeBytes("/v.flv", source, options);
    return source;
}

// A ranged request gets the rest as a fresh stream of the rest's length under
// a Content-Range that claims to continue the file; a request without range
// gets the fresh stream whole. Returns what the file must become.
std::string FreshStreamOfRestLength(CLoopbackHttpServer& server, const std::string& source, const std::string& start,
                                    bool continues)
{
    // fresh has the rest's length: with the 1000-byte partial these rows use, start plus 307200 -
    // 1000 - start.size() bytes make 306200 bytes in all.
    const std::string fresh = start + MakeBytes(source.size() - 1000 - start.size(), 9);
    const std::size_t size = source.size();
    server.Route("/v.flv", [fresh, size](const LoopbackRequest& request) {
        LoopbackResponse response;
        response.body = fresh;
        response.Header("ETag", kVersion);
        // Only a ranged request gets 206, with a Content-Range from the asked start to the
        // source's end over the source's length. Its length agrees with fresh's, so the sizes
        // alone match the header.
        if (request.RangeStart() > 0) {
            response.status = 206;
            response.Header("Content-Range", "bytes " + std::to_string(request.RangeStart()) + '-' +
                                                 std::to_string(size - 1) + '/' + std::to_string(size));
        }
        return response;
    });
    // When the head counts as a continuation, the file is the first 1000 source bytes plus fresh.
    // When it counts as a fresh stream, the test expects a second, unranged request whose body,
    // fresh alone, becomes the file.
    return continues ? source.substr(0, 1000) + fresh : fresh;
}

// Both early-start rows serve from before the 150000-byte partial (by 120000 and 100000 bytes) and
// expect the source intact; only the second sets kServiceEarlyRangeStart. The FLV and ASF rows
// begin the rest with a stream head and expect a second, unranged request, but the version-5 FLV
// head does not count as one. A 416 refusal also leads to an unranged request.
const ResumeCase kResumeCases[] = {
    {"server honours the range", 0, kStreamFlv, 100000, HonourRange, DownloadOk, false},
    {"server ignores the range", 0, kStreamFlv, 100000, IgnoreRange, DownloadOk, false},
    {"early start: what the file holds is dropped", 0, -1, 150000,
     [](CLoopbackHttpServer& s, const std::string& src) { return StartEarly(s, src, 120000); }, DownloadOk, false},
    {"early start of the site that does it", kServiceEarlyRangeStart, -1, 150000,
     [](CLoopbackHttpServer& s, const std::string& src) { return StartEarly(s, src, 100000); }, DownloadOk, false},
    {"fresh FLV stream in place of the rest", 0, kStreamFlv, 1000,
     [](CLoopbackHttpServer& s, const std::string& src) {
         return FreshStreamOfRestLength(s, src, std::string("FLV\x01\x05\x00", 6), false);
     },
     DownloadOk, true},
    {"fresh ASF stream in place of the rest", 0, kStreamWmv, 1000,
     [](CLoopbackHttpServer& s, const std::string& src) {
         return FreshStreamOfRestLength(
             s, src, std::string("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16),
             false);
     },
     DownloadOk, true},
    {"FLV version 5 is no fresh stream", 0, kStreamFlv, 1000,
     [](CLoopbackHttpServer& s, const std::string& src) {
         return FreshStreamOfRestLength(s, src, std::string("FLV\x05\x05\x00", 6), true);
     },
     DownloadOk, false},
    {"range refused with 416", 0, -1, 100000,
     [](CLoopbackHttpServer& s, const std::string& src) {
         LoopbackServeOptions options = Vouched();
         options.range = LoopbackServeOptions::RangeMode::Refuse;
         s.ServeBytes("/v.flv", src, options);
         return src;
     },
     DownloadOk, true},
};

TEST_F(TransferTest, ResumeTakesOnlyAnswersThatContinueTheFile)
{
    for (const ResumeCase& c : kResumeCases) {
        SCOPED_TRACE(c.name);
        CLoopbackHttpServer server;
        m_fields.Service = c.service;
        m_fields.StreamType = c.streamType;
        // Every per-case input is reset because the fixture's fields persist across rows. The
        // validator is set to kVersion, and each row's first request asks from the partial size
        // itself.
        m_fields.DownloadedSize = 0;
        m_fields.FileSize = qint64(m_source.size());
        m_fields.SetValidator(kVersion);
        m_posted.clear();
        const std::string expected = c.serve(server, m_source);
        ASSERT_TRUE(WriteWholeFile(Dest(), m_source.substr(0, c.partial)));

        CResumableTransfer transfer(m_fields, m_stop);
        transfer.SetWait([] {});
        transfer.SetProgressSink([this](qint64 value) { m_posted.push_back(value); });
        EXPECT_EQ(transfer.Download(server.QUrlText("/v.flv"), Dest(), qint64(c.partial), false), c.result);
        EXPECT_TRUE(DestBytes() == expected) << DestBytes().size() << " bytes, expected " << expected.size();
        const auto requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        // The first request always asks from exactly the partial size, with an open end.
        EXPECT_EQ(requests.front().Header("range"), "bytes=" + std::to_string(c.partial) + "-");
        EXPECT_EQ(requests.size() == 2 && requests.back().Header("range").empty(), c.restartedWithoutRange);
        if (c.restartedWithoutRange) {
            EXPECT_EQ(server.Connections(), 2) << "a new connection for the new request";
        }
    }
}

// A file killed right after its last byte: the server refuses the range
// past its end and names its length. The file is whole when that length is
// what the disk holds and what was known; otherwise it is fetched again.
TEST_F(TransferTest, ARefusedRangeAtTheEndOfAWholeFileEndsTheDownload)
{
    struct Case {
        const char* name;
        // 0 means the length was unknown before the download.
        qint64 knownSize;
        std::string onDisk;
        bool whole;
    };
    const Case cases[] = {
        {"length as on the disk", qint64(kSourceSize), m_source, true},
        {"length unknown before", 0, m_source, true},
        {"known length differs", qint64(kSourceSize) + 10, m_source, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLoopbackHttpServer server;
        // Served with no options; the resume offset equals the bytes on disk, so the server
        // refuses the range past the end and names its length.
        server.ServeBytes("/v.flv", m_source);
        ASSERT_TRUE(WriteWholeFile(Dest(), c.onDisk));
        m_fields.FileSize = c.knownSize;
        m_fields.DownloadedSize = 0;
        CResumableTransfer transfer(m_fields, m_stop);
        transfer.SetWait([] {});
        EXPECT_EQ(transfer.Download(server.QUrlText("/v.flv"), Dest(), qint64(c.onDisk.size()), false), DownloadOk);
        EXPECT_EQ(Sha256(DestBytes()), Sha256(m_source));
        EXPECT_EQ(m_fields.DownloadedSize.load(), qint64(kSourceSize));
        EXPECT_EQ(m_fields.FileSize.load(), qint64(kSourceSize));
        // One request when the disk already holds the whole file; two when the known length
        // disagrees and the file is fetched again.
        EXPECT_EQ(server.Requests().size(), c.whole ? 1u : 2u);
    }
}

// Half the file on disk: the first posted value is at least 5000, and BytesReceived counts only
// the 153600 bytes received in this run.
TEST_F(TransferTest, ResumedProgressStartsFromThePartialFile)
{
    m_server.ServeBytes("/v.flv", m_source);
    const std::size_t partial = kSourceSize / 2;
    ASSERT_TRUE(WriteWholeFile(Dest(), m_source.substr(0, partial)));
    EXPECT_EQ(Run("/v.flv", qint64(partial)), DownloadOk);
    EXPECT_EQ(Sha256(DestBytes()), Sha256(m_source));
    ASSERT_FALSE(m_posted.empty());
    EXPECT_GE(m_posted.front(), 5000);
    EXPECT_EQ(m_fields.BytesReceived.load(), qint64(kSourceSize - partial));
}

// How a server answers a resumed request with 206, against a partial file
// of a third of the source.
struct RangeAnswerCase {
    const char* name;
    // Through Claiming, claimedRangeStart is the start that Content-Range states and startEarlier
    // moves where the body really begins.
    LoopbackServeOptions options;
    bool sourceChanged; // the server holds another, longer file
    // True when the server saw exactly two requests and the second carried no Range header.
    bool askedAgain;
};

LoopbackServeOptions Claiming(qint64 claimed, qint64 early = 0)
{
    LoopbackServeOptions options = Vouched();
    options.claimedRangeStart = claimed;
    options.startEarlier = early;
    return options;
}

TEST_F(TransferTest, EveryResumedByteLandsWhereItBelongs)
{
    const qint64 partial = qint64(kSourceSize / 3);
    // With a 102400-byte partial, some rows state a start that matches where the body truly
    // begins: 0 with the body 102400 early, 101900 with it 500 early, or the exact offset. These
    // are written in place. Rows whose stated start disagrees with the body, and a total that
    // differs from the known size, lead to a whole unranged fetch. In every row the file ends
    // equal to what the server holds.
    const RangeAnswerCase cases[] = {
        // The header names 0 for a body that starts at the offset (it ignored the asked start).
        {"claims start 0", Claiming(0), false, true},
        {"whole file from 0 as a range", Claiming(0, partial), false, false},
        {"500 bytes early", Claiming(partial - 500, 500), false, false},
        {"500 bytes early, claims the offset", Claiming(partial, 500), false, true},
        {"exact", Vouched(), false, false},
        {"claims 500 bytes late", Claiming(partial + 500), false, true},
        {"total that changed", {}, true, true},
    };
    for (const RangeAnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLoopbackHttpServer server;
        // 4096 extra bytes make the changed file longer than the size the fields know.
        const std::string served = c.sourceChanged ? m_source + MakeBytes(4096, 5) : m_source;
        server.ServeBytes("/v.flv", served, c.options);
        ASSERT_TRUE(WriteWholeFile(Dest(), m_source.substr(0, std::size_t(partial))));
        m_fields.FileSize = qint64(m_source.size());
        m_fields.SetValidator(kVersion);
        CResumableTransfer transfer(m_fields, m_stop);
        transfer.SetWait([] {});
        EXPECT_EQ(transfer.Download(server.QUrlText("/v.flv"), Dest(), partial, false), DownloadOk);
        EXPECT_EQ(Sha256(DestBytes()), Sha256(served)) << DestBytes().size() << " bytes";
        // The length shown, and counted by the next resume, is the file's as it is now.
        EXPECT_EQ(m_fields.FileSize.load(), qint64(served.size()));
        const auto requests = server.Requests();
        EXPECT_EQ(requests.size() == 2 && requests.back().Header("range").empty(), c.askedAgain);
    }

    // A range that cannot be read, and one that ends before the offset.
    for (const char* header : {"bytes 12-abc/300", "bytes 0-99/307200"}) {
        SCOPED_TRACE(header);
        CLoopbackHttpServer server;
        const std::string source = m_source;
        server.Route("/v.flv", [source, header](const LoopbackRequest& request) {
            LoopbackResponse response;
            // A request whose RangeStart is negative gets the plain source with status 200.
            if (request.RangeStart() < 0) {
                response.body = source;
                return response;
            }
            response.status = 206;
            response.body = source.substr(std::size_t(request.RangeStart()));
            response.contentLength = -2;
            response.Header("Content-Range", header);
            response.Header("ETag", kVersion);
            return response;
        });
        ASSERT_TRUE(WriteWholeFile(Dest(), m_source.substr(0, std::size_t(partial))));
        m_fields.SetValidator(kVersion);
        CResumableTransfer transfer(m_fields, m_stop);
        transfer.SetWait([] {});
        EXPECT_EQ(transfer.Download(server.QUrlText("/v.flv"), Dest(), partial, false), DownloadOk);
        EXPECT_EQ(Sha256(DestBytes()), Sha256(m_source));
    }
}

TEST_F(TransferTest, AFileThatComesOutShortIsNeverWhole)
{
    // The answer's own length is met, but the file is not the length the server gave for it.
    const qint64 partial = 1000;
    m_server.Route("/v.flv", [this](const LoopbackRequest& request) {
        LoopbackResponse response;
        response.status = 206;
        // std::max with 0 turns a negative RangeStart into a start of 0.
        const std::size_t from = std::size_t(std::max<qint64>(request.RangeStart(), 0));
        response.body = m_source.substr(from, 5000);
        // Content-Range names 307200 as the total although each answer carries at most 5000 bytes.
        response.Header("Content-Range", "bytes " + std::to_string(from) + '-' + std::to_string(from + 4999) + '/' +
                                             std::to_string(m_source.size()));
        response.Header("ETag", kVersion);
        return response;
    });
    ASSERT_TRUE(WriteWholeFile(Dest(), m_source.substr(0, std::size_t(partial))));
    m_fields.SetValidator(kVersion);
    // Resumed at 1000, the file reaches 6000 bytes: the answer is complete but the file falls
    // short of the total, so the result is DownloadSizeMismatch.
    EXPECT_EQ(Run("/v.flv", partial), DownloadSizeMismatch);
    EXPECT_EQ(DestBytes(), m_source.substr(0, std::size_t(partial) + 5000)) << "what came is kept for a resume";
}

TEST_F(TransferTest, BrokenAnswersEndWithAClearResult)
{
    struct Case {
        const char* name;
        LoopbackServeOptions options;
        DownloadResult result;
        std::size_t written;
        QString reason; // libcurl's
    };
    // drop cuts the body after 50000 bytes, longer announces 1000 bytes more than it sends, and
    // noLength sends no Content-Length. The first two keep what arrived and report libcurl's
    // partial-file text; the third completes with no error text. The transfer gives up in none of
    // them.
    LoopbackServeOptions drop;
    drop.dropAfter = 50000;
    LoopbackServeOptions longer;
    longer.contentLengthDelta = 1000;
    LoopbackServeOptions noLength;
    noLength.sendContentLength = false;
    const Case cases[] = {
        {"server stops mid-body", drop, DownloadSizeMismatch, 50000, QStringLiteral("Transferred a partial file")},
        {"server promises more than it sends", longer, DownloadSizeMismatch, kSourceSize,
         QStringLiteral("Transferred a partial file")},
        {"no length announced", noLength, DownloadOk, kSourceSize, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLoopbackHttpServer server;
        server.ServeBytes("/v.flv", m_source, c.options);
        m_fields.FileSize = qint64(m_source.size());
        CResumableTransfer transfer(m_fields, m_stop);
        transfer.SetWait([] {});
        EXPECT_EQ(transfer.Download(server.QUrlText("/v.flv"), Dest(), 0, false), c.result);
        EXPECT_EQ(DestBytes(), m_source.substr(0, c.written));
        EXPECT_FALSE(transfer.GaveUp());
        EXPECT_EQ(transfer.ConnectionErrorText(), c.reason);
    }
}

// Answers that bring no file, or not all of it, whatever their length says.
TEST_F(TransferTest, AFailedOrEmptyAnswerIsNeverAWholeFile)
{
    struct Case {
        const char* name;
        LoopbackResponse answer;
        qint64 knownSize; // 0: unknown
        std::size_t partial; // a partial file resumed; 0: an older file of the same name, asked whole
        DownloadResult result;
        int status;
    };
    // Builds an error answer with a text/plain body, used for 404, 500 and a 403 to a resume.
    const auto failing = [](int status, const char* text) {
        LoopbackResponse answer;
        answer.status = status;
        answer.body = text;
        answer.Header("Content-Type", "text/plain");
        return answer;
    };
    // empty announces a length of 0; cut holds 3000000 bytes and is dropped after 1000000, a third
    // of the size the fields know.
    LoopbackResponse empty;
    empty.contentLength = 0;
    LoopbackResponse cut;
    cut.body = MakeBytes(3000000, 4);
    cut.contentLength = -2;
    cut.dropAfter = 1000000;
    const Case cases[] = {
        {"404 with a text body", failing(404, "Error 404: not found"), 0, 0, DownloadHttpError, 404},
        {"500 with a text body", failing(500, "Internal error"), 0, 0, DownloadHttpError, 500},
        {"403 to a resumed request", failing(403, "Forbidden"), qint64(kSourceSize), 1000, DownloadHttpError, 403},
        {"length 0 over an older file", empty, 0, 0, DownloadSizeMismatch, 200},
        {"length 0 to a partial of a known size", empty, qint64(kSourceSize), 1000, DownloadSizeMismatch, 200},
        {"no length, cut at a third of the known size", cut, 3000000, 0, DownloadSizeMismatch, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLoopbackHttpServer server;
        const LoopbackResponse answer = c.answer;
        server.Route("/clip.mp4", [answer](const LoopbackRequest&) { return answer; });
        // Resumed rows hold a prefix of the source; the others hold a short unrelated file under
        // the destination's name.
        const std::string before = c.partial > 0 ? m_source.substr(0, c.partial) : std::string("an older clip");
        ASSERT_TRUE(WriteWholeFile(Dest(), before));
        m_fields.FileSize = c.knownSize;
        CResumableTransfer transfer(m_fields, m_stop);
        transfer.SetWait([] {});
        // The last argument refuses HTML pages. HttpStatus holds the answer's status even for the
        // 200 answers that end in DownloadSizeMismatch.
        EXPECT_EQ(transfer.Download(server.QUrlText("/clip.mp4"), Dest(), qint64(c.partial), true), c.result);
        EXPECT_EQ(transfer.HttpStatus(), c.status);
        if (c.result == DownloadHttpError) {
            EXPECT_EQ(DestBytes(), before) << "an error answer touches no file";
        }
    }
}

// The first download is cut at 123457 bytes and leaves exactly that many on disk. The second
// resumes from the file's own size on a path serving the same bytes and must produce the source
// byte for byte.
TEST_F(TransferTest, ABrokenOffFileResumesByteIdentical)
{
    LoopbackServeOptions drop;
    drop.dropAfter = 123457;
    m_server.ServeBytes("/once", m_source, drop);
    m_server.ServeBytes("/v.flv", m_source);
    EXPECT_EQ(Run("/once", 0), DownloadSizeMismatch);
    const qint64 partial = QFileInfo(Dest()).size();
    EXPECT_EQ(partial, 123457);
    EXPECT_EQ(Run("/v.flv", partial), DownloadOk);
    EXPECT_EQ(Sha256(DestBytes()), Sha256(m_source));
}

// A resume onto a file not known as the download's own: the bytes before the
// rest are asked again and must be the file's. Bytes that match are taken on
// and the rest appended; bytes that do not, or an answer that cannot show
// them, leave the file as it was.
TEST_F(TransferTest, AFileToProveIsTakenOnOnlyWhereTheServersBytesMatchIt)
{
    using Range = LoopbackServeOptions::RangeMode;
    // 153600 bytes; with proving on and an empty validator, the request starts kResumeOverlapBytes
    // earlier so those bytes can be compared with the disk.
    const qint64 partial = qint64(kSourceSize / 2);
    struct Case {
        const char* name;
        bool ownBytes;
        LoopbackServeOptions options;
        DownloadResult result;
    };
    LoopbackServeOptions ignore;
    ignore.range = Range::Ignore;
    LoopbackServeOptions refuse;
    refuse.range = Range::Refuse;
    LoopbackServeOptions cut;
    cut.dropAfter = 1000;
    // With a matching overlap, an answer that continues correctly (as asked, 500 early and
    // labelled so, or the whole file) completes the file. A refused range, or bytes on disk unlike
    // the server's, give DownloadNotOwnFile. A cut inside the overlap gives
    // DownloadConnectionLost. In each failure the file stays as it was.
    const Case cases[] = {
        {"its own bytes, the range honoured", true, {}, DownloadOk},
        {"its own bytes, an answer 500 bytes early", true, Claiming(partial - kResumeOverlapBytes - 500, 500), DownloadOk},
        {"its own bytes, the whole file sent", true, ignore, DownloadOk},
        {"its own bytes, the range refused", true, refuse, DownloadNotOwnFile},
        {"its own bytes, the answer cut in the overlap", true, cut, DownloadConnectionLost},
        {"another file's bytes", false, {}, DownloadNotOwnFile},
        {"another file's bytes, the whole file sent", false, ignore, DownloadNotOwnFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLoopbackHttpServer server;
        server.ServeBytes("/v.mp4", m_source, c.options);
        // The other-file rows write MakeBytes(partial, 7), which these cases treat as bytes of
        // another file.
        const std::string onDisk = c.ownBytes ? m_source.substr(0, std::size_t(partial)) : MakeBytes(std::size_t(partial), 7);
        ASSERT_TRUE(WriteWholeFile(Dest(), onDisk));
        m_fields.FileSize = qint64(kSourceSize);
        m_fields.StreamType = -1;
        m_fields.SetValidator({});
        CResumableTransfer transfer(m_fields, m_stop);
        transfer.SetWait([] {});
        transfer.SetProveFile(true);
        EXPECT_EQ(transfer.Download(server.QUrlText("/v.mp4"), Dest(), partial, false), c.result);
        EXPECT_TRUE(DestBytes() == (c.result == DownloadOk ? m_source : onDisk));
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u) << "never asked again to be written over";
        // The single request starts kResumeOverlapBytes before the partial end.
        EXPECT_EQ(requests.front().RangeStart(), partial - kResumeOverlapBytes);
        if (c.result == DownloadOk) {
            EXPECT_EQ(m_fields.Stamp().size, qint64(kSourceSize)) << "the file is the download's now";
            // After success the stamp must also not be marked as writing.
            EXPECT_FALSE(m_fields.Stamp().writing);
        }
    }
}

// Three failing routes: a redirect to itself, headers that never end, and an HTML sign-in page.
// m_waits is never reset, so the count sums the waits of the loop and endless runs, and m_posted
// stays empty across all three.
TEST_F(TransferTest, ConnectionFailuresTouchNoFile)
{
    m_server.Route("/loop", [](const LoopbackRequest&) { return LoopbackResponse::Redirect("/loop"); });
    m_server.Route("/endless", [](const LoopbackRequest&) {
        LoopbackResponse response;
        response.endlessHeaders = true;
        return response;
    });
    m_server.Route("/page", [](const LoopbackRequest&) { return LoopbackResponse::Html("<html>sign in</html>"); });
    EXPECT_EQ(Run("/loop", 0), DownloadNoConnection);
    EXPECT_FALSE(m_connectionError.isEmpty()) << "libcurl's reason";
    EXPECT_EQ(Run("/endless", 0), DownloadNoConnection);
    EXPECT_EQ(m_waits, 20) << "ten waits before each second attempt";
    EXPECT_EQ(Run("/page", 0, true), DownloadHtmlPage);
    // No destination file exists after any of the three failures.
    EXPECT_FALSE(QFileInfo::exists(Dest()));
    EXPECT_TRUE(m_posted.empty()) << "no end is posted for these";

    CResumableTransfer transfer(m_fields, m_stop);
    // An address with no host gives DownloadBadUrl, on a transfer left with its own wait.
    EXPECT_EQ(transfer.Download(QStringLiteral("http:///"), Dest(), 0, false), DownloadBadUrl);

    EXPECT_EQ(Run("/page", 0, false), DownloadOk) << "a page is a file when pages are not refused";
}

TEST_F(TransferTest, DestinationThatCannotBeWrittenGivesUp)
{
    m_server.ServeBytes("/v.flv", m_source);
    // One transfer object serves every call below, so its error text and give-up state are checked
    // after each download.
    CResumableTransfer transfer(m_fields, m_stop);
    transfer.SetWait([] {});
    // A folder that cannot be made: its parent is a file.
    ASSERT_TRUE(WriteWholeFile(m_folder.filePath(QStringLiteral("plain")), "x"));
    // plain is a file, so plain/folder cannot be created beneath it.
    const QString unmakeable = m_folder.filePath(QStringLiteral("plain/folder/v.flv"));
    EXPECT_EQ(transfer.Download(m_server.QUrlText("/v.flv"), unmakeable, 0, false), DownloadFileError);
    EXPECT_TRUE(transfer.GaveUp());
    EXPECT_FALSE(m_stop.load()) << "giving up is not a stop asked by the owner";
    EXPECT_FALSE(transfer.FileErrorText().isEmpty()) << "the system's reason";

    // A download folder removed while its tasks waited is made again.
    const QString removed = m_folder.filePath(QStringLiteral("gone/again/v.flv"));
    EXPECT_EQ(transfer.Download(m_server.QUrlText("/v.flv"), removed, 0, false), DownloadOk);
    EXPECT_EQ(ReadWholeFile(removed), m_source);
    // The error text is empty after the successful download that follows the failure.
    EXPECT_EQ(transfer.FileErrorText(), QString());

    {
        // CFakeDiskSpace reports only 1000 bytes free while in scope. The download is refused
        // before any file exists, with the system's no-space text.
        CFakeDiskSpace full(1000);
        EXPECT_EQ(transfer.Download(m_server.QUrlText("/v.flv"), Dest(), 0, false), DownloadFileError);
        EXPECT_TRUE(transfer.GaveUp());
        EXPECT_FALSE(QFileInfo::exists(Dest())) << "nothing is written that cannot be finished";
        EXPECT_EQ(transfer.FileErrorText(), QStringLiteral("No space left on device"));
    }

    // A disk that takes the first part of a piece and refuses the rest: the
    // user reads why, and the task counts the part the disk holds.
    {
        // CFileSizeLimit caps file size at 100000 bytes within its scope. The write stops there,
        // the 100000 bytes are counted and kept, and the reason read after the scope is the
        // system's file-too-large text.
        const CFileSizeLimit limit(100000);
        EXPECT_EQ(transfer.Download(m_server.QUrlText("/v.flv"), Dest(), 0, false), DownloadFileError);
    }
    EXPECT_EQ(transfer.FileErrorText(), QStringLiteral("File too large"));
    EXPECT_EQ(m_fields.DownloadedSize.load(), 100000);
    EXPECT_EQ(DestBytes(), m_source.substr(0, 100000));
}

// A resume onto the download's own bytes (what they came with stored: an
// entity tag, a date, or nothing), against the server's file now: the same,
// or another of the same size. Only the server's word that it is the very
// version the bytes came with lets the rest be taken as it comes; without
// it the bytes before the rest are asked again, and a file that differs
// there is left as it is, never joined to another file's tail.
TEST_F(TransferTest, AResumeThatNoValidatorVouchesForProvesItsBytesFirst)
{
    struct Case {
        const char* name;
        std::string stored;           // the validator the bytes came with
        LoopbackServeOptions options; // the server's answers now
        bool changed;                 // the server holds another file of the same size
        bool whole;                   // every byte counted, else half
        DownloadResult result;
        std::vector<qint64> asked;    // the range starts asked, in order
    };
    // half is 153600. With no validator the request starts kResumeOverlapBytes early so the bytes
    // can be compared. With a tag or a date the server still names, it asks from half itself.
    const qint64 half = qint64(kSourceSize / 2);
    const qint64 size = qint64(kSourceSize);
    LoopbackServeOptions tagged;
    tagged.etag = "\"v1\"";
    LoopbackServeOptions dated;
    dated.lastModified = "Tue, 15 Dec 2026 10:00:00 GMT";
    LoopbackServeOptions namesNone; // and takes any If-Range for its own
    namesNone.ignoreIfRange = true;
    // With a tag the server no longer names, a first request from the offset is followed by a
    // second from the overlap start. Another file then ends as DownloadNotOwnFile with the disk
    // untouched, while a disk holding every byte of the same file is proven and kept.
    const Case cases[] = {
        {"no validator, the same file", "", {}, false, false, DownloadOk, {half - kResumeOverlapBytes}},
        {"no validator, another file", "", {}, true, false, DownloadNotOwnFile, {half - kResumeOverlapBytes}},
        {"no validator, every byte, the same file", "", {}, false, true, DownloadOk, {size - kResumeOverlapBytes}},
        {"no validator, every byte, another file", "", {}, true, true, DownloadNotOwnFile, {size - kResumeOverlapBytes}},
        {"its entity tag", "\"v1\"", tagged, false, false, DownloadOk, {half}},
        {"its date", dated.lastModified, dated, false, false, DownloadOk, {half}},
        {"a tag the server no longer names, another file", "\"v1\"", namesNone, true, false, DownloadNotOwnFile,
         {half, half - kResumeOverlapBytes}},
        {"a tag the server no longer names, every byte", "\"v1\"", namesNone, false, true, DownloadOk,
         {size, size - kResumeOverlapBytes}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLoopbackHttpServer server;
        const std::string served = c.changed ? MakeBytes(kSourceSize, 77) : m_source;
        server.ServeBytes("/v.mp4", served, c.options);
        // Rows with every byte on disk resume from the full size, so the only bytes to check are
        // the overlap.
        const qint64 partial = c.whole ? size : half;
        const std::string onDisk = m_source.substr(0, std::size_t(partial));
        ASSERT_TRUE(WriteWholeFile(Dest(), onDisk));
        m_fields.FileSize = size;
        m_fields.StreamType = -1;
        m_fields.SetValidator(c.stored);
        CResumableTransfer transfer(m_fields, m_stop);
        transfer.SetWait([] {});
        EXPECT_EQ(transfer.Download(server.QUrlText("/v.mp4"), Dest(), partial, false), c.result);
        EXPECT_TRUE(DestBytes() == (c.result == DownloadOk ? served : onDisk)) << DestBytes().size() << " bytes";
        std::vector<qint64> asked;
        for (const LoopbackRequest& request : server.Requests())
            asked.push_back(request.RangeStart());
        EXPECT_EQ(asked, c.asked);
    }
}

// A destination that is no file (a folder, a device, a socket, and in the
// downloader's journey a named pipe) is refused before anything opens it,
// with its reason, and nothing is written nor made in its place.
TEST_F(TransferTest, ADestinationThatIsNoFileIsRefusedBeforeItIsOpened)
{
    m_server.ServeBytes("/v.flv", m_source);
    const QString folder = m_folder.filePath(QStringLiteral("a folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString socketPath = m_folder.filePath(QStringLiteral("a socket"));
    // Binding a Unix socket creates a socket node at socketPath for the destination check; the
    // guard closes the descriptor when the test ends.
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte short of sun_path, and the zero-initialised address keeps the path
    // terminated.
    std::strncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    const auto closeSocket = qScopeGuard([listening] { ::close(listening); });
    const struct {
        const char* name;
        QString path;
        const char* said;
    } cases[] = {
        {"a folder", folder, "The destination is a folder, not a file: nothing was written"},
        {"a device", QStringLiteral("/dev/null"), "The destination is a device, not a file: nothing was written"},
        {"a socket", socketPath, "The destination is a socket, not a file: nothing was written"},
    };
    // Each kind must fail with DownloadFileError and its own message, give up, and count no bytes,
    // and KindAt must still report the path as that kind afterwards.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CResumableTransfer transfer(m_fields, m_stop);
        transfer.SetWait([] {});
        m_fields.DownloadedSize = 0;
        EXPECT_EQ(transfer.Download(m_server.QUrlText("/v.flv"), c.path, 0, false), DownloadFileError);
        EXPECT_TRUE(transfer.GaveUp());
        EXPECT_EQ(transfer.FileErrorText(), QString::fromUtf8(c.said));
        EXPECT_EQ(m_fields.DownloadedSize.load(), 0);
        EXPECT_EQ(KindAt(c.path), c.path == folder ? DestinationKind::Folder
                                  : c.path == socketPath ? DestinationKind::Socket
                                                         : DestinationKind::Device);
    }
    // Nothing was created inside the folder.
    EXPECT_TRUE(QDir(folder).isEmpty());
}

// m_stopAfterPosts of 3 makes the sink set the stop flag on the third progress value. The file
// left behind is a prefix of the source, and the transfer does not give up. The second run clears
// the posts and the flag but keeps the count, so it also stops after three posts, on a download
// with no Content-Length.
TEST_F(TransferTest, StopLeavesAResumablePartialFile)
{
    m_server.ServeBytes("/v.flv", m_source);
    m_stopAfterPosts = 3;
    EXPECT_EQ(Run("/v.flv", 0), DownloadStopped) << "a stop is no broken answer";
    const std::string partial = DestBytes();
    EXPECT_EQ(partial, m_source.substr(0, partial.size()));
    EXPECT_LT(partial.size(), kSourceSize);
    EXPECT_FALSE(m_gaveUp);

    LoopbackServeOptions noLength;
    noLength.sendContentLength = false;
    m_server.ServeBytes("/nolength", m_source, noLength);
    m_posted.clear();
    m_stop = false;
    EXPECT_EQ(Run("/nolength", 0), DownloadStopped);
}

TEST_F(TransferTest, OfflineAtTheEndIsALostConnection)
{
    LoopbackServeOptions noLength;
    noLength.sendContentLength = false;
    m_server.ServeBytes("/v.flv", m_source, noLength);
    // The fixture's fake connection state reports offline; with no length announced, the end of
    // this download is reported as DownloadConnectionLost.
    m_connection.m_connected = false;
    EXPECT_EQ(Run("/v.flv", 0), DownloadConnectionLost);
}

TEST_F(TransferTest, FlvMetadataComesFromTheHead)
{
    // A duration of 61.9 is expected as 61: the fraction is dropped, not rounded.
    const std::string flv = MakeFlv(200000, 61.9, 320, 240);
    m_server.ServeBytes("/v.flv", flv);
    m_fields.StreamType = kStreamFlv;
    m_fields.FileSize = qint64(flv.size());
    EXPECT_EQ(Run("/v.flv", 0), DownloadOk);
    EXPECT_EQ(m_fields.Duration.load(), 61);
    EXPECT_EQ(m_fields.Width.load(), 320);
    EXPECT_EQ(m_fields.Height.load(), 240);

    // Probe fills a separate field set from the server: size, duration and height.
    TransferFields probed;
    probed.StreamType = kStreamFlv;
    CResumableTransfer probe(probed, m_stop);
    EXPECT_TRUE(probe.Probe(m_server.QUrlText("/v.flv")));
    EXPECT_EQ(probed.FileSize.load(), qint64(flv.size()));
    EXPECT_EQ(probed.Duration.load(), 61);
    EXPECT_EQ(probed.Height.load(), 240);

    // The file changed on the server since: it comes whole, and its own head
    // tells its length and picture size.
    const std::string changed = MakeFlv(150000, 42.5, 640, 360);
    // The changed file is served without an ETag while 100000 bytes of the old one sit on disk.
    // The result is the changed file whole, with its own size, a duration of 42 from 42.5, and its
    // picture size.
    m_server.ServeBytes("/v.flv", changed);
    ASSERT_TRUE(WriteWholeFile(Dest(), flv.substr(0, 100000)));
    EXPECT_EQ(Run("/v.flv", 100000), DownloadOk);
    EXPECT_EQ(Sha256(DestBytes()), Sha256(changed));
    EXPECT_EQ(m_fields.FileSize.load(), qint64(changed.size()));
    EXPECT_EQ(m_fields.Duration.load(), 42);
    EXPECT_EQ(m_fields.Width.load(), 640);
    EXPECT_EQ(m_fields.Height.load(), 360);
}

TEST(FlvMetadata, ReadsOnlyWithinTheHead)
{
    // kFlvHeadBytes of other bytes come before a real FLV, so its metadata lies past the head;
    // reading only the head must find no duration.
    std::string late = MakeBytes(kFlvHeadBytes, 3) + MakeFlv(200, 10, 20, 30);
    late.replace(0, 8, "xxxxxxxx");
    TransferFields fields;
    ReadFlvMetadata(fields, late.data(), kFlvHeadBytes);
    EXPECT_EQ(fields.Duration.load(), 0);

    const std::string flv = MakeFlv(100, 12.5, 640, 360);
    ReadFlvMetadata(fields, flv.data(), qint64(flv.size()));
    EXPECT_EQ(fields.Duration.load(), 12);
    EXPECT_EQ(fields.Width.load(), 640);
    fields.Width = 1;
    ReadFlvMetadata(fields, flv.data(), qint64(flv.size()));
    EXPECT_EQ(fields.Width.load(), 1) << "a value once found is kept";

    TransferFields tiny;
    ReadFlvMetadata(tiny, flv.data(), 5); // shorter than any key and its number
    EXPECT_EQ(tiny.Duration.load(), 0);
}

TEST(FlvMetadata, AmfDoublesInBothOrders)
{
    // These bytes, read with the little-endian flag false, give pi, and position advances by 8.
    const char big[8] = {0x40, 0x09, 0x21, static_cast<char>(0xFB), 0x54, 0x44, 0x2D, 0x18};
    qint64 position = 0;
    EXPECT_DOUBLE_EQ(ReadAmfDouble(false, big, position), 3.141592653589793);
    EXPECT_EQ(position, 8);
    const double value = 2.5;
    char little[8];
    // memcpy copies the host's own layout of 2.5, which is read with the little-endian flag true.
    std::memcpy(little, &value, 8);
    position = 0;
    EXPECT_DOUBLE_EQ(ReadAmfDouble(true, little, position), 2.5);
}

TEST(ContentRange, ReadInBytes)
{
    struct Case {
        const char* headers;
        bool valid;
        qint64 start;
        qint64 end;
        qint64 total;
    };
    const Case cases[] = {
        {"HTTP/1.1 206 Partial\r\nContent-Range: bytes 500-999/1000\r\n\r\n", true, 500, 999, 1000},
        {"HTTP/1.1 206 Partial\r\ncontent-range: bytes=7-9/10\r\n", false, 0, 0, 0},
        {"HTTP/1.1 206 Partial\r\nContent-Range: word 10-19/20\r\n", true, 20, 39, 40},
        {"HTTP/1.1 206 Partial\r\nContent-Range: bytes dword 10-19/20\r\n", true, 40, 79, 80},
        {"HTTP/1.1 206 Partial\r\nContent-Range: bytes 5000000000-5000000001/5000000002\r\n", true, 5000000000,
         5000000001, 5000000002},
        {"HTTP/1.1 206 Partial\r\nContent-Range: bytes 5-9/*\r\n", true, 5, 9, 0},
        {"HTTP/1.1 206 Partial\r\nContent-Range: bytes 9-5/10\r\n", false, 0, 0, 0},
        {"HTTP/1.1 206 Partial\r\nContent-Range: bytes 5-9/9\r\n", false, 0, 0, 0},
        {"HTTP/1.1 206 Partial\r\nContent-Range: bytes 5-\r\n", false, 0, 0, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", false, 0, 0, 0},
        {"HTTP/1.1 416 Range\r\nContent-Range: bytes */1000\r\n", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        const ContentRange range = ParseContentRange(c.headers);
        EXPECT_EQ(range.valid, c.valid);
        if (c.valid) {
            EXPECT_EQ(range.start, c.start);
            EXPECT_EQ(range.end, c.end);
            EXPECT_EQ(range.total, c.total);
        }
    }
}

} // namespace
