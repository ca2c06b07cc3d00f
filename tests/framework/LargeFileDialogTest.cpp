/*
 * Tests CLargeFileDialog through the real Qt file dialog and through the CFakeFileDialog hook.
 * Each real-dialog test calls WhenDialogShows before DoModal. A polling timer then finds the modal
 * QFileDialog, and the action reads its list, types into its name box or presses its buttons, then
 * closes it, so that DoModal returns IDOK or IDCANCEL. The tests check the paths, filter index,
 * default suffix and overwrite option the wrapper reports. They cover upper-case disc and camera
 * names, names the filter hides, extensions added on save, and answers the hook gives without
 * showing a window.
 */
#include "framework/FileFilters.h"
#include "framework/LargeFileDialog.h"
#include "framework/MessageBox.h"
#include "support/FakeFileDialog.h"
#include "support/WaitFor.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Polls every 5 ms because DoModal blocks in its own modal loop, and the timer fires inside that
// loop. Once a visible QFileDialog is the active modal widget, the timer stops and deletes itself,
// so the action runs once. If no such dialog appears, the timer keeps polling. It must be armed
// before DoModal is called.
void WhenDialogShows(std::function<void(QFileDialog*)> action)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    // The timer is its own context object, so the connection goes away with it after deleteLater.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopping before the action runs keeps a tick that arrives while the action processes
        // events from starting the action a second time.
        poll->stop();
        poll->deleteLater();
        action(dialog);
    });
    poll->start();
}

// The names the dialog lists once its folder has been read.
QStringList ListedNames(QFileDialog* dialog, int expected)
{
    // Returns an empty list when the dialog has no child named "listView".
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    if (!view)
        return {};
    QStringList names;
    // All rows are read again on every poll because the folder fills in over time. Rows are
    // counted under the view's root index, the folder shown. WaitFor's result is ignored, so on
    // timeout the names found so far are returned.
    WaitFor([&] {
        names.clear();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            names << view->model()->index(row, 0, root).data().toString();
        return names.size() >= expected;
    });
    // Sorted so callers compare without depending on the model's row order.
    names.sort();
    return names;
}

// Creates the file empty, or empties it. A failed ASSERT here only returns from this helper, and
// the calling test goes on.
void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

// Four of the five files are videos. The listing must show upper-case IFO, MTS and MOD names
// beside party.avi and hide notes.txt, so the test waits for 4 names.
TEST(LargeFileDialog, ListsVideoNamesOfAnyCaseAndReturnsEverySelectedFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"VIDEO_TS.IFO", "CLIP0001.MTS", "MOV001.MOD", "party.avi", "notes.txt"})
        Touch(dir.filePath(QLatin1String(name)));

    CLargeFileDialog dialog(true, QString(), QString(), kOfnOpenFlags, GetVideoFileFilter());
    dialog.SetInitialFolder(dir.path());
    QStringList listed;
    WhenDialogShows([&](QFileDialog* box) {
        listed = ListedNames(box, 4);
        auto* edit = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            ADD_FAILURE() << "no file name box";
            box->reject();
            return;
        }
        // Quoted names separated by spaces select several files in one go. The result is sorted
        // below, so the typed order does not matter here.
        edit->setText(QStringLiteral("\"VIDEO_TS.IFO\" \"party.avi\" \"MOV001.MOD\""));
        static_cast<QDialog*>(box)->accept();
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("CLIP0001.MTS"), QStringLiteral("MOV001.MOD"),
                                   QStringLiteral("VIDEO_TS.IFO"), QStringLiteral("party.avi")}));
    QStringList chosen = dialog.GetPathNames();
    chosen.sort();
    EXPECT_EQ(chosen, (QStringList{dir.filePath(QStringLiteral("MOV001.MOD")), dir.filePath(QStringLiteral("VIDEO_TS.IFO")),
                                   dir.filePath(QStringLiteral("party.avi"))}));
    // No filter was picked, so the first pair of the video filter is reported, as 1.
    EXPECT_EQ(dialog.GetFilterIndex(), 1);
}

TEST(LargeFileDialog, SaveDialogAsksBeforeReplacingAndAddsTheExtension)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The extension "m3u" has no dot, and the initial name "list" lies in the temporary folder.
    // The dialog must open in that folder with "m3u" as Qt's default suffix.
    CLargeFileDialog dialog(false, QStringLiteral("m3u"), dir.filePath(QStringLiteral("list")), kOfnSaveFlags,
                            GetPlaylistFileFilter());
    bool confirms = false;
    QString suffix;
    WhenDialogShows([&](QFileDialog* box) {
        // Overwrite confirmation counts as on when the DontConfirmOverwrite option is off.
        confirms = !box->testOption(QFileDialog::DontConfirmOverwrite);
        suffix = box->defaultSuffix();
        EXPECT_EQ(box->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(box->directory().absolutePath(), QDir(dir.path()).absolutePath());
        // Accepting without typing keeps the name "list", and the default suffix turns it into
        // list.m3u.
        static_cast<QDialog*>(box)->accept();
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(confirms);
    EXPECT_EQ(suffix, QStringLiteral("m3u"));
    EXPECT_EQ(dialog.GetPathName(), dir.filePath(QStringLiteral("list.m3u")));

    // The same object is shown again and cancelled. It must report IDCANCEL and keep none of the
    // paths from the first run.
    WhenDialogShows([](QFileDialog* box) { box->reject(); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(dialog.GetPathNames().isEmpty());
}

// No window appears: the hook answers each DoModal and records what would have been shown.
TEST(LargeFileDialog, HookAnswersWithoutShowing)
{
    CFakeFileDialog fake;
    QStringList many;
    // 5000 names of 49 to 52 characters each, about 250,000 characters in all, must come back
    // whole and in order.
    for (int i = 0; i < 5000; ++i)
        many << QStringLiteral("/media/clips/a rather long file name number %1.avi").arg(i);
    // Only one answer is set, with filter index 3. The second DoModal is therefore cancelled, yet
    // both calls are recorded in m_shown.
    fake.Choose(many, 3);

    CLargeFileDialog dialog(true, QString(), QString(), kOfnOpenFlags, GetVideoFileFilter());
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathNames(), many);
    EXPECT_EQ(dialog.GetFilterIndex(), 3);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(fake.m_shown.size(), 2);
    EXPECT_TRUE(fake.m_shown[0].open);
    EXPECT_EQ(fake.m_shown[0].flags, 0x1A00u);
    // The hook gets the filter already in Qt form, exactly as ToQtNameFilters converts it.
    EXPECT_EQ(fake.m_shown[0].nameFilters, ToQtNameFilters(GetVideoFileFilter()));
    // Desktop dialogs match names with case, so upper-case disc and camera names need their own patterns.
    const QString all = fake.m_shown[0].nameFilters.value(0);
    // A pattern counts only when a space or the closing parenthesis follows it, so it is never
    // matched as the start of a longer pattern.
    for (const char* pattern : {"*.ifo", "*.IFO", "*.mts", "*.MTS", "*.mod", "*.MOD"})
        EXPECT_TRUE(all.contains(QLatin1String(pattern) + QLatin1Char(' ')) || all.contains(QLatin1String(pattern) + QLatin1Char(')')))
            << pattern;
}

// Callers give the extension as "*.mp4"; a name typed without one gets ".mp4"
// in the desktop's dialog and through the hook alike, never "name.*.mp4".
TEST(LargeFileDialog, ANameTypedWithoutExtensionGetsTheDefaultOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // "*.mp4", ".mp4" and "mp4" must all turn the typed "plainname" into plainname.mp4.
    for (const char* given : {"*.mp4", ".mp4", "mp4"}) {
        SCOPED_TRACE(given);
        CLargeFileDialog dialog(false, QLatin1String(given), dir.filePath(QStringLiteral("clip_New.mp4")),
                                kOfnSaveFlags, QStringLiteral("MP4 Video (*.mp4)|*.mp4||"));
        WhenDialogShows([](QFileDialog* box) {
            auto* edit = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!edit) {
                ADD_FAILURE() << "no file name box";
                box->reject();
                return;
            }
            edit->setText(QStringLiteral("plainname"));
            static_cast<QDialog*>(box)->accept();
        });
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.GetPathName(), dir.filePath(QStringLiteral("plainname.mp4")));
    }

    struct HookCase {
        bool open;
        const char* extension;
        const char* chosen;
        const char* expected;
    };
    // Cases through the hook. On save, a name with no extension gets ".wav", even with a space in
    // it, while take.2.mp3 keeps its own extension. "*.*", an empty extension, or an open dialog
    // add nothing.
    const HookCase cases[] = {
        {false, "*.wav", "/music/plainname", "/music/plainname.wav"},
        {false, "*.wav", "/music/joined both", "/music/joined both.wav"},
        {false, "*.wav", "/music/take.2.mp3", "/music/take.2.mp3"},
        {false, "*.*", "/music/plainname", "/music/plainname"},
        {false, "", "/music/plainname", "/music/plainname"},
        {true, "*.wav", "/music/plainname", "/music/plainname"},
    };
    CFakeFileDialog fake;
    for (const HookCase& c : cases) {
        SCOPED_TRACE(c.chosen);
        fake.Choose({QLatin1String(c.chosen)});
        // No filter is passed, so the constructor's default filter argument is used.
        CLargeFileDialog dialog(c.open, QLatin1String(c.extension), QString(), c.open ? kOfnOpenFlags : kOfnSaveFlags);
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.GetPathName(), QLatin1String(c.expected));
        // Whatever form the extension was given in, the default extension handed to the hook holds
        // no '*'.
        EXPECT_FALSE(fake.m_shown.last().defaultExtension.contains(QLatin1Char('*')));
    }
}

// Names typed into the open dialog are the files chosen, also those its
// filter does not list: "All Video Files" holds no *.vob, and a VOB typed
// beside an AVI is opened with it, not left out without a word.
TEST(LargeFileDialog, NamesTypedBesideListedOnesAreKeptWhenTheFilterHidesThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"party.avi", "VTS_01_1.VOB", "notes.txt"})
        Touch(dir.filePath(QLatin1String(name)));

    CLargeFileDialog dialog(true, QString(), QString(), kOfnOpenFlags, GetVideoFileFilter());
    dialog.SetInitialFolder(dir.path());
    WhenDialogShows([&](QFileDialog* box) {
        // Waits for at least one listed name, so the folder has been read before typing.
        ListedNames(box, 1);
        auto* edit = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            ADD_FAILURE() << "no file name box";
            box->reject();
            return;
        }
        // Typed as a user types, into the box that has the focus: the dialog
        // rewrites a box without it to the names it selected in its list.
        box->activateWindow();
        edit->setFocus();
        // A window that was just activated can take focus late. WaitFor gives up after 5000 and
        // returns false, and the test then fails instead of typing into an unfocused box.
        if (!WaitFor([&] { return edit->hasFocus(); }, 5000)) {
            ADD_FAILURE() << "the file name box takes no focus";
            box->reject();
            return;
        }
        // VTS_01_1.VOB matches none of the "All Video Files" patterns. It must still come back, in
        // the typed order, since the result below is not sorted.
        edit->setText(QStringLiteral("\"VTS_01_1.VOB\" \"party.avi\""));
        static_cast<QDialog*>(box)->accept();
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathNames(),
              (QStringList{dir.filePath(QStringLiteral("VTS_01_1.VOB")), dir.filePath(QStringLiteral("party.avi"))}));
}

// A name typed into the box whose file the filter does not list (a song in
// a list of videos) is opened by the Open button, as by Enter.
TEST(LargeFileDialog, TheOpenButtonTakesATypedFileTheFilterHides)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"party.avi", "song.mp3"})
        Touch(dir.filePath(QLatin1String(name)));

    CLargeFileDialog dialog(true, QString(), QString(), kOfnOpenFlags, GetVideoFileFilter());
    dialog.SetInitialFolder(dir.path());
    WhenDialogShows([&](QFileDialog* box) {
        // Waits until party.avi is listed, so the folder has been read.
        ListedNames(box, 1);
        auto* edit = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = box->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (!edit || !open) {
            ADD_FAILURE() << "no file name box or Open button";
            box->reject();
            return;
        }
        box->activateWindow();
        edit->setFocus();
        // Sent as key events, as a user types. Open must then be enabled for a name the list does
        // not show.
        QTest::keyClicks(edit, QStringLiteral("song.mp3"));
        if (!open->isEnabled()) {
            ADD_FAILURE() << "Open is greyed for a typed file";
            box->reject();
            return;
        }
        // The click is handled before mouseClick returns. If the dialog took the name, it is
        // hidden by the time the check below runs.
        QTest::mouseClick(open, Qt::LeftButton);
        // Not taken: the test must not hang on the dialog.
        if (box->isVisible()) {
            ADD_FAILURE() << "Open did not take the typed file";
            box->reject();
        }
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathNames(), QStringList{dir.filePath(QStringLiteral("song.mp3"))});
}
