/*
 * Tests how optical drives are labelled, watched and offered in the menu. DescribeDrive turns a
 * drive name and its volume into a label, a DVD flag and a root. CDrivePoller scans the drives
 * that CFakeDrives presents, then polls them either through PollOnce or on its own thread between
 * Start and Stop. It posts WM_MAIN_DRIVES_CHANGED to its receiver when a label or DVD state
 * changes. Posted events reach CDrivesReceiver only through QCoreApplication::sendPostedEvents, so
 * the tests count them after that call. InsertDriveItems and IsDriveCommandEnabled then build the
 * menu entries from the drive list and decide which of them can be used.
 */
#include "framework/DriveMenu.h"
#include "framework/DrivePoller.h"
#include "platform/Drives.h"
#include "support/FakeDrives.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMenu>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The main window's side of WM_MAIN_DRIVES_CHANGED.
class CDrivesReceiver final : public QObject {
public:
    // Counts only the drive-change event and keeps its WParam; every other event goes to QObject.
    bool event(QEvent* e) override
    {
        if (e->type() != WM_MAIN_DRIVES_CHANGED)
            return QObject::event(e);
        ++m_received;
        m_lastWParam = static_cast<CDrivesChangedEvent*>(e)->WParam();
        return true;
    }
    int m_received = 0;
    int m_lastWParam = 0;
};

// The bracketed state texts that DescribeDrive puts after the drive name.
const DriveStateTexts kTexts{"[No disc]", "[DVD hasn't name]", "[Disc is not DVD]"};

} // namespace

struct DriveLabelCase {
    const char* what;
    DriveVolume volume;
    const char* label;
    bool holdsDvd;
    const char* root;
};

TEST(DriveLabel, ShowsTheDiscState)
{
    // The cases show the rules. The label is the drive name, three spaces and a bracketed state. A
    // DVD name is trimmed, with its first letter upper-case and the rest lower ("MY_MOVIE" becomes
    // "My_movie"), and an all-blank name counts as a DVD without a name. The root is the volume's
    // mount path when one is given, otherwise the drive name, and empty with no disc.
    const DriveLabelCase cases[] = {
        {"no disc", DriveVolume{}, "/dev/sr0   [No disc]", false, ""},
        {"named DVD", DvdVolume("MY_MOVIE", "/media/MY_MOVIE/"), "/dev/sr0   [My_movie]", true, "/media/MY_MOVIE/"},
        {"blanks and a lower-case start", DvdVolume(" holiday 2010 "), "/dev/sr0   [Holiday 2010]", true, "/dev/sr0"},
        {"DVD without a name", DvdVolume("   "), "/dev/sr0   [DVD hasn't name]", true, "/dev/sr0"},
        {"audio CD", DataVolume(""), "/dev/sr0   [Disc is not DVD]", false, "/dev/sr0"},
        {"data disc", DataVolume("BACKUP"), "/dev/sr0   [Disc is not DVD]", false, "/dev/sr0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DriveState state = DescribeDrive("/dev/sr0", c.volume, kTexts);
        EXPECT_EQ(state.label, c.label);
        EXPECT_EQ(state.holdsDvd, c.holdsDvd);
        EXPECT_EQ(state.root, c.root);
    }
}

// The loaded texts must match kTexts, on which the label cases rely.
TEST(DriveLabel, StateTextsComeFromTheStringTable)
{
    const DriveStateTexts texts = LoadDriveStateTexts();
    EXPECT_EQ(texts.noDisc, "[No disc]");
    EXPECT_EQ(texts.dvdNoName, "[DVD hasn't name]");
    EXPECT_EQ(texts.notDvd, "[Disc is not DVD]");
}

TEST(DriveList, RefusesIndexesOutsideTheList)
{
    CDriveList list;
    auto drive = std::make_unique<CDriveInfo>();
    drive->name = "/dev/sr0";
    ASSERT_EQ(list.Append(std::move(drive)), S_OK);
    EXPECT_EQ(list.Append(nullptr), E_POINTER);
    CDriveInfo* found = nullptr;
    EXPECT_EQ(list.GetAt(0, found), S_OK);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "/dev/sr0");
    // found still points at drive 0 when the first out-of-range index is tried, so the null check
    // shows that GetAt clears it on failure.
    for (int index : {-1, 1, 26}) {
        EXPECT_EQ(list.GetAt(index, found), E_INVALIDARG);
        EXPECT_EQ(found, nullptr);
    }
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(DrivePoller, ScansAtMostTheDrivesTheMenusCanShow)
{
    QStringList many;
    // 30 drives, more than the menus can list.
    for (int i = 0; i < 30; ++i)
        many << QStringLiteral("/dev/sr%1").arg(i);
    CFakeDrives drives(many);
    CDrivePoller poller;
    poller.ScanDrives();
    EXPECT_EQ(poller.GetCount(), kMaxOpticalDrives);
    EXPECT_EQ(poller.Snapshot().front().label, QString()) << "labels stay empty until the first poll";
}

TEST(DrivePoller, PostsOnlyWhenALabelOrDvdStateChanged)
{
    CFakeDrives drives({"/dev/sr0", "/dev/sr1"});
    drives.SetVolume("/dev/sr1", DvdVolume("MOVIE"));
    CDrivePoller poller;
    poller.ScanDrives();
    CDrivesReceiver receiver;
    // The receiver is set after the scan; PollOnce posts to it.
    poller.SetReceiver(&receiver);

    // true means a label or DVD state changed and one event was posted.
    EXPECT_TRUE(poller.PollOnce()) << "the first pass fills the empty labels";
    // Posted events stay queued until delivered here, on this thread.
    QCoreApplication::sendPostedEvents(&receiver);
    EXPECT_EQ(receiver.m_received, 1);
    EXPECT_EQ(receiver.m_lastWParam, 1);

    // A DVD that stays in its drive is no change.
    EXPECT_FALSE(poller.PollOnce());
    EXPECT_FALSE(poller.PollOnce());
    QCoreApplication::sendPostedEvents(&receiver);
    EXPECT_EQ(receiver.m_received, 1);

    // A DVD with a mount path: the first poll reports it, and a second poll over the same disc
    // does not.
    drives.SetVolume("/dev/sr0", DvdVolume("HOLIDAY", "/media/HOLIDAY/"));
    EXPECT_TRUE(poller.PollOnce());
    EXPECT_FALSE(poller.PollOnce());
    EXPECT_TRUE(poller.HoldsDvd(0));
    EXPECT_EQ(poller.Root(0), "/media/HOLIDAY/");

    drives.SetVolume("/dev/sr0", DriveVolume{});
    EXPECT_TRUE(poller.PollOnce());
    EXPECT_FALSE(poller.HoldsDvd(0));
    EXPECT_EQ(poller.Root(0), QString());
    QCoreApplication::sendPostedEvents(&receiver);
    // Exactly three events: the first fill, the DVD going in and the disc coming out.
    EXPECT_EQ(receiver.m_received, 3);

    const auto list = poller.Snapshot();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].label, "/dev/sr0   [No disc]");
    EXPECT_EQ(list[1].label, "/dev/sr1   [Movie]");
    // Indexes outside the two drives give no DVD and an empty root.
    EXPECT_FALSE(poller.HoldsDvd(2));
    EXPECT_EQ(poller.Root(-1), QString());
}

TEST(DrivePoller, WithoutDrivesRunsEmptyPasses)
{
    CFakeDrives drives;
    CDrivePoller poller;
    poller.ScanDrives();
    CDrivesReceiver receiver;
    // With no drives, the thread's passes query nothing and post nothing.
    ASSERT_TRUE(poller.Start(&receiver, 5));
    poller.Wake();
    EXPECT_TRUE(poller.Stop());
    QCoreApplication::sendPostedEvents(&receiver);
    EXPECT_EQ(receiver.m_received, 0);
    EXPECT_EQ(drives.QueryCount(), 0);
}

TEST(DrivePoller, ThreadReportsADiscInsertedWhileItRuns)
{
    CFakeDrives drives({"/dev/sr0"});
    CDrivePoller poller;
    poller.ScanDrives();
    CDrivesReceiver receiver;
    ASSERT_TRUE(poller.Start(&receiver));
    // The thread's first pass fills the empty label and posts on its own.
    ASSERT_TRUE(WaitFor([&] { return receiver.m_received == 1; }));

    drives.SetVolume("/dev/sr0", DvdVolume("MOVIE"));
    poller.Wake();
    ASSERT_TRUE(WaitFor([&] { return receiver.m_received == 2; }));
    EXPECT_TRUE(poller.HoldsDvd(0));

    // Several more passes over the same disc post nothing.
    const int seen = drives.QueryCount();
    poller.Wake();
    ASSERT_TRUE(WaitFor([&] { return drives.QueryCount() >= seen + 2; }));
    EXPECT_TRUE(poller.Stop());
    EXPECT_FALSE(poller.IsRunning());
    QCoreApplication::sendPostedEvents(&receiver);
    EXPECT_EQ(receiver.m_received, 2);
}

TEST(DrivePoller, ASlowDriveNeitherHoldsTheListNorTheClose)
{
    CFakeDrives drives({"/dev/sr0"});
    CDrivePoller poller;
    poller.ScanDrives();
    CDrivesReceiver receiver;
    // Block makes the fake's drive query wait until Unblock, and IsWaiting turns true once the
    // poller is inside that query.
    drives.Block();
    ASSERT_TRUE(poller.Start(&receiver, 1));
    ASSERT_TRUE(WaitFor([&] { return drives.IsWaiting(); }));

    // The window still reads the list while the drive spins up.
    EXPECT_EQ(poller.Snapshot().size(), 1u);
    EXPECT_FALSE(poller.HoldsDvd(0));

    // Stop must return within 2000 ms even with the query still blocked.
    QDeadlineTimer closing(2000);
    // Stop(50) gives up after its wait and reports false while the thread is still inside the
    // query.
    EXPECT_FALSE(poller.Stop(50)) << "the drive is still spinning";
    EXPECT_FALSE(closing.hasExpired());

    // The drive answers after the window has let the poller go: nothing reaches the window.
    drives.SetVolume("/dev/sr0", DvdVolume("MOVIE"));
    drives.Unblock();
    // Once unblocked, the thread ends without posting, even though the volume has changed to a
    // DVD.
    ASSERT_TRUE(WaitFor([&] { return !poller.IsRunning(); }));
    QCoreApplication::sendPostedEvents(&receiver);
    EXPECT_EQ(receiver.m_received, 0);
}

TEST(DriveMenu, NoDrivesKeepsDrivesNotFound)
{
    QMenu menu;
    QAction* notFound = menu.addAction("Drives not found");
    notFound->setEnabled(false);
    menu.addSeparator();
    menu.addAction("From HDD drive...");
    // With no drives nothing is inserted, and the disabled "Drives not found" entry stays first.
    EXPECT_TRUE(InsertDriveItems(menu, notFound, {}).empty());
    EXPECT_EQ(menu.actions().first(), notFound);
    EXPECT_EQ(menu.actions().size(), 3);
}

TEST(DriveMenu, ListsEveryDriveBeforeTheSeparator)
{
    QMenu menu;
    QAction* notFound = menu.addAction("Drives not found");
    QAction* separator = menu.addSeparator();
    QAction* fromDisk = menu.addAction("From HDD drive...");
    std::vector<CDriveInfo> drives(2);
    drives[0].label = "/dev/sr0   [Disc is not DVD]";
    drives[1].label = "/dev/sr1   [Movie]";
    drives[1].holdsDvd = true;

    // The drive entries take the place of "Drives not found", which leaves the menu; they come in
    // list order before the separator.
    const auto items = InsertDriveItems(menu, notFound, drives);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(menu.actions(), (QList<QAction*>{items[0], items[1], separator, fromDisk}));
    EXPECT_EQ(items[0]->text(), drives[0].label);
    // Entries get consecutive ids by list index, and only a drive holding a DVD is enabled.
    EXPECT_EQ(items[0]->data().toInt(), 32940);
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_EQ(items[1]->data().toInt(), 32941);
    EXPECT_TRUE(items[1]->isEnabled());
}

TEST(DriveMenu, UpdateRule)
{
    std::vector<CDriveInfo> drives(2);
    drives[1].holdsDvd = true;
    struct Case {
        int id;
        bool idle;
        bool enabled;
    };
    // Adding from disk needs only an idle state; a drive entry needs an idle state and a DVD in
    // that drive. Not idle, every case is disabled.
    const Case cases[] = {
        {kIdAddDvdFromDisk, true, true}, {kIdAddDvdFromDisk, false, false}, {32940, true, false},
        {32941, true, true},             {32941, false, false},             {32942, true, true},
        {kIdLastDrive, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(IsDriveCommandEnabled(c.id, c.idle, drives), c.enabled);
    }
}
