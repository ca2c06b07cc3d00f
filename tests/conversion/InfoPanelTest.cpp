#include "RunFixture.h"

#include "conversion/InfoPanel.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

namespace run_test {
namespace {

class InfoPanel : public RunFixture {
protected:
    QStringList Column(QTreeWidget* list, int column)
    {
        QStringList texts;
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            texts << list->topLevelItem(r)->text(column);
        return texts;
    }
    CInfoPanel& Panel() { return *m_page->InfoPanel(); }
    QComboBox* Titles() { return Control<QComboBox>(1047); }
    QComboBox* Tracks() { return Control<QComboBox>(1140); }
    // A click on a file's row, as the user chooses it.
    bool ClickRowOf(int row)
    {
        CReportViewEx* list = m_page->FileList();
        QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
        if (!item)
            return false;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
        return m_manager->GetCurrentIndex() == row;
    }
};

TEST_F(InfoPanel, WithoutAnItemEveryValueIsADash)
{
    m_page->UpdateCurrentItem();
    EXPECT_EQ(Column(Panel().VideoList(), 0), (QStringList{QStringLiteral("Width"), QStringLiteral("Height"),
                                                            QStringLiteral("Framerate"), QStringLiteral("Bitrate"),
                                                            QStringLiteral("Aspect"), QStringLiteral("Codec"),
                                                            QStringLiteral("Duration")}));
    EXPECT_EQ(Column(Panel().AudioList(), 0), (QStringList{QStringLiteral("Frequency"), QStringLiteral("Channels"),
                                                            QStringLiteral("Bitrate"), QStringLiteral("Codec"),
                                                            QStringLiteral("Duration")}));
    for (QTreeWidget* list : {Panel().VideoList(), Panel().AudioList()}) {
        for (int column : {1, 2})
            for (const QString& text : Column(list, column))
                EXPECT_EQ(text, QStringLiteral("-"));
        EXPECT_TRUE(list->isColumnHidden(1));
        EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("Output file"));
    }
    EXPECT_EQ(Titles()->count(), 0);
    EXPECT_EQ(Tracks()->count(), 0);
}

TEST_F(InfoPanel, ShowsTheInputBesideTheOutputItBecomes)
{
    Open("clip.avi");
    m_page->SelectItem(0, true);
    const QStringList input = Column(Panel().VideoList(), 1);
    EXPECT_EQ(input[0], QStringLiteral("176 pixels"));
    EXPECT_EQ(input[1], QStringLiteral("144 pixels"));
    EXPECT_EQ(input[2], QStringLiteral("25 fps"));
    EXPECT_EQ(input[5], QStringLiteral("MPEG-4 part 2"));
    EXPECT_TRUE(input[6].startsWith(QStringLiteral("00:00:0"))) << input[6].toStdString();
    const QStringList output = Column(Panel().VideoList(), 2);
    EXPECT_EQ(output[0], QStringLiteral("320 pixels"));
    EXPECT_EQ(output[2], QStringLiteral("29.97 fps"));
    const QStringList audioOut = Column(Panel().AudioList(), 2);
    EXPECT_EQ(audioOut[0], QStringLiteral("48000 Hz"));
    EXPECT_EQ(audioOut[1], QStringLiteral("Stereo"));
    EXPECT_EQ(Titles()->count(), 1);
    EXPECT_EQ(Titles()->itemText(0), QStringLiteral("Movie 1"));
    EXPECT_EQ(Tracks()->count(), 1);
    EXPECT_TRUE(Panel().MarkupTable().contains(QStringLiteral("320 pixels")));

    Panel().resize(900, 160);
    Panel().grab().save(ScreenshotPath(QStringLiteral("info-panel.png")));
}

TEST_F(InfoPanel, AnInputWithoutAudioKeepsDashes)
{
    Open("silent.mp4");
    m_page->SelectItem(0, true);
    for (const QString& text : Column(Panel().AudioList(), 1))
        EXPECT_EQ(text, QStringLiteral("-"));
    EXPECT_EQ(Tracks()->count(), 0);
}

TEST_F(InfoPanel, ChoosingAnotherAudioTrackMovesTheMark)
{
    Open("twoaudio.mkv");
    m_page->SelectItem(0, true);
    CMediaItem* item = MediaItemOf(m_manager->Items()[0].get());
    ASSERT_EQ(item->AudioTracks().size(), 2u);
    Tracks()->setCurrentIndex(1);
    m_page->OnSelChangeAudioTrack(1);
    EXPECT_EQ(item->SelectedAudioStream(), 1);
    auto* first = static_cast<QTreeWidgetItem*>(item->AudioTracks()[0]->m_rowItem);
    auto* second = static_cast<QTreeWidgetItem*>(item->AudioTracks()[1]->m_rowItem);
    EXPECT_EQ(first->data(0, CReportViewEx::kRoleIconId).toInt(), 1);
    EXPECT_EQ(second->data(0, CReportViewEx::kRoleIconId).toInt(), 0);
    EXPECT_EQ(Tracks()->currentIndex(), 1);
}

// Another title of a DVD brings its own tracks: the panel, the track box and
// the file's rows in the list show them.
TEST_F(InfoPanel, AnotherTitleShowsItsTracksEverywhere)
{
    const QString folder = CMediaFixtures::Instance().DvdFolder();
    ASSERT_FALSE(folder.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    ASSERT_EQ(m_page->OpenFile(folder + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")), 0);
    m_page->SelectItem(0, true);
    QTreeWidgetItem* row = m_page->FileList()->topLevelItem(0);
    ASSERT_EQ(row->childCount(), 2); // the 3 s title: its picture and French
    EXPECT_EQ(m_main.m_lines[2], QStringLiteral("File duration: 00:00:03/00:00:03"));
    Titles()->setCurrentIndex(0);
    m_page->OnSelChangeVideoTrack(0);
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ(Titles()->currentIndex(), 0);
    // The ribbon's lines tell the length of the title now chosen.
    EXPECT_EQ(m_main.m_lines[1], QStringLiteral("Total duration: 00:00:02/00:00:02"));
    EXPECT_EQ(m_main.m_lines[2], QStringLiteral("File duration: 00:00:02/00:00:02"));
    EXPECT_EQ(Tracks()->count(), 2);
    EXPECT_EQ(Tracks()->itemText(1), QStringLiteral("German"));
    ASSERT_EQ(m_page->FileList()->topLevelItem(0), row);
    ASSERT_EQ(row->childCount(), 3);
    EXPECT_TRUE(row->child(2)->data(0, CReportViewEx::kRoleMarkup).toString().contains(QStringLiteral("German")));

    // The second sound track is chosen by its row's mark, as on any file.
    Tracks()->setCurrentIndex(1);
    m_page->OnSelChangeAudioTrack(1);
    EXPECT_EQ(row->child(1)->data(0, CReportViewEx::kRoleIconId).toInt(), 1);
    EXPECT_EQ(row->child(2)->data(0, CReportViewEx::kRoleIconId).toInt(), 0);
}

// The editor's cuts and markers belong to the title they were made on: the
// title chosen next converts whole, and unsplit.
TEST_F(InfoPanel, AnotherTitleLeavesTheCutsOfTheFirstBehind)
{
    const QString folder = CMediaFixtures::Instance().DvdFolder();
    ASSERT_FALSE(folder.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    ASSERT_EQ(m_page->OpenFile(folder + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")), 0);
    m_page->SelectItem(0, true);
    CMediaItem* item = MediaItemOf(m_manager->GetCurrentItem());
    ASSERT_TRUE(item && item->OutputJob());
    // What the editor's Apply leaves in the job: the first second of the 3 s
    // title cut, and a marker at 2 s.
    COutputJob& job = *item->OutputJob();
    job.CutRegions().push_back({0.0, 1000.0});
    job.Zones().push_back({0.0, 1000.0});
    job.SourceMarkers().push_back(2000.0);
    job.EditedMarkers().push_back(1000.0);
    m_page->UpdateCurrentItem();
    ASSERT_EQ(Column(Panel().VideoList(), 2)[6].left(8), QStringLiteral("00:00:02"));

    Titles()->setCurrentIndex(0);
    m_page->OnSelChangeVideoTrack(0);
    ASSERT_EQ(item->CurrentTitle(), 0);
    EXPECT_TRUE(job.CutRegions().empty());
    EXPECT_TRUE(job.Zones().empty());
    EXPECT_TRUE(job.SourceMarkers().empty());
    EXPECT_TRUE(job.EditedMarkers().empty());
    // The whole 2 s title is what will be written.
    EXPECT_EQ(Column(Panel().VideoList(), 2)[6].left(8), QStringLiteral("00:00:02"));
    EXPECT_NEAR(job.OutputItem()->VideoTracks()[0]->m_duration, 2000.0, 200.0);
}

// A DVD whose first title set holds sound alone: choosing it says why it is
// not taken, and the page stays on the title that works.
TEST_F(InfoPanel, ATitleThatCannotBeOpenedIsRefusedWithTheReason)
{
    const QString folder = CMediaFixtures::Instance().DvdFolderWithSoundOnlyTitle();
    ASSERT_FALSE(folder.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    ASSERT_EQ(m_page->OpenFile(folder + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")), 0);
    m_page->SelectItem(0, true);
    ASSERT_EQ(Titles()->count(), 2);
    ASSERT_EQ(Titles()->currentIndex(), 1);
    CMediaItem* item = MediaItemOf(m_manager->GetCurrentItem());
    ASSERT_TRUE(item && item->OutputJob());
    item->OutputJob()->CutRegions().push_back({0.0, 1000.0});
    m_events.clear();
    Titles()->setCurrentIndex(0);
    m_page->OnSelChangeVideoTrack(0);
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Movie 1 can't be opened: its video can't be read.\n"
                                                  "Movie 2 stays selected.")});
    // The title that stays keeps what was cut from it.
    EXPECT_EQ(item->OutputJob()->CutRegions().size(), 1u);
    EXPECT_EQ(Titles()->currentIndex(), 1);
    EXPECT_EQ(Column(Panel().VideoList(), 1)[0], QStringLiteral("720 pixels"));
    EXPECT_EQ(Tracks()->count(), 1);
    EXPECT_EQ(Tracks()->itemText(0), QStringLiteral("French"));
    // The output still follows the title that stays.
    EXPECT_EQ(Column(Panel().VideoList(), 2)[0], QStringLiteral("320 pixels"));
}

// The tip of the profile list: the profile above the panel's table of the
// current input against its output, as they are when the pointer rests there.
TEST_F(InfoPanel, TheProfileTipComparesTheCurrentInputWithItsOutput)
{
    auto* profiles = Control<QComboBox>(1004);
    const auto hover = [&] {
        QToolTip::hideText();
        QHelpEvent event(QEvent::ToolTip, profiles->rect().center(), profiles->mapToGlobal(profiles->rect().center()));
        QCoreApplication::sendEvent(profiles, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    Open("clip.avi");
    m_page->SelectItem(0, true);
    const auto profile = m_manager->GetProfile(-1);
    ASSERT_TRUE(profile);
    QString tip = hover();
    EXPECT_TRUE(tip.contains(profile->GetGroup().toHtmlEscaped() + QStringLiteral(": ") +
                             profile->GetName().toHtmlEscaped()))
        << tip.toStdString();
    for (const char* text : {"Input file", "Output file", "176 pixels", "320 pixels", "MPEG-4 part 2", "48000 Hz"})
        EXPECT_TRUE(tip.contains(QLatin1String(text))) << text;

    // Another file opened and chosen: the tip follows it.
    Open("wide.mp4");
    ASSERT_TRUE(ClickRowOf(1));
    tip = hover();
    EXPECT_TRUE(tip.contains(QStringLiteral("640 pixels"))) << tip.toStdString();
    EXPECT_FALSE(tip.contains(QStringLiteral("176 pixels")));
    for (QWidget* shown : QApplication::topLevelWidgets()) {
        if (shown->isVisible() && shown->inherits("QTipLabel"))
            shown->grab().save(ScreenshotPath(QStringLiteral("profile-tip.png")));
    }
    QToolTip::hideText();
}

// The property column takes what the two value columns leave of each half
// of the panel, as the panel grows and shrinks with the page.
TEST_F(InfoPanel, ThePropertyColumnFollowsThePanelsWidth)
{
    m_page->show();
    for (const int pageWidth : {1600, 1200}) {
        SCOPED_TRACE(pageWidth);
        m_page->resize(pageWidth, 600);
        QCoreApplication::processEvents();
        const int half = Panel().width() / 2 - 240;
        EXPECT_EQ(Panel().VideoList()->columnWidth(0), std::max(half, 80)) << Panel().width();
        EXPECT_EQ(Panel().AudioList()->columnWidth(0), std::max(half, 80));
        EXPECT_EQ(Panel().VideoList()->columnWidth(2), 220);
    }
}

TEST_F(InfoPanel, ADoubleClickOpensTheProfileEditor)
{
    int opened = 0;
    m_windows->runProfilesEditor = [&](CConverterPage&) { ++opened; };
    for (QTreeWidget* list : {Panel().VideoList(), Panel().AudioList()})
        emit list->itemDoubleClicked(list->topLevelItem(1), 0);
    EXPECT_EQ(opened, 2);
}

// A double click as the hand makes it, on a row and on the empty space below
// the rows of either list: each opens the profile editor once.
TEST_F(InfoPanel, ADoubleClickAnywhereInAListOpensTheProfileEditor)
{
    int opened = 0;
    m_windows->runProfilesEditor = [&](CConverterPage&) { ++opened; };
    Panel().resize(900, 320);
    Panel().show();
    QCoreApplication::processEvents();
    for (QTreeWidget* list : {Panel().VideoList(), Panel().AudioList()}) {
        SCOPED_TRACE(list->objectName().toStdString());
        QWidget* viewport = list->viewport();
        const QPoint onRow = list->visualItemRect(list->topLevelItem(1)).center();
        const QPoint below(viewport->width() / 2, viewport->height() - 4);
        ASSERT_FALSE(list->itemAt(below));
        for (const QPoint at : {onRow, below}) {
            const int before = opened;
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
            QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
            EXPECT_EQ(opened, before + 1) << at.y();
        }
    }
}

} // namespace
} // namespace run_test
