/*
 * Tests moving file lists by drag and drop: a packed file-drop block built and read back, and a
 * drag source that offers data only after SetFileData. It also checks parsing of dropped uri lists
 * into local paths, and a drop target that forwards enter, over, leave and drop to an
 * IFileDropHandler. A recording handler stores each call and overwrites the effect with a chosen
 * answer. Small helpers build desktop-style mime data and send enter then drop synchronously
 * through QCoreApplication::sendEvent.
 */
#include "controls/FileDragSource.h"
#include "controls/FileDropBlock.h"
#include "controls/FileDropTarget.h"

#include "ControlTestSupport.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>
#include <vector>

TEST(FileDropBlock, HoldsTheHeaderThePathsAndTheEndingNul)
{
    // Even with no paths the block has a header and an ending terminator, so its exact size is
    // pinned.
    const QByteArray empty = BuildFileDropBlock({});
    EXPECT_EQ(empty.size(), 22);
    QStringList found;
    EXPECT_TRUE(ReadFileDropBlock(empty, &found));
    EXPECT_TRUE(found.isEmpty());

    const QByteArray two = BuildFileDropBlock({QStringLiteral("a"), QStringLiteral("bc")});
    // Compared byte for byte with its embedded NULs, which is why the expected QByteArray is built
    // with an explicit length of 32.
    const char expected[] = "\x14\0\0\0" "\0\0\0\0" "\0\0\0\0" "\0\0\0\0" "\x01\0\0\0"
                            "a\0\0\0" "b\0c\0\0\0" "\0\0";
    EXPECT_EQ(two, QByteArray(expected, 32));

    // Blanks, Cyrillic letters and a character outside the Basic Multilingual Plane must survive
    // the round trip unchanged.
    const QStringList names = {QStringLiteral("/home/ann/My Videos/clip one.avi"),
                               QStringLiteral("/tmp/фильм-😀.mp4")};
    EXPECT_TRUE(ReadFileDropBlock(BuildFileDropBlock(names), &found));
    EXPECT_EQ(found, names);
}

TEST(FileDropBlock, RefusesBlocksThatPointOutsideThemselves)
{
    QByteArray badOffset = BuildFileDropBlock({QStringLiteral("x")});
    // The changed first byte, the cut-off ending and a five-byte block must each be refused, with
    // found left empty rather than holding a partial list.
    badOffset[0] = 'z';
    QByteArray cut = BuildFileDropBlock({QStringLiteral("abc")});
    cut.chop(4); // the last name loses its NUL
    for (const QByteArray& block : {QByteArray("short"), badOffset, cut}) {
        QStringList found;
        EXPECT_FALSE(ReadFileDropBlock(block, &found));
        EXPECT_TRUE(found.isEmpty());
    }
}

TEST(FileDragSource, OffersFilesOnlyAfterSetFileData)
{
    CFileDragSource source;
    source.m_files = {QStringLiteral("/clips/a b.avi"), QStringLiteral("/clips/c.mp4")};
    QWidget window;
    Qt::DropAction effect = Qt::CopyAction;
    // Without SetFileData the drag fails with E_FAIL and the effect is reset to IgnoreAction.
    EXPECT_EQ(source.DoDragDrop(&window, Qt::CopyAction, &effect), E_FAIL) << "no drag without file data";
    EXPECT_EQ(effect, Qt::IgnoreAction);
    EXPECT_EQ(source.CreateMimeData(), nullptr);

    ASSERT_TRUE(source.SetFileData());
    // Each receiver gets its own copy of the same data.
    for (int i = 0; i < 2; ++i) {
        // CreateMimeData returns a new object on each call, owned by the caller, so each is held
        // in a unique_ptr.
        std::unique_ptr<QMimeData> data(source.CreateMimeData());
        ASSERT_TRUE(data);
        EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/clips/a b.avi")),
                                             QUrl::fromLocalFile(QStringLiteral("/clips/c.mp4"))}));
        CDropInfo info;
        // ReadFiles returns the count and fills m_paths in the drag's order.
        EXPECT_EQ(info.ReadFiles(data.get()), 2);
        EXPECT_EQ(info.m_paths, source.m_files);
    }

    CFileDragSource rows;
    rows.SetFileData();
    std::unique_ptr<QMimeData> empty(rows.CreateMimeData());
    EXPECT_TRUE(CDropInfo::HasFiles(empty.get())) << "a drag of rows still carries a file list";
    EXPECT_FALSE(empty->hasUrls());
}

// File managers name the machine in their addresses now and then:
// file://localhost/... and file://<this host>/... are files here, encoded
// blanks and letters beyond ASCII included; another machine's are not.
TEST(FileDropInfo, AddressesNamingThisMachineAreLocalFiles)
{
    char host[256] = {};
    // The buffer is zeroed and the call given one byte less, so the name stays NUL-terminated even
    // if cut off.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    QMimeData data;
    // Six CRLF-separated entries. localhost in either case and this machine's name drop the host,
    // and percent-encoded UTF-8 is decoded. Another host is kept as a //host path, and the https
    // entry is skipped, leaving 5.
    data.setData(QStringLiteral("text/uri-list"),
                 QByteArray("file:///clips/a%20b.avi\r\n"
                            "file://localhost/clips/my%20film%20%C3%A9.mp4\r\n"
                            "file://LOCALHOST/clips/c.mp4\r\n"
                            "file://") + host + "/clips/d%20%C3%BC.mkv\r\n"
                            "file://elsewhere.example/clips/e.avi\r\n"
                            "https://example.com/f.avi\r\n");
    ASSERT_TRUE(CDropInfo::HasFiles(&data));
    CDropInfo info;
    EXPECT_EQ(info.ReadFiles(&data), 5);
    EXPECT_EQ(info.m_paths, (QStringList{QStringLiteral("/clips/a b.avi"), QStringLiteral("/clips/my film \u00e9.mp4"),
                                         QStringLiteral("/clips/c.mp4"), QStringLiteral("/clips/d \u00fc.mkv"),
                                         QStringLiteral("//elsewhere.example/clips/e.avi")}));
}

namespace {

struct HandlerCall {
    const char* what;
    QWidget* window;
    QPoint point;
    QStringList paths;
    unsigned keys;
};

class CRecordingHandler : public IFileDropHandler {
public:
    void OnDragEnter(CDropInfo* info, unsigned keys, Qt::DropAction* effect) override
    {
        Record("enter", info, keys, effect);
    }
    void OnDragOver(CDropInfo* info, unsigned keys, Qt::DropAction* effect) override
    {
        Record("over", info, keys, effect);
    }
    // A leave has no keys or effect, so only the window and point are kept.
    void OnDragLeave(CDropInfo* info) override { m_calls.push_back({"leave", info->m_window, info->m_point, {}, 0}); }
    void OnDrop(CDropInfo* info, unsigned keys, Qt::DropAction* effect) override { Record("drop", info, keys, effect); }

    std::vector<HandlerCall> m_calls;
    // The effect the target preset before each call, in order.
    std::vector<Qt::DropAction> m_presets;
    // The effect written back at each call; tests switch it to IgnoreAction to refuse.
    Qt::DropAction m_answer = Qt::CopyAction;

private:
    // Keeps the preset effect, then answers with m_answer the way a real handler sets the effect.
    void Record(const char* what, CDropInfo* info, unsigned keys, Qt::DropAction* effect)
    {
        m_presets.push_back(*effect);
        *effect = m_answer;
        m_calls.push_back({what, info->m_window, info->m_point, info->m_paths, keys});
    }
};

// One file URL per path, as a file manager's drag carries them; the caller owns the returned
// object.
QMimeData* FilesFromTheDesktop(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// A drag comes in and is dropped at the point; Qt routes the drop to the window that took the enter.
bool DropOn(QWidget* window, const QMimeData* data, QPoint point, Qt::DropActions actions = Qt::CopyAction)
{
    QDragEnterEvent enter(point, actions, data, Qt::LeftButton, Qt::NoModifier);
    // Both events go straight to the given window; the result is whether the drop was accepted.
    QCoreApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(point), actions, data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

} // namespace

TEST(FileDropTarget, HandsEveryDragEventAndTheDroppedPathsToItsHandler)
{
    QWidget window;
    window.resize(200, 100);
    CRecordingHandler handler;
    CFileDropTarget target;
    // Registering turns acceptDrops on for the window.
    ASSERT_TRUE(target.Register(&window, &handler));
    EXPECT_TRUE(window.acceptDrops());

    const QStringList three = {QStringLiteral("/v/one.avi"), QStringLiteral("/v/two.mkv"), QStringLiteral("/v/3 three.mp4")};
    std::unique_ptr<QMimeData> data(FilesFromTheDesktop(three));
    // Copy and move are offered with shift held, to check how modifiers reach the handler.
    QDragEnterEvent enter(QPoint(5, 6), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(QPoint(40, 30), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
    QDropEvent drop(QPointF(41, 31), Qt::CopyAction, data.get(), Qt::NoButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(&window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);

    ASSERT_EQ(handler.m_calls.size(), 3u);
    EXPECT_STREQ(handler.m_calls[0].what, "enter");
    EXPECT_EQ(handler.m_calls[0].point, QPoint(5, 6));
    // The held button and modifier arrive as MK_ flags. Paths are not read at enter, so they are
    // empty here.
    EXPECT_EQ(handler.m_calls[0].keys, MK_LBUTTON | MK_SHIFT);
    EXPECT_TRUE(handler.m_calls[0].paths.isEmpty());
    EXPECT_STREQ(handler.m_calls[1].what, "over");
    EXPECT_STREQ(handler.m_calls[2].what, "drop");
    EXPECT_EQ(handler.m_calls[2].window, &window);
    EXPECT_EQ(handler.m_calls[2].point, QPoint(41, 31));
    EXPECT_EQ(handler.m_calls[2].paths, three) << "in the order of the drag";
    // The drop carries no buttons, so only the control flag is set.
    EXPECT_EQ(handler.m_calls[2].keys, MK_CONTROL);
    // The target presets CopyAction before every handler call.
    for (Qt::DropAction preset : handler.m_presets)
        EXPECT_EQ(preset, Qt::CopyAction);

    // The handler refuses: the move is not taken.
    handler.m_answer = Qt::IgnoreAction;
    QCoreApplication::sendEvent(&window, &enter);
    QDragMoveEvent refused(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &refused);
    // The handler's IgnoreAction answer makes the target reject the move.
    EXPECT_FALSE(refused.isAccepted());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&window, &leave);
    EXPECT_STREQ(handler.m_calls.back().what, "leave");
}

TEST(FileDropTarget, DropsWithoutFilesReachNoHandler)
{
    QWidget window;
    CRecordingHandler handler;
    CFileDropTarget target;
    ASSERT_TRUE(target.Register(&window, &handler));

    QMimeData text;
    // Plain text that looks like a path, and a web URL, are not files.
    text.setText(QStringLiteral("/etc/passwd"));
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://video.example/watch?v=1"))});
    // Each enter reaches the handler, but a drop without files is refused before it, so the
    // handler holds just the two enters.
    for (QMimeData* data : {&text, &web})
        EXPECT_FALSE(DropOn(&window, data, {1, 1}));
    ASSERT_EQ(handler.m_calls.size(), 2u);
    EXPECT_STREQ(handler.m_calls[1].what, "enter") << "only the enters";

    // A drag of rows carries an empty file list and does reach the handler.
    CFileDragSource rows;
    rows.SetFileData();
    std::unique_ptr<QMimeData> data(rows.CreateMimeData());
    handler.m_calls.clear();
    // Rows carry an empty file list, so enter and drop both reach the handler, with no paths, and
    // the move is taken.
    EXPECT_TRUE(DropOn(&window, data.get(), {3, 4}, Qt::MoveAction));
    ASSERT_EQ(handler.m_calls.size(), 2u);
    EXPECT_STREQ(handler.m_calls[1].what, "drop");
    EXPECT_TRUE(handler.m_calls[1].paths.isEmpty());
}

TEST(FileDropTarget, RegisteringAgainMovesToTheNewWindow)
{
    QWidget first, second;
    CRecordingHandler handler;
    auto target = std::make_unique<CFileDropTarget>();
    ASSERT_TRUE(target->Register(&first, &handler));
    ASSERT_TRUE(target->Register(&second, &handler));
    // Registering on a second window takes drops away from the first.
    EXPECT_FALSE(first.acceptDrops());
    std::unique_ptr<QMimeData> data(FilesFromTheDesktop({QStringLiteral("/a.avi")}));
    // The first window now ignores the drag, and the handler hears nothing of it.
    EXPECT_FALSE(DropOn(&first, data.get(), {1, 1}));
    EXPECT_TRUE(handler.m_calls.empty());
    EXPECT_TRUE(DropOn(&second, data.get(), {1, 1}));
    ASSERT_EQ(handler.m_calls.size(), 2u);
    EXPECT_EQ(handler.m_calls[1].window, &second);

    // Registering with no window fails and also unregisters the second window.
    EXPECT_FALSE(target->Register(nullptr, &handler));
    EXPECT_EQ(target->Window(), nullptr);
    EXPECT_FALSE(second.acceptDrops()) << "the failed registration gave up the earlier one";
    // The target is destroyed while both windows are still alive.
    target.reset();
}
