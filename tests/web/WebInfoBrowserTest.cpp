#include "web/WebInfoBrowser.h"

#include "web/WebTask.h"
#include "web/YtDlpRunner.h"

#include "WebTestSupport.h"
#include "support/QtPrinters.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class WebInfoBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDefaultSiteAnalyzer(std::make_shared<CYtDlpRunner>(QStringLiteral("/nonexistent")));
        SetWebPageOpener([this](const QUrl& url) {
            m_opened.append(url);
            return true;
        });
        m_view.resize(260, 250);
        m_view.Init();
        m_task = AdoptRef(new CWebTask());
        m_task->SetTitle(QStringLiteral("A clip with a rather long title that will not fit on one line"));
        m_task->SetVideoURL(QStringLiteral("pages.example/watch?v=1"));
    }
    void TearDown() override
    {
        m_view.SetTask(nullptr);
        m_task.Reset();
        SetWebPageOpener(nullptr);
        SetDefaultSiteAnalyzer(nullptr);
    }

    CWebInfoBrowser m_view;
    CRefPtr<CWebTask> m_task;
    QList<QUrl> m_opened;
};

} // namespace

TEST_F(WebInfoBrowserTest, FormatsLengths)
{
    const std::pair<qint64, const char*> cases[] = {
        {59000, "00 min 59 sec"},         {65000, "01 min 05 sec"},   {3600000, "01 hr 00 min 00 sec"},
        {3725000, "01 hr 02 min 05 sec"}, {-5, "00 min 00 sec"},      {360000000, "100 hr 00 min 00 sec"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(m_view.FormatLength(ms), QString::fromLatin1(text)) << ms;
    EXPECT_EQ(CWebInfoBrowser::PadNumber(7, 2), QStringLiteral("07"));
    EXPECT_EQ(CWebInfoBrowser::PadNumber(1234, 2), QStringLiteral("1234"));
}

TEST_F(WebInfoBrowserTest, ShowsTheTasksNumbers)
{
    EXPECT_EQ(m_view.LabelTexts(), (QStringList{QStringLiteral("Duration"), QStringLiteral("Width"), QStringLiteral("Height"),
                                                QStringLiteral("File size"), QStringLiteral("Downloaded")}));
    m_view.SetTask(m_task.Get());
    EXPECT_TRUE(m_view.IsTimerRunning());
    EXPECT_EQ(m_view.ValueTexts(), (QStringList{QStringLiteral("-- min  -- sec"), QStringLiteral("-------"),
                                                QStringLiteral("-------"), QStringLiteral("-------"),
                                                QStringLiteral("-------")}));
    m_task->SetDuration(59);
    m_task->SetWidth(640);
    m_task->SetHeight(360);
    m_task->SetFileSize(1000);
    m_task->SetDownloadedSize(500);
    EXPECT_EQ(m_view.ValueTexts(), (QStringList{QStringLiteral("00 min 59 sec"), QStringLiteral("640"),
                                                QStringLiteral("360"), QStringLiteral("1000"),
                                                QStringLiteral("500 - 50.00 %")}));
    m_task->SetFileSize(0);
    EXPECT_EQ(m_view.ValueTexts().last(), QStringLiteral("500"));
    m_view.SetTask(nullptr);
    EXPECT_FALSE(m_view.IsTimerRunning());
}

TEST_F(WebInfoBrowserTest, AFileDeletedSinceItsDownloadShowsNothingDownloaded)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("clip.flv"));
    ASSERT_TRUE(WriteWholeFile(file, std::string(1000, 'x')));
    m_task->SetDstFileName(file);
    m_task->SetFileSize(1000);
    m_task->SetDownloadedSize(1000);
    m_view.SetTask(m_task.Get());
    EXPECT_EQ(m_view.ValueTexts().last(), QStringLiteral("1000 - 100.00 %"));
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(m_view.ValueTexts().last(), QStringLiteral("-------"));
    EXPECT_EQ(m_view.ValueTexts().at(3), QStringLiteral("1000")) << "the file's size stays known";
}

TEST_F(WebInfoBrowserTest, PicksThumbnailOrStockPicture)
{
    m_view.SetTask(m_task.Get());
    EXPECT_EQ(m_view.StockPicture(), kPictureVideo);
    EXPECT_EQ(m_view.Picture().size(), QSize(185, 160));
    m_task->SetService(180);
    m_view.SetTask(m_task.Get());
    EXPECT_EQ(m_view.StockPicture(), kPictureSignInSite);
    EXPECT_EQ(m_view.Picture().size(), QSize(151, 96));

    QTemporaryDir folder;
    const QString thumbnail = folder.filePath(QStringLiteral("t.png"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(thumbnail));
    m_task->SetDstThumbnailFileName(thumbnail);
    m_view.SetTask(m_task.Get());
    EXPECT_EQ(m_view.StockPicture(), 0);
    EXPECT_EQ(m_view.Picture().size(), QSize(40, 30));

    const QString broken = folder.filePath(QStringLiteral("broken.jpg"));
    WriteWholeFile(broken, "not a picture");
    m_task->SetDstThumbnailFileName(broken);
    m_view.SetTask(m_task.Get());
    EXPECT_TRUE(m_view.Picture().isNull());
    EXPECT_EQ(m_view.ValueTexts().size(), 5) << "the texts are drawn all the same";
}

TEST_F(WebInfoBrowserTest, OpensOnlyWebAddresses)
{
    const std::pair<const char*, const char*> cases[] = {
        {"pages.example/watch?v=1", "http://pages.example/watch?v=1"},
        {"http://pages.example/a", "http://pages.example/a"},
        {"HTTPS://pages.example/a", "https://pages.example/a"},
        {"pages.example:8080/a", "http://pages.example:8080/a"},
        {"file:///etc/passwd?http:", ""},
        {"javascript:alert(1)//http:", ""},
        {"/usr/bin/program http:", ""},
        {"", ""},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(CWebInfoBrowser::PageAddress(QString::fromLatin1(address)).toString(), QString::fromLatin1(expected))
            << address;
}

TEST_F(WebInfoBrowserTest, AClickInTheLinkStripOpensThePage)
{
    const QRect link = m_view.LinkRect();
    EXPECT_EQ(link, QRect(1, 250 - 14, 258, 13));
    const QPoint inStrip(130, link.y() + 5);
    // An empty view opens nothing.
    QTest::mouseClick(&m_view, Qt::LeftButton, {}, inStrip);
    EXPECT_TRUE(m_opened.isEmpty());

    m_view.SetTask(m_task.Get());
    QTest::mouseClick(&m_view, Qt::LeftButton, {}, QPoint(130, link.y() - 2));
    EXPECT_TRUE(m_opened.isEmpty()) << "above the strip";
    QTest::mouseClick(&m_view, Qt::LeftButton, {}, inStrip);
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened.front(), QUrl(QStringLiteral("http://pages.example/watch?v=1")));

    m_task->SetVideoURL(QStringLiteral("ftp://files.example/x"));
    QTest::mouseClick(&m_view, Qt::LeftButton, {}, inStrip);
    EXPECT_EQ(m_opened.size(), 1) << "nothing but http and https";
}

TEST_F(WebInfoBrowserTest, DrawsTheTask)
{
    m_task->SetDuration(3725);
    m_task->SetWidth(480);
    m_task->SetHeight(272);
    m_task->SetFileSize(2048000);
    m_task->SetDownloadedSize(1024000);
    m_view.SetTask(m_task.Get());
    const QImage image = m_view.grab().toImage();
    if (!qEnvironmentVariableIsEmpty("PALLENDO_GRAB_DIR"))
        image.save(qEnvironmentVariable("PALLENDO_GRAB_DIR") + QStringLiteral("/web-info-browser.png"));
    // White ground in a black frame, the title in blue and the picture below it.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(5, 140), QColor(Qt::white));
    bool blueTitle = false;
    for (int x = 10; x < 250 && !blueTitle; ++x)
        for (int y = 4; y < 24 && !blueTitle; ++y)
            blueTitle = image.pixelColor(x, y).blue() > 150 && image.pixelColor(x, y).red() < 100;
    EXPECT_TRUE(blueTitle);
    EXPECT_NE(image.pixelColor(80, 100), QColor(Qt::white)) << "the stock picture";
}

TEST_F(WebInfoBrowserTest, TheLinkStripShowsAHandUnderTheMouse)
{
    m_view.SetTask(m_task.Get());
    m_view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
    const QRect link = m_view.LinkRect();
    const struct {
        QPoint at;
        bool hand;
    } moves[] = {
        {QPoint(130, link.y() + 5), true},
        {QPoint(130, link.y() - 2), false},
        {QPoint(link.x() + link.width(), link.y() + link.height()), true},
        {QPoint(130, 40), false},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.at.y());
        QTest::mouseMove(&m_view, move.at);
        EXPECT_EQ(m_view.cursor().shape() == Qt::PointingHandCursor, move.hand);
    }
    QTest::mouseMove(&m_view, QPoint(130, link.y() + 5));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&m_view, &leave);
    EXPECT_NE(m_view.cursor().shape(), Qt::PointingHandCursor) << "the mouse left the view";
}
