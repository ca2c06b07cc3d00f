/*
 * Drives CProfileManager with the program's COutputName namer over items that only hold an output
 * path, and checks the names it proposes and stores in per-file and joined modes, for files and
 * DVD folders. The fixture builds the manager once per test. Use then empties it, picks device,
 * format and mode, adds the items and selects the current one. It keeps raw pointers to the
 * manager-owned items so that tests can set and read their paths directly. A last test calls
 * COutputName's static helpers for numbering, dialog start points and extensions without a
 * manager.
 */
#include "conversion/OutputName.h"
#include "profiles/Catalogue.h"
#include "profiles/ProfileManager.h"

#include "support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// An opened input as the namer sees it: an output path.
class CNamedItem final : public IProfileManagerItem {
public:
    // The output path starts empty unless one is given. The job overrides do nothing, and
    // GetSelectedVideoSize reports no size.
    explicit CNamedItem(QString output = {}) : m_outputPath(std::move(output)) {}
    void ClearJobSources() override {}
    void AddJobSource(IProfileManagerItem*) override {}
    void RebuildJob() override {}
    QString GetOutputPath() const override { return m_outputPath; }
    void SetOutputPath(const QString& path) override { m_outputPath = path; }
    bool GetSelectedVideoSize(int&, int&) const override { return false; }

    // Public so that tests can set a joined name and read what the namer stored, without going
    // through the namer.
    QString m_outputPath;
};

// A profile manager with the program's namer and a list of named items.
class OutputNameTest : public testing::Test {
protected:
    // m_root is declared before m_folders, so the temporary directory exists by the time its path
    // is handed to the folders.
    OutputNameTest() : m_folders(m_root.path())
    {
        ProfileManagerSetup setup;
        setup.shippedFolder = m_root.filePath(QStringLiteral("share/"));
        // The manager owns the join item it asks for here; m_join is only a raw pointer to it and
        // is valid only while m_manager lives.
        setup.makeJoinItem = [this](CProfileManager&) {
            auto item = std::make_unique<CNamedItem>();
            m_join = item.get();
            return item;
        };
        m_manager = std::make_unique<CProfileManager>(setup);
        m_manager->SetOutputNaming(&COutputName::Instance());
    }

    // device 1: DVD, VCD, AVI, MPEG; device 5: 3GP, 3GPP, MP4, RM.
    void Use(int formatId, bool joined, const std::vector<const char*>& outputs, int current)
    {
        // Emptying the list also clears the joined output's name, as the second test checks, so
        // each call starts a case afresh.
        m_manager->DeleteMediaItems();
        m_manager->SetDevice(formatId == kFormatMp4 ? 5 : 1);
        m_manager->SelectFormat(formatId);
        // The flag has the opposite sense to the parameter: 0 means one joined output, 1 one
        // output per item.
        m_manager->SetSeparateFiles(joined ? 0 : 1);
        m_items.clear();
        for (const char* output : outputs) {
            auto item = std::make_unique<CNamedItem>(QString::fromUtf8(output));
            m_items.push_back(item.get());
            m_manager->AddItem(std::move(item));
        }
        m_manager->SelectItem(current);
    }

    QTemporaryDir m_root;
    CFakeFolders m_folders;
    CNamedItem* m_join = nullptr;
    std::vector<CNamedItem*> m_items;
    // Declared last, so it is destroyed first, while the temporary directory and fake folders it
    // was set up with still exist.
    std::unique_ptr<CProfileManager> m_manager;
};

// Two outputs carry the AVI extension, one has none and one has another, so the cases see an
// extension replaced and one added; item 1, "clip", is made current by the tests.
const std::vector<const char*> kFourItems = {"/out/first.avi", "/out/clip.avi", "/out/third", "/out/fourth.mpg"};

struct ProposedCase {
    const char* what;
    int formatId;
    bool joined;
    const char* joinedName; // the name the user gave a joined output, or null
    int index;
    const char* expected;
};

// Each case runs with the four items above and item 1 current. Per file, kCurrent takes
// "/out/clip.avi" and gives it MP4's extension: "/out/clip.mp4". Joined, every index but
// kCurrentOwn gives the first item's name, or the user's joined name when one is set.
const ProposedCase kProposedCases[] = {
    {"per file: the current item in the format's extension", kFormatMp4, false, nullptr, COutputName::kCurrent,
     "/out/clip.mp4"},
    {"per file: an item by index, its name without an extension", kFormatMp4, false, nullptr, 2, "/out/third.mp4"},
    {"joined: every index names the first item's output", kFormatMp4, true, nullptr, 3, "/out/first.mp4"},
    {"joined: the current item too", kFormatMp4, true, nullptr, COutputName::kCurrent, "/out/first.mp4"},
    {"joined: the current item's own name on asking for it", kFormatMp4, true, nullptr, COutputName::kCurrentOwn,
     "/out/clip.mp4"},
    {"joined: the user's name for the joined output", kFormatMp4, true, "/mine/both.mp4", 0, "/mine/both.mp4"},
    {"joined: the own name ignores the user's joined name", kFormatMp4, true, "/mine/both.mp4",
     COutputName::kCurrentOwn, "/out/clip.mp4"},
    {"per file: the user's joined name plays no part", kFormatMp4, false, "/mine/both.mp4", COutputName::kCurrent,
     "/out/clip.mp4"},
    {"DVD: a folder ending in a separator", kFormatDvd, false, nullptr, 0, "/out/first/"},
    {"DVD joined: the user's folder", kFormatDvd, true, "/mine/Disc/", 1, "/mine/Disc/"},
};

TEST_F(OutputNameTest, ProposedNamesFollowTheModeAndTheFormat)
{
    // With current -1 the empty list has no current item either.
    Use(kFormatMp4, false, {}, -1);
    EXPECT_TRUE(m_manager->GetOutputFileName(COutputName::kCurrent).isEmpty()) << "an empty list names nothing";
    for (const ProposedCase& c : kProposedCases) {
        SCOPED_TRACE(c.what);
        Use(c.formatId, c.joined, kFourItems, 1);
        // Set after Use, because Use's DeleteMediaItems clears the joined name. A null entry gives
        // an empty QString, meaning no name was chosen.
        m_join->m_outputPath = c.joinedName ? QString::fromUtf8(c.joinedName) : QString();
        EXPECT_EQ(m_manager->GetOutputFileName(c.index), QString::fromUtf8(c.expected));
    }
}

struct StoredCase {
    const char* what;
    int formatId;
    bool joined;
    int index;
    const char* chosen;
    const char* first;  // the first item's output afterwards
    const char* second; // the second's
    const char* joinedName;
};

// Each case starts from "/old/one.avi" and the folder-style "/old/Two/", with item 0 current.
// Joined, the chosen "/joined/both.avi" moves both items into "/joined/", each keeping its base
// name with the format's extension, so "/old/Two/" becomes "/joined/Two.avi". Storing
// "/old/one.avi", the name proposed already, keeps the folder and leaves the joined name empty.
const StoredCase kStoredCases[] = {
    {"per file: the current item takes the user's name", kFormatAvi, false, COutputName::kCurrent, "/new/chosen.avi",
     "/new/chosen.avi", "/old/Two/", ""},
    {"per file: an index outside the list changes nothing", kFormatAvi, false, 7, "/nowhere/x.avi", "/old/one.avi",
     "/old/Two/", ""},
    {"per file DVD: a folder gets its separator", kFormatDvd, false, 1, "/dvd/Movie", "/old/one.avi", "/dvd/Movie/",
     ""},
    {"joined: the items move to the folder and keep their names", kFormatAvi, true, COutputName::kCurrent,
     "/joined/both.avi", "/joined/one.avi", "/joined/Two.avi", "/joined/both.avi"},
    {"joined: storing the name proposed already is no choice", kFormatAvi, true, COutputName::kCurrent,
     "/old/one.avi", "/old/one.avi", "/old/Two.avi", ""},
    {"joined DVD: a folder named by the user", kFormatDvd, true, 0, "/dvd/All", "/dvd/one/", "/dvd/Two/",
     "/dvd/All/"},
};

TEST_F(OutputNameTest, AChosenNameIsStoredForTheItemOrTheJoinedOutput)
{
    for (const StoredCase& c : kStoredCases) {
        SCOPED_TRACE(c.what);
        Use(c.formatId, c.joined, {"/old/one.avi", "/old/Two/"}, 0);
        m_manager->SetOutputPath(c.index, QString::fromUtf8(c.chosen));
        EXPECT_EQ(m_items[0]->m_outputPath, QString::fromUtf8(c.first));
        EXPECT_EQ(m_items[1]->m_outputPath, QString::fromUtf8(c.second));
        // An empty expected joined name means no name was chosen for the joined output.
        EXPECT_EQ(m_join->m_outputPath, QString::fromUtf8(c.joinedName));
    }
    // A new list starts without the name chosen for the old one.
    m_manager->DeleteMediaItems();
    EXPECT_TRUE(m_join->m_outputPath.isEmpty());
}

TEST(OutputNameRules, NumberingDialogStartsAndExtensions)
{
    // Index 0 leaves the name as it is. A higher index goes before the last extension only, so
    // "my.clip" keeps its first dot. For a DVD folder it goes before the trailing separator.
    EXPECT_EQ(COutputName::Numbered(QStringLiteral("/o/movie.avi"), kFormatAvi, 0), QStringLiteral("/o/movie.avi"));
    EXPECT_EQ(COutputName::Numbered(QStringLiteral("/o/my.clip.mp4"), kFormatMp4, 2), QStringLiteral("/o/my.clip_2.mp4"));
    EXPECT_EQ(COutputName::Numbered(QStringLiteral("/o/Movie/"), kFormatDvd, 1), QStringLiteral("/o/Movie_1/"));

    QTemporaryDir dir;
    const QString there = dir.path() + QStringLiteral("/");
    EXPECT_EQ(COutputName::ForDialog(there, kFormatDvd).folder, there) << "an existing folder opens itself";
    // A folder that does not exist yet opens at its parent, given with its trailing separator.
    EXPECT_EQ(COutputName::ForDialog(there + QStringLiteral("New/"), kFormatDvd).folder, there);
    const COutputName::DialogStart file = COutputName::ForDialog(QStringLiteral("/o/clip.mp4"), kFormatAvi);
    // For a file, the folder comes without a trailing separator, and the file name takes the
    // format's extension in place of its own.
    EXPECT_EQ(file.folder, QStringLiteral("/o"));
    EXPECT_EQ(file.file, QStringLiteral("clip.avi"));

    EXPECT_EQ(COutputName::WithExtension(QStringLiteral("/m/song.mp3"), QStringLiteral(".ogg")),
              QStringLiteral("/m/song.ogg"));
    // A name that only starts with a dot has no extension, so the new one is appended rather than
    // replacing anything.
    EXPECT_EQ(COutputName::WithExtension(QStringLiteral("/m/.hidden"), QStringLiteral(".ogg")),
              QStringLiteral("/m/.hidden.ogg"));
    EXPECT_TRUE(COutputName::WithExtension(QString(), QStringLiteral(".ogg")).isEmpty());
}

} // namespace
