#include "journeys/JourneyApp.h"
#include "journeys/UserInput.h"

#include "app/MainDlg.h"
#include "controls/CommandIds.h"
#include "conversion/ConverterPage.h"
#include "conversion/OutputProbe.h"
#include "profiles/ProfileManager.h"
#include "profiles/ProfileSubEditor.h"
#include "profiles/ProfilesEditor.h"
#include "profiles/ProfilesPanel.h"
#include "support/MediaFixtures.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>

#include <gtest/gtest.h>

using namespace journey;

namespace {

// "party.avi" in folder, chosen for the next file dialog.
bool ChooseAClipIn(CJourneyApp& app, const QString& folder)
{
    QDir().mkpath(folder);
    const QString clip = folder + QStringLiteral("/party.avi");
    if (!QFile::copy(CMediaFixtures::Instance().Clip(QStringLiteral("clip.avi")), clip))
        return false;
    app.m_files.Choose({clip});
    return true;
}

// "Open files" on the chosen clip, until it is listed.
bool OpenTheChosenClip(CMainDlg& window)
{
    return CJourneyApp::ClickCommand(window, cmd::kOpenFiles)
        && WaitFor([&] { return window.ProfileManager()->Items().size() == 1; });
}

// "Start conversion" from the Conversion tab, until the run has ended.
bool ConvertTheList(CMainDlg& window)
{
    return CJourneyApp::StartConversion(window) && WaitFor([&] { return !window.IsConverting(); }, 240000);
}

// Adds a profile in the editor that "Edit profile..." opens, applies it, and
// converts with it: the file holds what the editor showed and the name told.
TEST(ProfileEditorJourney, AnAddedProfileConvertsAsItsEditorShowsIt)
{
    CJourneyApp app;
    const QString folder = app.Home() + QStringLiteral("/Videos");
    ASSERT_TRUE(ChooseAClipIn(app, folder));
    QString made;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(OpenTheChosenClip(window));
        CConverterPage* page = window.ConverterPage();
        auto* profiles = qobject_cast<QComboBox*>(page->Control(1004));
        ASSERT_NE(profiles, nullptr);

        EXPECT_TRUE(InDialog(
            "CProfilesEditor", [&] { Click(page->Control(1006)); },
            [&](QWidget* editor) {
                auto* panel = editor->findChild<CProfilesPanel*>();
                ASSERT_NE(panel, nullptr);
                const auto button = [&](int id) { return panel->findChild<QPushButton*>(QString::number(id)); };
                // The shipped profile first chosen is an H.264 one: so is the new one of its group.
                ASSERT_TRUE(Click(button(kIdAddProfile)));
                made = panel->findChild<QLineEdit*>(QString::number(kIdProfileName))->text();
                EXPECT_TRUE(made.startsWith(QStringLiteral("Video: H264 - "))) << made.toStdString();
                QWidget* sub = panel->SubEditor();
                const auto shown = [&](int id) {
                    return sub->findChild<QComboBox*>(QString::number(id))->currentText();
                };
                EXPECT_EQ(shown(1141), QStringLiteral("H.264/AVC (Advanced Video Coding)"));
                EXPECT_EQ(shown(1143), QStringLiteral("320 x 240"));
                EXPECT_EQ(shown(1146), QStringLiteral("29.970 fps"));
                EXPECT_EQ(shown(1153), QStringLiteral("48000"));
                Shot(editor, QStringLiteral("profile-editor-added"));
                Click(button(kIdApplyProfile));
            }));
        EXPECT_EQ(profiles->currentText(), made);

        EXPECT_TRUE(ConvertTheList(window));
    }));

    EXPECT_EQ(made,
              QStringLiteral("Video: H264 - 472 kbps, 320x240, 29.970 fps; Audio: AAC - 128 kbps, 48000 Hz, Stereo"));
    const OutputProbe probe = ProbeOutput(folder + QStringLiteral("/party_New.mp4"));
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(probe.width, 320);
    EXPECT_EQ(probe.height, 240);
    EXPECT_NEAR(probe.frameRate, 30000.0 / 1001.0, 0.01);
    EXPECT_EQ(probe.sampleRate, 48000);
    EXPECT_EQ(probe.channels, 2);
}

// The profile list's buttons, clicked as a user does, and the profile the
// converter then offers: it follows the chosen profile while it moves, and
// stays on one that exists when the list is read back from its file.
TEST(ProfileEditorJourney, TheListsButtonsKeepTheConvertersProfileOnOneThatExists)
{
    CJourneyApp app;
    ASSERT_TRUE(ChooseAClipIn(app, app.Home()));
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(OpenTheChosenClip(window));
        CConverterPage* page = window.ConverterPage();
        auto* profiles = qobject_cast<QComboBox*>(page->Control(1004));
        ASSERT_NE(profiles, nullptr);
        CProfileManager* manager = window.ProfileManager();
        const auto names = [&] {
            QStringList list;
            for (int i = 0; i < manager->GetProfileCount(); ++i)
                list << manager->GetProfile(i)->GetName();
            return list;
        };
        // Runs the editor that "Edit profile..." opens.
        const auto edit = [&](const std::function<void(CProfilesPanel*, QTreeWidget*)>& steps) {
            EXPECT_TRUE(InDialog(
                "CProfilesEditor", [&] { Click(page->Control(1006)); },
                [&](QWidget* editor) {
                    auto* panel = editor->findChild<CProfilesPanel*>();
                    ASSERT_NE(panel, nullptr);
                    auto* tree = panel->findChild<QTreeWidget*>(QString::number(kIdProfileTree));
                    ASSERT_NE(tree, nullptr);
                    steps(panel, tree);
                }));
        };
        const auto button = [](CProfilesPanel* panel, int id) {
            return panel->findChild<QPushButton*>(QString::number(id));
        };
        const auto row = [](QTreeWidget* tree, const QString& text) {
            const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
            return found.isEmpty() ? QModelIndex() : tree->indexFromItem(found.first());
        };
        const QString last = QStringLiteral("MPEG-4 - 320x240, 768 kbps");
        const QString before = QStringLiteral("MPEG-4 - 368x208, 600 kbps");

        // Up moves the chosen profile; Insert puts a new one before it and
        // Delete takes that again; Apply gives the converter the moved one.
        edit([&](CProfilesPanel* panel, QTreeWidget* tree) {
            ASSERT_TRUE(ClickRow(tree, row(tree, last)));
            ASSERT_TRUE(Click(button(panel, kIdMoveUp)));
            ASSERT_TRUE(Click(button(panel, kIdInsertProfile)));
            EXPECT_EQ(tree->currentItem()->parent()->childCount(), 4);
            ASSERT_TRUE(Click(button(panel, kIdDeleteProfile)));
            EXPECT_EQ(tree->currentItem()->text(0), last);
            ASSERT_TRUE(Click(button(panel, kIdApplyProfile)));
        });
        EXPECT_EQ(profiles->currentText(), last);
        ASSERT_EQ(names().size(), 7);
        EXPECT_EQ(names().mid(5), QStringList({last, before}));

        // A new profile applied is the converter's; read back from the file,
        // the list has no such profile and the choice goes to its last one.
        QString added;
        edit([&](CProfilesPanel* panel, QTreeWidget* tree) {
            ASSERT_TRUE(Click(button(panel, kIdAddProfile)));
            added = tree->currentItem()->text(0);
            ASSERT_TRUE(Click(button(panel, kIdApplyProfile)));
        });
        EXPECT_EQ(profiles->currentText(), added);
        edit([&](CProfilesPanel* panel, QTreeWidget* tree) {
            ASSERT_TRUE(Click(button(panel, kIdRestoreProfiles)));
            ASSERT_NE(tree->currentItem(), nullptr);
            EXPECT_EQ(tree->currentItem()->text(0), last);
            EXPECT_EQ(panel->findChild<QLineEdit*>(QString::number(kIdProfileCounter))->text(),
                      QStringLiteral("7/7"));
            ASSERT_TRUE(Click(button(panel, kIdPanelCancel)));
        });
        EXPECT_EQ(profiles->currentText(), last);
        EXPECT_EQ(names().mid(5), QStringList({before, last}));

        // Restore defaults, answered Yes, chooses the first profile.
        edit([&](CProfilesPanel* panel, QTreeWidget*) {
            ASSERT_TRUE(Click(button(panel, kIdRestoreDefaults)));
            ASSERT_TRUE(Click(button(panel, kIdPanelCancel)));
        });
        EXPECT_EQ(profiles->currentText(), names().first());
        EXPECT_EQ(manager->GetProfileIndex(), 0);
    }));
}

// A group name typed into the filter moves the chosen profile once the user
// clicks elsewhere or presses Enter, as the keys and clicks reach the combo.
TEST(ProfileEditorJourney, AGroupNameTypedIntoTheFilterMovesTheProfile)
{
    CJourneyApp app;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        CConverterPage* page = window.ConverterPage();
        EXPECT_TRUE(InDialog(
            "CProfilesEditor", [&] { Click(page->Control(1006)); },
            [&](QWidget* editor) {
                auto* panel = editor->findChild<CProfilesPanel*>();
                ASSERT_NE(panel, nullptr);
                auto* tree = panel->findChild<QTreeWidget*>(QString::number(kIdProfileTree));
                auto* filter = panel->findChild<QComboBox*>(QString::number(kIdGroupFilter));
                auto* name = panel->findChild<QLineEdit*>(QString::number(kIdProfileName));
                ASSERT_TRUE(tree && filter && name);
                const QString chosen = QStringLiteral("H.264 - 320x240, 500 kbps");
                const auto found = tree->findItems(chosen, Qt::MatchExactly | Qt::MatchRecursive);
                ASSERT_EQ(found.size(), 1);
                ASSERT_TRUE(ClickRow(tree, tree->indexFromItem(found.first())));
                const auto groupOfChosen = [&] {
                    const auto now = tree->findItems(chosen, Qt::MatchExactly | Qt::MatchRecursive);
                    return now.size() == 1 && now.first()->parent() ? now.first()->parent()->text(0) : QString();
                };

                // Typed, then another box clicked.
                ASSERT_TRUE(Click(filter->lineEdit()));
                Key(filter, Qt::Key_A, Qt::ControlModifier);
                Type(filter, QStringLiteral("  Mine "));
                EXPECT_EQ(groupOfChosen(), QStringLiteral("H.264 (AVC)"));
                ASSERT_TRUE(Click(name));
                EXPECT_EQ(groupOfChosen(), QStringLiteral("Mine"));

                // Typed, then Enter: the editor stays open.
                ASSERT_TRUE(Click(filter->lineEdit()));
                Key(filter, Qt::Key_A, Qt::ControlModifier);
                Type(filter, QStringLiteral("Other"));
                Key(filter, Qt::Key_Return);
                EXPECT_EQ(groupOfChosen(), QStringLiteral("Other"));
                EXPECT_TRUE(editor->isVisible());
                Click(panel->findChild<QPushButton*>(QString::number(kIdPanelCancel)));
            }));
    }));
}


// A profile whose H.264 settings are set to a constant quantizer, or to a
// file size, writes no bitrate: its name stops telling the one it had, in the
// editor's tree and in the converter's list.
TEST(ProfileEditorJourney, AProfileGivenAQuantizerOrAFileSizeNoLongerNamesABitrate)
{
    for (const QString& mode : {QStringLiteral("Target quantizer"), QStringLiteral("Target file size")}) {
        SCOPED_TRACE(mode.toStdString());
        CJourneyApp app;
        EXPECT_TRUE(app.Run([&](CMainDlg& window) {
            CConverterPage* page = window.ConverterPage();
            auto* profiles = qobject_cast<QComboBox*>(page->Control(1004));
            ASSERT_NE(profiles, nullptr);
            EXPECT_TRUE(InDialog(
                "CProfilesEditor", [&] { Click(page->Control(1006)); },
                [&](QWidget* editor) {
                    auto* panel = editor->findChild<CProfilesPanel*>();
                    ASSERT_NE(panel, nullptr);
                    auto* tree = panel->findChild<QTreeWidget*>(QString::number(kIdProfileTree));
                    const auto found = tree->findItems(QStringLiteral("H.264 - 320x240, 500 kbps"),
                                                       Qt::MatchExactly | Qt::MatchRecursive);
                    ASSERT_EQ(found.size(), 1);
                    ASSERT_TRUE(ClickRow(tree, tree->indexFromItem(found.first())));
                    QWidget* sub = panel->SubEditor();
                    EXPECT_TRUE(InDialog(
                        "CH264Settings", [&] { Click(sub->findChild<QPushButton*>(QStringLiteral("1136"))); },
                        [&](QWidget* dialog) {
                            auto* rate = dialog->findChild<QComboBox*>(QStringLiteral("1006"));
                            ASSERT_NE(rate, nullptr);
                            rate->setFocus();
                            while (rate->currentText() != mode && rate->currentIndex() + 1 < rate->count())
                                Key(rate, Qt::Key_Down);
                            ASSERT_EQ(rate->currentText(), mode);
                            Click(dialog->findChild<QPushButton*>(QStringLiteral("1002")));
                        }));
                    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("H.264 - 320x240"));
                    Click(panel->findChild<QPushButton*>(QString::number(kIdApplyProfile)));
                }));
            EXPECT_EQ(profiles->currentText(), QStringLiteral("H.264 - 320x240"));
        }));
    }
}

// An MPEG-4 profile's encoder settings, reached by "Configure..." and set
// with clicks and keys, saved, and converted with: the file is encoded as the
// dialog was told, and the saved list keeps the settings.
TEST(ProfileEditorJourney, MpegFourSettingsSetInTheirDialogReachTheFile)
{
    CJourneyApp app;
    const QString folder = app.Home() + QStringLiteral("/Videos");
    ASSERT_TRUE(ChooseAClipIn(app, folder));
    const QString chosen = QStringLiteral("MPEG-4 - 320x240, 768 kbps");
    QString renamed;
    QString saved;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(OpenTheChosenClip(window));
        CConverterPage* page = window.ConverterPage();
        auto* profiles = qobject_cast<QComboBox*>(page->Control(1004));
        ASSERT_NE(profiles, nullptr);
        EXPECT_TRUE(InDialog(
            "CProfilesEditor", [&] { Click(page->Control(1006)); },
            [&](QWidget* editor) {
                auto* panel = editor->findChild<CProfilesPanel*>();
                ASSERT_NE(panel, nullptr);
                auto* tree = panel->findChild<QTreeWidget*>(QString::number(kIdProfileTree));
                const auto found = tree->findItems(chosen, Qt::MatchExactly | Qt::MatchRecursive);
                ASSERT_EQ(found.size(), 1);
                ASSERT_TRUE(ClickRow(tree, tree->indexFromItem(found.first())));
                auto* configure = panel->SubEditor()->findChild<QPushButton*>(QStringLiteral("1136"));
                EXPECT_TRUE(InDialog(
                    "CXviDSettings", [&] { Click(configure); },
                    [&](QWidget* dialog) {
                        const auto control = [&](const char* id) { return dialog->findChild<QWidget*>(id); };
                        auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("1005"));
                        ASSERT_NE(tabs, nullptr);
                        // Main: 400 kbit/s typed into the number box.
                        auto* number = qobject_cast<QAbstractSpinBox*>(control("1030"));
                        ASSERT_NE(number, nullptr);
                        ASSERT_TRUE(Click(number));
                        Key(number, Qt::Key_A, Qt::ControlModifier);
                        Type(number, QStringLiteral("400"));
                        auto* grayscale = qobject_cast<QAbstractButton*>(control("1034"));
                        ASSERT_NE(grayscale, nullptr);
                        ASSERT_TRUE(ClickCheck(grayscale));
                        Shot(dialog, QStringLiteral("xvid-settings-main"));
                        // B-VOPs: on.
                        ASSERT_TRUE(Click(tabs->tabBar(), tabs->tabBar()->tabRect(3).center()));
                        auto* useBVops = qobject_cast<QAbstractButton*>(control("1024"));
                        ASSERT_NE(useBVops, nullptr);
                        EXPECT_FALSE(useBVops->isChecked());
                        ASSERT_TRUE(ClickCheck(useBVops));
                        EXPECT_TRUE(control("1025")->isEnabled());
                        Shot(dialog, QStringLiteral("xvid-settings-bvops"));
                        ASSERT_TRUE(Click(dialog->findChild<QPushButton*>(QStringLiteral("1002"))));
                    }));
                renamed = tree->currentItem()->text(0);
                ASSERT_TRUE(Click(panel->findChild<QPushButton*>(QString::number(kIdSaveProfiles))));
                ASSERT_TRUE(Click(panel->findChild<QPushButton*>(QString::number(kIdApplyProfile))));
            }));
        EXPECT_EQ(profiles->currentText(), renamed);
        saved = window.ProfileManager()->GetChangedProfilePath(false);

        EXPECT_TRUE(ConvertTheList(window));
    }));

    EXPECT_EQ(renamed, QStringLiteral("MPEG-4 - 320x240, 400 kbps"));
    const OutputProbe probe = ProbeOutput(folder + QStringLiteral("/party_New.mp4"));
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.videoCodec, QStringLiteral("mpeg4"));
    EXPECT_EQ(probe.width, 320);
    EXPECT_EQ(probe.height, 240);
    EXPECT_NEAR(probe.frameRate, 30000.0 / 1001.0, 0.01);
    EXPECT_TRUE(probe.bFrames);
    // The stream tells the profile the list showed, Advanced Simple @ L3, and holds grey pictures.
    EXPECT_EQ(probe.videoProfile, QStringLiteral("Advanced Simple Profile"));
    EXPECT_EQ(probe.videoLevel, 3);
    EXPECT_LE(ColourSpread(folder + QStringLiteral("/party_New.mp4")), 4);
    EXPECT_EQ(probe.audioCodec, QStringLiteral("aac"));
    EXPECT_EQ(probe.sampleRate, 48000);
    EXPECT_EQ(probe.channels, 2);
    // 400 kbit/s of picture and 128 of sound: the encoder overshoots on a clip
    // of two seconds, but stays well below the 768 + 128 the profile had.
    const double kbps = probe.bytes * 8.0 / 1000.0 / probe.videoSeconds;
    EXPECT_GT(kbps, 400.0);
    EXPECT_LT(kbps, 850.0);

    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << saved.toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    const int at = text.indexOf(renamed);
    ASSERT_GE(at, 0);
    const QString video = text.mid(text.indexOf(QStringLiteral("<Video"), at));
    EXPECT_TRUE(video.contains(QStringLiteral("UseBVops=\"-1\""))) << video.left(400).toStdString();
    EXPECT_TRUE(video.contains(QStringLiteral("Bitrate=\"400000\""))) << video.left(400).toStdString();
}

// A shipped profile changed in the editor's boxes and lists, with clicks and
// keys, saved and converted with: the file has the picture and the sound the
// boxes showed.
TEST(ProfileEditorJourney, AProfileChangedInItsBoxesConvertsAsChanged)
{
    CJourneyApp app;
    const QString folder = app.Home() + QStringLiteral("/Videos");
    ASSERT_TRUE(ChooseAClipIn(app, folder));
    QString renamed;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(OpenTheChosenClip(window));
        CConverterPage* page = window.ConverterPage();
        auto* profiles = qobject_cast<QComboBox*>(page->Control(1004));
        ASSERT_NE(profiles, nullptr);
        EXPECT_TRUE(InDialog(
            "CProfilesEditor", [&] { Click(page->Control(1006)); },
            [&](QWidget* editor) {
                auto* panel = editor->findChild<CProfilesPanel*>();
                ASSERT_NE(panel, nullptr);
                auto* tree = panel->findChild<QTreeWidget*>(QString::number(kIdProfileTree));
                const auto found = tree->findItems(QStringLiteral("H.264 - 320x240, 500 kbps"),
                                                   Qt::MatchExactly | Qt::MatchRecursive);
                ASSERT_EQ(found.size(), 1);
                ASSERT_TRUE(ClickRow(tree, tree->indexFromItem(found.first())));
                QWidget* sub = panel->SubEditor();
                const auto choose = [&](int id, const QString& text) {
                    auto* combo = sub->findChild<QComboBox*>(QString::number(id));
                    ASSERT_NE(combo, nullptr);
                    combo->setFocus();
                    Key(combo, Qt::Key_Home);
                    while (combo->currentText() != text && combo->currentIndex() + 1 < combo->count())
                        Key(combo, Qt::Key_Down);
                    EXPECT_EQ(combo->currentText(), text);
                };
                choose(1146, QStringLiteral("15 fps"));
                choose(1143, QStringLiteral("176 x 96"));
                auto* bitrate = sub->findChild<QAbstractSpinBox*>(QStringLiteral("1142"));
                ASSERT_TRUE(Click(bitrate));
                Key(bitrate, Qt::Key_A, Qt::ControlModifier);
                Type(bitrate, QStringLiteral("300"));
                Key(bitrate, Qt::Key_Tab);
                choose(1152, QStringLiteral("64 kbps"));
                choose(1153, QStringLiteral("24000"));
                choose(1154, QStringLiteral("Mono"));
                renamed = tree->currentItem()->text(0);
                ASSERT_TRUE(Click(panel->findChild<QPushButton*>(QString::number(kIdSaveProfiles))));
                ASSERT_TRUE(Click(panel->findChild<QPushButton*>(QString::number(kIdApplyProfile))));
            }));
        EXPECT_EQ(profiles->currentText(), renamed);
        EXPECT_TRUE(ConvertTheList(window));
    }));

    EXPECT_EQ(renamed, QStringLiteral("H.264 - 176x96, 300 kbps"));
    const OutputProbe probe = ProbeOutput(folder + QStringLiteral("/party_New.mp4"));
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(probe.width, 176);
    EXPECT_EQ(probe.height, 96);
    EXPECT_NEAR(probe.frameRate, 15.0, 0.01);
    EXPECT_EQ(probe.audioCodec, QStringLiteral("aac"));
    EXPECT_EQ(probe.sampleRate, 24000);
    EXPECT_EQ(probe.channels, 1);
    const double kbps = probe.bytes * 8.0 / 1000.0 / probe.videoSeconds;
    EXPECT_GT(kbps, 150.0);
    EXPECT_LT(kbps, 550.0);
}

} // namespace
