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
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>

#include <gtest/gtest.h>

using namespace journey;

namespace {

// Runs the program with "party.avi" of ~/Videos opened by "Open files",
// takes the steps, and converts the list when asked. The converted file's path.
QString RunWithAClip(CJourneyApp& app, bool convert, const std::function<void(CMainDlg&)>& steps)
{
    const QString folder = app.Home() + QStringLiteral("/Videos");
    QDir().mkpath(folder);
    const QString clip = folder + QStringLiteral("/party.avi");
    EXPECT_TRUE(QFile::copy(CMediaFixtures::Instance().Clip(QStringLiteral("clip.avi")), clip));
    app.m_files.Choose({clip});
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kOpenFiles));
        ASSERT_TRUE(WaitFor([&] { return window.ProfileManager()->Items().size() == 1; }));
        steps(window);
        if (convert) {
            EXPECT_TRUE(CJourneyApp::StartConversion(window));
            EXPECT_TRUE(WaitFor([&] { return !window.IsConverting(); }, 240000));
        }
    }));
    return folder + QStringLiteral("/party_New.mp4");
}

// The converter page's list of profiles.
QComboBox* ProfileList(CConverterPage* page)
{
    auto* list = qobject_cast<QComboBox*>(page->Control(1004));
    EXPECT_NE(list, nullptr);
    return list;
}

// The profile editor that "Edit profile..." opened, as a user reaches it.
struct ProfileEditor {
    QWidget* window = nullptr;
    CProfilesPanel* panel = nullptr;
    QTreeWidget* tree = nullptr;

    template <class T>
    T* Control(int id) const
    {
        return panel->findChild<T*>(QString::number(id));
    }
    QPushButton* Button(int id) const { return Control<QPushButton>(id); }
    // A control of the format's settings below the list.
    template <class T>
    T* Setting(int id) const
    {
        return panel->SubEditor()->findChild<T*>(QString::number(id));
    }
    QModelIndex Row(const QString& text) const
    {
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1) << text.toStdString();
        return found.isEmpty() ? QModelIndex() : tree->indexFromItem(found.first());
    }
    bool ClickProfile(const QString& name) const { return ClickRow(tree, Row(name)); }
};

// Opens the profile editor with the page's "Edit profile..." and takes the steps in it.
bool EditProfiles(CConverterPage* page, const std::function<void(ProfileEditor&)>& steps)
{
    return InDialog(
        "CProfilesEditor", [&] { Click(page->Control(1006)); },
        [&](QWidget* window) {
            ProfileEditor editor{window, window->findChild<CProfilesPanel*>(), nullptr};
            ASSERT_NE(editor.panel, nullptr);
            editor.tree = editor.Control<QTreeWidget>(kIdProfileTree);
            ASSERT_NE(editor.tree, nullptr);
            steps(editor);
        });
}

// Picks the entry of a list with the keys, from its first entry down.
void ChooseByKeys(QComboBox* combo, const QString& text)
{
    ASSERT_NE(combo, nullptr);
    combo->setFocus();
    Key(combo, Qt::Key_Home);
    while (combo->currentText() != text && combo->currentIndex() + 1 < combo->count())
        Key(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentText(), text);
}

// Adds a profile in the editor that "Edit profile..." opens, applies it, and
// converts with it: the file holds what the editor showed and the name told.
TEST(ProfileEditorJourney, AnAddedProfileConvertsAsItsEditorShowsIt)
{
    CJourneyApp app;
    QString made;
    const QString output = RunWithAClip(app, true, [&](CMainDlg& window) {
        CConverterPage* page = window.ConverterPage();
        EXPECT_TRUE(EditProfiles(page, [&](ProfileEditor& editor) {
            // The shipped profile first chosen is an H.264 one: so is the new one of its group.
            ASSERT_TRUE(Click(editor.Button(kIdAddProfile)));
            made = editor.Control<QLineEdit>(kIdProfileName)->text();
            EXPECT_TRUE(made.startsWith(QStringLiteral("Video: H264 - "))) << made.toStdString();
            const auto shown = [&](int id) { return editor.Setting<QComboBox>(id)->currentText(); };
            EXPECT_EQ(shown(1141), QStringLiteral("H.264/AVC (Advanced Video Coding)"));
            EXPECT_EQ(shown(1143), QStringLiteral("320 x 240"));
            EXPECT_EQ(shown(1146), QStringLiteral("29.970 fps"));
            EXPECT_EQ(shown(1153), QStringLiteral("48000"));
            Shot(editor.window, QStringLiteral("profile-editor-added"));
            Click(editor.Button(kIdApplyProfile));
        }));
        EXPECT_EQ(ProfileList(page)->currentText(), made);
    });

    EXPECT_EQ(made,
              QStringLiteral("Video: H264 - 472 kbps, 320x240, 29.970 fps; Audio: AAC - 128 kbps, 48000 Hz, Stereo"));
    const OutputProbe probe = ProbeOutput(output);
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
    RunWithAClip(app, false, [&](CMainDlg& window) {
        CConverterPage* page = window.ConverterPage();
        QComboBox* profiles = ProfileList(page);
        CProfileManager* manager = window.ProfileManager();
        const auto names = [&] {
            QStringList list;
            for (int i = 0; i < manager->GetProfileCount(); ++i)
                list << manager->GetProfile(i)->GetName();
            return list;
        };
        const QString last = QStringLiteral("MPEG-4 - 320x240, 768 kbps");
        const QString before = QStringLiteral("MPEG-4 - 368x208, 600 kbps");

        // Up moves the chosen profile; Insert puts a new one before it and
        // Delete takes that again; Apply gives the converter the moved one.
        EXPECT_TRUE(EditProfiles(page, [&](ProfileEditor& editor) {
            ASSERT_TRUE(editor.ClickProfile(last));
            ASSERT_TRUE(Click(editor.Button(kIdMoveUp)));
            ASSERT_TRUE(Click(editor.Button(kIdInsertProfile)));
            EXPECT_EQ(editor.tree->currentItem()->parent()->childCount(), 4);
            ASSERT_TRUE(Click(editor.Button(kIdDeleteProfile)));
            EXPECT_EQ(editor.tree->currentItem()->text(0), last);
            ASSERT_TRUE(Click(editor.Button(kIdApplyProfile)));
        }));
        EXPECT_EQ(profiles->currentText(), last);
        ASSERT_EQ(names().size(), 7);
        EXPECT_EQ(names().mid(5), QStringList({last, before}));

        // A new profile applied is the converter's; read back from the file,
        // the list has no such profile and the choice goes to its last one.
        QString added;
        EXPECT_TRUE(EditProfiles(page, [&](ProfileEditor& editor) {
            ASSERT_TRUE(Click(editor.Button(kIdAddProfile)));
            added = editor.tree->currentItem()->text(0);
            ASSERT_TRUE(Click(editor.Button(kIdApplyProfile)));
        }));
        EXPECT_EQ(profiles->currentText(), added);
        EXPECT_TRUE(EditProfiles(page, [&](ProfileEditor& editor) {
            ASSERT_TRUE(Click(editor.Button(kIdRestoreProfiles)));
            ASSERT_NE(editor.tree->currentItem(), nullptr);
            EXPECT_EQ(editor.tree->currentItem()->text(0), last);
            EXPECT_EQ(editor.Control<QLineEdit>(kIdProfileCounter)->text(), QStringLiteral("7/7"));
            ASSERT_TRUE(Click(editor.Button(kIdPanelCancel)));
        }));
        EXPECT_EQ(profiles->currentText(), last);
        EXPECT_EQ(names().mid(5), QStringList({before, last}));

        // Restore defaults, answered Yes, chooses the first profile.
        EXPECT_TRUE(EditProfiles(page, [&](ProfileEditor& editor) {
            ASSERT_TRUE(Click(editor.Button(kIdRestoreDefaults)));
            ASSERT_TRUE(Click(editor.Button(kIdPanelCancel)));
        }));
        EXPECT_EQ(profiles->currentText(), names().first());
        EXPECT_EQ(manager->GetProfileIndex(), 0);
    });
}

// A group name typed into the filter moves the chosen profile once the user
// clicks elsewhere or presses Enter, as the keys and clicks reach the combo.
TEST(ProfileEditorJourney, AGroupNameTypedIntoTheFilterMovesTheProfile)
{
    CJourneyApp app;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        EXPECT_TRUE(EditProfiles(window.ConverterPage(), [&](ProfileEditor& editor) {
            auto* filter = editor.Control<QComboBox>(kIdGroupFilter);
            auto* name = editor.Control<QLineEdit>(kIdProfileName);
            ASSERT_TRUE(filter && name);
            const QString chosen = QStringLiteral("H.264 - 320x240, 500 kbps");
            ASSERT_TRUE(editor.ClickProfile(chosen));
            const auto groupOfChosen = [&] {
                const auto now = editor.tree->findItems(chosen, Qt::MatchExactly | Qt::MatchRecursive);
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
            EXPECT_TRUE(editor.window->isVisible());
            Click(editor.Button(kIdPanelCancel));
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
            EXPECT_TRUE(EditProfiles(page, [&](ProfileEditor& editor) {
                ASSERT_TRUE(editor.ClickProfile(QStringLiteral("H.264 - 320x240, 500 kbps")));
                EXPECT_TRUE(InDialog(
                    "CH264Settings", [&] { Click(editor.Setting<QPushButton>(1136)); },
                    [&](QWidget* dialog) {
                        ChooseByKeys(dialog->findChild<QComboBox*>(QStringLiteral("1006")), mode);
                        Click(dialog->findChild<QPushButton*>(QStringLiteral("1002")));
                    }));
                EXPECT_EQ(editor.tree->currentItem()->text(0), QStringLiteral("H.264 - 320x240"));
                Click(editor.Button(kIdApplyProfile));
            }));
            EXPECT_EQ(ProfileList(page)->currentText(), QStringLiteral("H.264 - 320x240"));
        }));
    }
}

// An MPEG-4 profile's encoder settings, reached by "Configure..." and set
// with clicks and keys, saved, and converted with: the file is encoded as the
// dialog was told, and the saved list keeps the settings.
TEST(ProfileEditorJourney, MpegFourSettingsSetInTheirDialogReachTheFile)
{
    CJourneyApp app;
    QString renamed;
    QString saved;
    const QString output = RunWithAClip(app, true, [&](CMainDlg& window) {
        CConverterPage* page = window.ConverterPage();
        EXPECT_TRUE(EditProfiles(page, [&](ProfileEditor& editor) {
            ASSERT_TRUE(editor.ClickProfile(QStringLiteral("MPEG-4 - 320x240, 768 kbps")));
            EXPECT_TRUE(InDialog(
                "CXviDSettings", [&] { Click(editor.Setting<QPushButton>(1136)); },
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
            renamed = editor.tree->currentItem()->text(0);
            ASSERT_TRUE(Click(editor.Button(kIdSaveProfiles)));
            ASSERT_TRUE(Click(editor.Button(kIdApplyProfile)));
        }));
        EXPECT_EQ(ProfileList(page)->currentText(), renamed);
        saved = window.ProfileManager()->GetChangedProfilePath(false);
    });

    EXPECT_EQ(renamed, QStringLiteral("MPEG-4 - 320x240, 400 kbps"));
    const OutputProbe probe = ProbeOutput(output);
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.videoCodec, QStringLiteral("mpeg4"));
    EXPECT_EQ(probe.width, 320);
    EXPECT_EQ(probe.height, 240);
    EXPECT_NEAR(probe.frameRate, 30000.0 / 1001.0, 0.01);
    EXPECT_TRUE(probe.bFrames);
    // The stream tells the profile the list showed, Advanced Simple @ L3, and holds grey pictures.
    EXPECT_EQ(probe.videoProfile, QStringLiteral("Advanced Simple Profile"));
    EXPECT_EQ(probe.videoLevel, 3);
    EXPECT_LE(ColourSpread(output), 4);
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

// Insert beside an MPEG-4 profile and Add among the H.264 ones make profiles
// their encoder dialog keeps as they are: each names the rate its level
// allows. A rate typed into the editor's box beyond that level is shown
// lowered in the dialog, which says so; Cancel keeps the typed rate, OK the
// lowered one, and the name follows.
TEST(ProfileEditorJourney, NewProfilesFitTheirLevelAndTheDialogSaysWhatItLowers)
{
    CJourneyApp app;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        EXPECT_TRUE(EditProfiles(window.ConverterPage(), [&](ProfileEditor& editor) {
            auto* name = editor.Control<QLineEdit>(kIdProfileName);
            auto* description = editor.Control<QLineEdit>(kIdProfileDescription);
            ASSERT_TRUE(name && description);
            const auto told = [&] { return app.m_boxes.m_shown.size(); };
            // Configure..., then the dialog's own button; what showed in it.
            const auto configure = [&](const char* dialogClass, const char* levelId, const char* numberId,
                                       const char* button, QString* level, int* number) {
                EXPECT_TRUE(InDialog(
                    dialogClass, [&] { Click(editor.Setting<QPushButton>(1136)); },
                    [&](QWidget* dialog) {
                        Pump(50);
                        *level = dialog->findChild<QComboBox*>(QLatin1String(levelId))->currentText();
                        *number = dialog->findChild<QSpinBox*>(QLatin1String(numberId))->value();
                        Shot(dialog, QStringLiteral("fit-%1-%2").arg(QLatin1String(dialogClass)).arg(*number));
                        if (QLatin1String(button) == QLatin1String("Esc"))
                            Key(dialog, Qt::Key_Escape);
                        else
                            Click(dialog->findChild<QPushButton*>(QLatin1String(button)));
                    }));
            };
            QString level;
            int number = 0;

            ASSERT_TRUE(editor.ClickProfile(QStringLiteral("MPEG-4 - 368x208, 600 kbps")));
            ASSERT_TRUE(Click(editor.Button(kIdInsertProfile)));
            const QString inserted =
                QStringLiteral("Video: MPEG4 - 384 kbps, 320x240, 29.970 fps; Audio: AAC - 128 kbps, 48000 Hz, Stereo");
            EXPECT_EQ(name->text(), inserted);
            EXPECT_EQ(editor.Setting<QSpinBox>(1142)->value(), 384);
            configure("CXviDSettings", "1028", "1030", "1002", &level, &number);
            EXPECT_EQ(level, QStringLiteral("Simple @ L3"));
            EXPECT_EQ(number, 384);
            EXPECT_EQ(told(), 0);
            EXPECT_EQ(name->text(), inserted);
            EXPECT_EQ(description->text(), inserted);
            EXPECT_EQ(editor.tree->currentItem()->text(0), inserted);

            ASSERT_TRUE(editor.ClickProfile(QStringLiteral("H.264 - 320x240, 500 kbps")));
            ASSERT_TRUE(Click(editor.Button(kIdAddProfile)));
            const QString added =
                QStringLiteral("Video: H264 - 472 kbps, 320x240, 29.970 fps; Audio: AAC - 128 kbps, 48000 Hz, Stereo");
            EXPECT_EQ(name->text(), added);
            configure("CH264Settings", "1004", "1007", "1002", &level, &number);
            EXPECT_EQ(level, QStringLiteral("Level 1.3"));
            EXPECT_EQ(number, 472);
            EXPECT_EQ(told(), 0);
            EXPECT_EQ(name->text(), added);
            EXPECT_EQ(description->text(), added);

            // 1000 kbit/s typed for the inserted profile: its box takes it.
            // The desktop hands the keyboard back to the editor once the
            // dialog over it has closed (offscreen nothing does).
            editor.window->activateWindow();
            ASSERT_TRUE(WaitFor([&] { return editor.window->isActiveWindow(); }, 5000));
            ASSERT_TRUE(editor.ClickProfile(inserted));
            auto* bitrate = editor.Setting<QSpinBox>(1142);
            ASSERT_TRUE(Click(bitrate));
            Key(bitrate, Qt::Key_A, Qt::ControlModifier);
            Type(bitrate, QStringLiteral("1000"));
            Key(bitrate, Qt::Key_Tab);
            const QString typed = QString(inserted).replace(QStringLiteral("384 kbps"), QStringLiteral("1000 kbps"));
            EXPECT_EQ(name->text(), typed);

            configure("CXviDSettings", "1028", "1030", "Esc", &level, &number);
            EXPECT_EQ(number, 384);
            ASSERT_EQ(told(), 1);
            const QString notice = app.m_boxes.m_shown.back().content;
            EXPECT_TRUE(notice.contains(QStringLiteral("Simple @ L3"))) << notice.toStdString();
            EXPECT_TRUE(notice.contains(QStringLiteral("Target bitrate: 1000 kbps \u2192 384 kbps")))
                << notice.toStdString();
            EXPECT_EQ(name->text(), typed);
            EXPECT_EQ(bitrate->value(), 1000);

            configure("CXviDSettings", "1028", "1030", "1002", &level, &number);
            EXPECT_EQ(told(), 2);
            EXPECT_EQ(name->text(), inserted);
            EXPECT_EQ(description->text(), inserted);
            EXPECT_EQ(bitrate->value(), 384);
            Shot(editor.window, QStringLiteral("fit-profile-editor"));
            Click(editor.Button(kIdPanelCancel));
        }));
    }));
}

// A shipped profile changed in the editor's boxes and lists, with clicks and
// keys, saved and converted with: the file has the picture and the sound the
// boxes showed.
TEST(ProfileEditorJourney, AProfileChangedInItsBoxesConvertsAsChanged)
{
    CJourneyApp app;
    QString renamed;
    const QString output = RunWithAClip(app, true, [&](CMainDlg& window) {
        CConverterPage* page = window.ConverterPage();
        EXPECT_TRUE(EditProfiles(page, [&](ProfileEditor& editor) {
            ASSERT_TRUE(editor.ClickProfile(QStringLiteral("H.264 - 320x240, 500 kbps")));
            ChooseByKeys(editor.Setting<QComboBox>(1146), QStringLiteral("15 fps"));
            ChooseByKeys(editor.Setting<QComboBox>(1143), QStringLiteral("176 x 96"));
            auto* bitrate = editor.Setting<QAbstractSpinBox>(1142);
            ASSERT_TRUE(Click(bitrate));
            Key(bitrate, Qt::Key_A, Qt::ControlModifier);
            Type(bitrate, QStringLiteral("300"));
            Key(bitrate, Qt::Key_Tab);
            ChooseByKeys(editor.Setting<QComboBox>(1152), QStringLiteral("64 kbps"));
            ChooseByKeys(editor.Setting<QComboBox>(1153), QStringLiteral("24000"));
            ChooseByKeys(editor.Setting<QComboBox>(1154), QStringLiteral("Mono"));
            renamed = editor.tree->currentItem()->text(0);
            ASSERT_TRUE(Click(editor.Button(kIdSaveProfiles)));
            ASSERT_TRUE(Click(editor.Button(kIdApplyProfile)));
        }));
        EXPECT_EQ(ProfileList(page)->currentText(), renamed);
    });

    EXPECT_EQ(renamed, QStringLiteral("H.264 - 176x96, 300 kbps"));
    const OutputProbe probe = ProbeOutput(output);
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
