#include "web/FileDownload.h"
#include "web/WebMessages.h"

#include "WebTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr std::size_t kFileSize = 200 * 1024;

class FileDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_source = MakeBytes(kFileSize, 5);
        m_job = new CFileDownload;
        m_job->SetAddress(m_server.QUrlText("/WMFdist.exe"));
        m_job->SetLocalFile(m_folder.filePath(QStringLiteral("WMFdist.exe")));
        m_job->SetWait([] {});
    }
    void TearDown() override
    {
        m_job->Release();
        QCoreApplication::sendPostedEvents(&m_receiver);
    }

    CLoopbackHttpServer m_server;
    CFakeConnectionState m_connection;
    QTemporaryDir m_folder;
    std::string m_source;
    CFileDownload* m_job = nullptr;
    CProgressReceiver m_receiver;
};

TEST_F(FileDownloadTest, QueryLengthAsksTheServer)
{
    m_server.ServeBytes("/WMFdist.exe", m_source);
    EXPECT_TRUE(m_job->QueryLength(m_job->Address()));
    EXPECT_EQ(m_job->Length(), qint64(kFileSize));
    EXPECT_FALSE(QFileInfo::exists(m_job->LocalFile()));

    m_connection.m_connected = false;
    EXPECT_FALSE(m_job->QueryLength(m_job->Address()));
    m_connection.m_connected = true;
    EXPECT_FALSE(m_job->QueryLength(QStringLiteral("http:///")));
    EXPECT_EQ(m_job->Length(), qint64(kFileSize)) << "a failed query leaves the length as read";
}

TEST_F(FileDownloadTest, ResumesAPartialFileAndReportsTheEnd)
{
    m_server.ServeBytes("/WMFdist.exe", m_source);
    ASSERT_TRUE(WriteWholeFile(m_job->LocalFile(), m_source.substr(0, kFileSize / 4)));
    ASSERT_TRUE(m_job->QueryLength(m_job->Address()));
    m_job->Start(&m_receiver, true);
    EXPECT_EQ(m_job->ResumeOffset(), qint64(kFileSize / 4));
    ASSERT_TRUE(m_receiver.WaitForWorkerEnd());
    m_job->Stop();

    EXPECT_TRUE(m_job->Ok());
    EXPECT_EQ(m_job->LastResult(), DownloadOk);
    EXPECT_EQ(m_job->Position(), qint64(kFileSize));
    EXPECT_EQ(Sha256(ReadWholeFile(m_job->LocalFile())), Sha256(m_source));
    ASSERT_GE(m_receiver.m_values.size(), 3u);
    EXPECT_GE(m_receiver.m_values.front(), 2500) << "progress starts at the partial file's share";
    EXPECT_EQ(m_receiver.m_values[m_receiver.m_values.size() - 2], kDownloadEnded);
    EXPECT_EQ(m_receiver.m_values.back(), kDownloadWorkerEnded);
    for (const void* source : m_receiver.m_sources)
        EXPECT_EQ(source, m_job);
    EXPECT_EQ(m_server.Requests().back().Header("range"), "bytes=" + std::to_string(kFileSize / 4) + "-");
}

TEST_F(FileDownloadTest, AServerThatIgnoresTheRangeRewritesTheFile)
{
    LoopbackServeOptions ignore;
    ignore.range = LoopbackServeOptions::RangeMode::Ignore;
    m_server.ServeBytes("/WMFdist.exe", m_source, ignore);
    ASSERT_TRUE(WriteWholeFile(m_job->LocalFile(), std::string(1000, 'q')));
    ASSERT_TRUE(m_job->QueryLength(m_job->Address()));
    m_job->Start(&m_receiver, true);
    ASSERT_TRUE(m_receiver.WaitForWorkerEnd());
    EXPECT_TRUE(m_job->Ok());
    EXPECT_EQ(ReadWholeFile(m_job->LocalFile()), m_source);
}

TEST_F(FileDownloadTest, PagesAreRefusedAndTheFileKept)
{
    m_server.Route("/WMFdist.exe", [](const LoopbackRequest&) { return LoopbackResponse::Html("<html>moved</html>"); });
    ASSERT_TRUE(WriteWholeFile(m_job->LocalFile(), "partial"));
    m_job->Start(&m_receiver, false);
    ASSERT_TRUE(m_receiver.WaitForWorkerEnd());
    EXPECT_FALSE(m_job->Ok());
    EXPECT_EQ(m_job->LastResult(), DownloadHtmlPage);
    EXPECT_EQ(ReadWholeFile(m_job->LocalFile()), "partial");
    EXPECT_FALSE(m_receiver.Has(kDownloadEnded));
}

TEST_F(FileDownloadTest, AFileThatCannotBeWrittenIsReportedAsAFailure)
{
    m_server.ServeBytes("/WMFdist.exe", m_source);
    m_job->SetLocalFile(m_folder.filePath(QStringLiteral("missing/WMFdist.exe")));
    ASSERT_TRUE(m_job->QueryLength(m_job->Address()));
    m_job->Start(&m_receiver, true);
    ASSERT_TRUE(m_receiver.WaitForWorkerEnd()) << "the owner hears of the give-up";
    EXPECT_FALSE(m_job->Ok());
    EXPECT_TRUE(m_job->GaveUp());
    EXPECT_EQ(m_job->LastResult(), DownloadFileError);
}

TEST_F(FileDownloadTest, StopEndsAStalledTransferWithoutAnEndMessage)
{
    LoopbackServeOptions stall;
    stall.pauseAfter = 10000;
    m_server.ServeBytes("/WMFdist.exe", m_source, stall);
    ASSERT_TRUE(m_job->QueryLength(m_job->Address()));
    m_job->Start(&m_receiver, false);
    // Wait until the first bytes are on the disk, then stop in the stall.
    WaitFor([&] { return m_job->Position() >= 10000; });
    ASSERT_EQ(m_job->Position(), 10000);
    m_job->Stop();
    EXPECT_FALSE(m_job->IsRunning());
    QCoreApplication::sendPostedEvents(&m_receiver);
    EXPECT_FALSE(m_receiver.Has(kDownloadWorkerEnded));
    EXPECT_EQ(ReadWholeFile(m_job->LocalFile()), m_source.substr(0, 10000)) << "kept for a resume";

    // The next start resumes and finishes once the server sends again.
    m_server.ReleasePauses();
    LoopbackServeOptions plain;
    m_server.ServeBytes("/WMFdist.exe", m_source, plain);
    m_receiver.m_values.clear();
    m_job->Start(&m_receiver, true);
    ASSERT_TRUE(m_receiver.WaitForWorkerEnd());
    EXPECT_TRUE(m_job->Ok());
    EXPECT_EQ(Sha256(ReadWholeFile(m_job->LocalFile())), Sha256(m_source));
}

TEST_F(FileDownloadTest, AStalledBodyIsGivenUpAfterTheStallLimit)
{
    LoopbackServeOptions stall;
    stall.pauseAfter = 5000;
    m_server.ServeBytes("/WMFdist.exe", m_source, stall);
    m_job->SetStallLimitMs(250);
    ASSERT_TRUE(m_job->QueryLength(m_job->Address()));
    m_job->Start(&m_receiver, false);
    ASSERT_TRUE(m_receiver.WaitForWorkerEnd());
    EXPECT_EQ(m_job->LastResult(), DownloadSizeMismatch);
    EXPECT_EQ(m_job->Position(), 5000);
}

} // namespace
