#include "conversion/OutputName.h"
#include "conversion/RunController.h"
#include "framework/MessageBox.h"
#include "profiles/Catalogue.h"
#include "profiles/ProfileManager.h"

#include "support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// An opened input as the namer sees it: an output path and folder.
class CNamedItem final : public IProfileManagerItem {
public:
    explicit CNamedItem(QString output = {}) : m_outputPath(std::move(output)) {}
    void ClearJobSources() override {}
    void AddJobSource(IProfileManagerItem*) override {}
    void RebuildJob() override {}
    QString GetOutputPath() const override { return m_outputPath; }
    void SetOutputPath(const QString& path) override { m_outputPath = path; }
    void SetOutputFolder(const QString& folder) override { m_outputFolder = folder; }
    bool GetSelectedVideoSize(int&, int&) const override { return false; }

    QString m_outputPath;
    QString m_outputFolder;
};

// A profile manager with the program's namer and a list of named items.
class OutputNameTest : public testing::Test {
protected:
    OutputNameTest() : m_folders(m_root.path())
    {
        ProfileManagerSetup setup;
        setup.shippedFolder = m_root.filePath(QStringLiteral("share/"));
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
        m_manager->DeleteMediaItems();
        m_manager->SetDevice(formatId == kFormatMp4 ? 5 : 1);
        m_manager->SelectFormat(formatId);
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
    std::unique_ptr<CProfileManager> m_manager;
};

const std::vector<const char*> kFourItems = {"/out/first.avi", "/out/clip.avi", "/out/third", "/out/fourth.mpg"};

struct ProposedCase {
    const char* what;
    int formatId;
    bool joined;
    const char* joinedName; // the name the user gave a joined output, or null
    int index;
    const char* expected;
};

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
    Use(kFormatMp4, false, {}, -1);
    EXPECT_TRUE(m_manager->GetOutputFileName(COutputName::kCurrent).isEmpty()) << "an empty list names nothing";
    for (const ProposedCase& c : kProposedCases) {
        SCOPED_TRACE(c.what);
        Use(c.formatId, c.joined, kFourItems, 1);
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
    const char* folder; // the first item's output folder afterwards
    const char* joinedName;
};

const StoredCase kStoredCases[] = {
    {"per file: the current item takes the user's name", kFormatAvi, false, COutputName::kCurrent, "/new/chosen.avi",
     "/new/chosen.avi", "/old/Two/", "/new/", ""},
    {"per file: an index outside the list changes nothing", kFormatAvi, false, 7, "/nowhere/x.avi", "/old/one.avi",
     "/old/Two/", "", ""},
    {"per file DVD: a folder gets its separator", kFormatDvd, false, 1, "/dvd/Movie", "/old/one.avi", "/dvd/Movie/",
     "", ""},
    {"joined: the items move to the folder and keep their names", kFormatAvi, true, COutputName::kCurrent,
     "/joined/both.avi", "/joined/one.avi", "/joined/Two.avi", "/joined/", "/joined/both.avi"},
    {"joined: storing the name proposed already is no choice", kFormatAvi, true, COutputName::kCurrent,
     "/old/one.avi", "/old/one.avi", "/old/Two.avi", "/old/", ""},
    {"joined DVD: a folder named by the user", kFormatDvd, true, 0, "/dvd/All", "/dvd/one/", "/dvd/Two/", "/dvd/",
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
        EXPECT_EQ(m_items[0]->m_outputFolder, QString::fromUtf8(c.folder));
        EXPECT_EQ(m_join->m_outputPath, QString::fromUtf8(c.joinedName));
    }
    // A new list starts without the name chosen for the old one.
    m_manager->DeleteMediaItems();
    EXPECT_TRUE(m_join->m_outputPath.isEmpty());
}

TEST(OutputNameRules, NumberingDialogStartsAndExtensions)
{
    EXPECT_EQ(COutputName::Numbered(QStringLiteral("/o/movie.avi"), kFormatAvi, 0), QStringLiteral("/o/movie.avi"));
    EXPECT_EQ(COutputName::Numbered(QStringLiteral("/o/my.clip.mp4"), kFormatMp4, 2), QStringLiteral("/o/my.clip_2.mp4"));
    EXPECT_EQ(COutputName::Numbered(QStringLiteral("/o/Movie/"), kFormatDvd, 1), QStringLiteral("/o/Movie_1/"));

    QTemporaryDir dir;
    const QString there = dir.path() + QStringLiteral("/");
    EXPECT_EQ(COutputName::ForDialog(there, kFormatDvd).folder, there) << "an existing folder opens itself";
    EXPECT_EQ(COutputName::ForDialog(there + QStringLiteral("New/"), kFormatDvd).folder, there);
    const COutputName::DialogStart file = COutputName::ForDialog(QStringLiteral("/o/clip.mp4"), kFormatAvi);
    EXPECT_EQ(file.folder, QStringLiteral("/o"));
    EXPECT_EQ(file.file, QStringLiteral("clip.avi"));

    EXPECT_EQ(COutputName::WithExtension(QStringLiteral("/m/song.mp3"), QStringLiteral(".ogg")),
              QStringLiteral("/m/song.ogg"));
    EXPECT_EQ(COutputName::WithExtension(QStringLiteral("/m/.hidden"), QStringLiteral(".ogg")),
              QStringLiteral("/m/.hidden.ogg"));
    EXPECT_TRUE(COutputName::WithExtension(QString(), QStringLiteral(".ogg")).isEmpty());
}

// ---- the names of a run, through the run's controller ----

// A run's window that answers from a script and records what it was shown.
class CScriptedRunView final : public IRunView {
public:
    int RunMessage(int textId, int, unsigned) override
    {
        m_events << QStringLiteral("box %1").arg(textId);
        return m_answers.isEmpty() ? IDOK : m_answers.takeFirst();
    }
    void PumpRunMessages() override {}
    int CurrentOutputIndex() override { return m_index; }
    int OutputFormat() override { return m_format; }
    QString OutputBase(int index) override { return m_bases.value(index); }
    bool IsRunSource(const QString& path) override { return path == m_source; }
    QString AskForName(int, bool& accepted) override
    {
        m_events << QStringLiteral("dialog");
        const QString chosen = m_chosen.isEmpty() ? QString() : m_chosen.takeFirst();
        accepted = !chosen.isEmpty();
        return chosen;
    }
    void SetOutputPath(int index, const QString& path) override
    {
        m_events << QStringLiteral("store %1 %2").arg(index).arg(path);
    }
    void ShowOutputName(const QString& path) override { m_shown = path; }
    bool IsSplitting() override { return m_splitting; }
    void ShowRunProgress(double, double, double, double, std::int64_t) override {}

    int m_index = 0;
    int m_format = kFormatAvi;
    QStringList m_bases;
    QString m_source;
    bool m_splitting = false;
    QList<int> m_answers;
    QStringList m_chosen;
    QStringList m_events;
    QString m_shown;
};

struct RunNameCase {
    const char* what;
    bool splitting;
    int formatId;
    std::vector<const char*> existing; // files (or DVD folders with content) already there
    std::vector<int> asked;            // the item index of each name asked for
    std::vector<int> answers;
    std::vector<const char*> chosen; // names picked in the dialog
    std::vector<const char*> names;  // the names handed out
    const char* events;
    bool stopped;
};

const RunNameCase kRunNameCases[] = {
    {"free names are handed out without a question", false, kFormatAvi, {}, {0, 1}, {}, {}, {"a.avi", "b.avi"}, "",
     false},
    {"without splitting a name handed out already is asked about; Yes replaces", false, kFormatAvi, {}, {0, 0},
     {IDYES}, {}, {"a.avi", "a.avi"}, "box 23028", false},
    {"splitting: the first segment's taken name is asked about, later ones numbered", true, kFormatAvi,
     {"a.avi", "a_1.avi"}, {0, 0, 0}, {IDYES}, {}, {"a.avi", "a_2.avi", "a_3.avi"}, "box 23028", false},
    {"splitting: a later item's taken name is numbered without a question", true, kFormatAvi, {"b.avi"}, {0, 1},
     {}, {}, {"a.avi", "b_1.avi"}, "", false},
    {"No lets the user choose; the choice is stored", false, kFormatAvi, {"a.avi"}, {0}, {IDNO}, {"mine.avi"},
     {"mine.avi"}, "box 23028,dialog,store 0 mine.avi", false},
    {"a cancelled dialog asks again", false, kFormatAvi, {"a.avi"}, {0}, {IDNO, IDYES}, {}, {"a.avi"},
     "box 23028,dialog,box 23028", false},
    {"Cancel stops the run and still shows the name", false, kFormatAvi, {"a.avi"}, {0}, {IDCANCEL}, {}, {"a.avi"},
     "box 23028", true},
    {"a DVD folder without content is free", false, kFormatDvd, {"D/VIDEO_TS/"}, {2}, {}, {}, {"D/"}, "", false},
    {"a DVD folder with content is taken", true, kFormatDvd, {"D/VIDEO_TS/x"}, {2, 2}, {IDYES}, {}, {"D/", "D_1/"},
     "box 23028", false},
};

TEST(RunControllerNames, HandsOutFreeNamesAndAsksAboutTakenOnes)
{
    for (const RunNameCase& c : kRunNameCases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString root = dir.path() + QStringLiteral("/");
        for (const char* path : c.existing) {
            const QString full = root + QString::fromUtf8(path);
            QDir().mkpath(QFileInfo(full).path());
            if (!full.endsWith(QLatin1Char('/')))
                QFile(full).open(QIODevice::WriteOnly);
        }
        CScriptedRunView view;
        view.m_format = c.formatId;
        view.m_splitting = c.splitting;
        view.m_bases = {root + QStringLiteral("a.avi"), root + QStringLiteral("b.avi"), root + QStringLiteral("D/")};
        view.m_answers = QList<int>(c.answers.begin(), c.answers.end());
        for (const char* name : c.chosen)
            view.m_chosen << root + QString::fromUtf8(name);
        CRunController run(view);
        run.Begin();
        QStringList names;
        bool stopped = false;
        for (int index : c.asked) {
            view.m_index = index;
            QString name;
            std::int16_t cancel = 0;
            run.GetOutputFileName(&name, &cancel);
            stopped = stopped || cancel != 0;
            names << name.mid(root.size());
        }
        QStringList expected;
        for (const char* name : c.names)
            expected << QString::fromUtf8(name);
        EXPECT_EQ(names, expected);
        EXPECT_EQ(view.m_events.join(QLatin1Char(',')).replace(root, QString()), QString::fromUtf8(c.events));
        EXPECT_EQ(stopped, c.stopped);
        EXPECT_EQ(run.State() == RunState::Stopping, c.stopped);
        EXPECT_EQ(view.m_shown, root + expected.last());
        EXPECT_EQ(run.MadeNames().size(), c.stopped ? expected.size() - 1 : expected.size())
            << "a name shown after a stop is not handed out";
    }
}

TEST(RunControllerNames, ARunSourceIsNeverReplaced)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.avi"));
    QFile(source).open(QIODevice::WriteOnly);
    CScriptedRunView view;
    view.m_bases = {source};
    view.m_source = source;
    view.m_chosen = {source, dir.filePath(QStringLiteral("b.avi"))};
    CRunController run(view);
    run.Begin();
    QString name;
    std::int16_t cancel = 0;
    run.GetOutputFileName(&name, &cancel);
    EXPECT_EQ(name, dir.filePath(QStringLiteral("b.avi")));
    EXPECT_EQ(view.m_events, QStringList({QStringLiteral("box 23038"), QStringLiteral("dialog"),
                                          QStringLiteral("box 23038"), QStringLiteral("dialog"),
                                          QStringLiteral("store 0 ") + dir.filePath(QStringLiteral("b.avi"))}));

    // Without another name the source stays safe: the run stops.
    CRunController stopped(view);
    stopped.Begin();
    view.m_events.clear();
    cancel = 0;
    stopped.GetOutputFileName(&name, &cancel);
    EXPECT_EQ(cancel, -1);
    EXPECT_TRUE(stopped.MadeNames().isEmpty());
}

} // namespace
