#include "EditorFixture.h"

#include "profiles/AVIProfilesEditor.h"
#include "profiles/ProfileSpinEdit.h"
#include "profiles/ProfilesEditor.h"
#include "profiles/ProfilesPanel.h"
#include "profiles/SizedSubEditor.h"

#include "support/FakeMessageBox.h"
#include "support/FileSizeLimit.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>


namespace {

class ProfilesEditorTest : public EditorFixture {
protected:
    ProfilesEditorTest()
    {
        m_editor = std::make_unique<CProfilesEditor>();
        m_editor->SetProfileManager(m_manager.get());
        m_editor->SetUpdateCurrentItem([this] { ++m_updates; });
        m_editor->OnInitDialog();
        m_panel = m_editor->Panel();
        m_tree = Control<QTreeWidget>(m_panel, kIdProfileTree, true);
        m_filter = Control<QComboBox>(m_panel, kIdGroupFilter, true);
        m_name = Control<QLineEdit>(m_panel, kIdProfileName, true);
        m_description = Control<QLineEdit>(m_panel, kIdProfileDescription, true);
        m_counter = Control<QLineEdit>(m_panel, kIdProfileCounter, true);
    }

    // The tree as "group: entry entry; group: ...".
    QString Tree() const
    {
        QStringList groups;
        for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* root = m_tree->topLevelItem(i);
            QStringList entries;
            for (int k = 0; k < root->childCount(); ++k)
                entries << root->child(k)->text(0);
            groups << root->text(0) + QStringLiteral(": ") + entries.join(QLatin1Char(' '));
        }
        return groups.join(QStringLiteral("; "));
    }

    QTreeWidgetItem* Item(const QString& text) const
    {
        const auto found = m_tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1) << text.toStdString();
        return found.value(0);
    }

    void Select(const QString& text) { m_tree->setCurrentItem(Item(text)); }

    void Click(int id) { Control<QPushButton>(m_panel, id, true)->click(); }

    // Types into the group combo and leaves it.
    void TypeGroup(const QString& text, bool leave = true)
    {
        m_filter->lineEdit()->clear();
        QTest::keyClicks(m_filter->lineEdit(), text);
        if (leave)
            m_panel->OnFilterKillFocus();
    }

    std::unique_ptr<CProfilesEditor> m_editor;
    CProfilesPanel* m_panel = nullptr;
    QTreeWidget* m_tree = nullptr;
    QComboBox* m_filter = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
    QLineEdit* m_counter = nullptr;
    int m_updates = 0;
};

TEST_F(ProfilesEditorTest, ListsTheProfilesByGroupUnderTheDeviceTitles)
{
    EXPECT_EQ(m_editor->windowTitle(), "PSP profile editor");
    EXPECT_EQ(Control<QLabel>(m_panel, kIdPanelTitle, true)->text(), "Profile editor for PSP");
    EXPECT_EQ(Tree(), "Normal: A1 A2 A3; High: B1; Low: C1");
    EXPECT_TRUE(m_tree->topLevelItem(0)->font(0).bold());
    EXPECT_FALSE(m_tree->topLevelItem(0)->child(0)->font(0).bold());
    EXPECT_TRUE(m_tree->topLevelItem(1)->isExpanded());
    EXPECT_EQ(Texts(m_filter), QStringList({"Normal", "High", "Low"}));
    // The selected profile of the collection (the first) is current.
    EXPECT_EQ(m_tree->currentItem(), Item("A1"));
    EXPECT_EQ(m_name->text(), "A1");
    EXPECT_EQ(m_description->text(), "A1 description");
    EXPECT_EQ(m_counter->text(), "1/5");
    EXPECT_EQ(m_filter->currentText(), "Normal");
    EXPECT_NE(dynamic_cast<CAVIProfilesEditor*>(m_panel->SubEditor()), nullptr);

    Select("C1");
    EXPECT_EQ(m_counter->text(), "5/5");
    EXPECT_EQ(m_filter->currentText(), "Low");
}

TEST_F(ProfilesEditorTest, AGroupNodeDisablesTheProfileEditsAndAProfileEnablesThem)
{
    Select("High");
    EXPECT_FALSE(m_name->isEnabled());
    EXPECT_FALSE(m_description->isEnabled());
    EXPECT_TRUE(m_name->text().isEmpty());
    EXPECT_TRUE(m_description->text().isEmpty());
    EXPECT_FALSE(m_panel->SubEditor()->isEnabled());
    EXPECT_EQ(m_filter->currentText(), "High");

    Select("B1");
    EXPECT_TRUE(m_name->isEnabled());
    EXPECT_TRUE(m_panel->SubEditor()->isEnabled());
    EXPECT_EQ(m_name->text(), "B1");
    // The sub-editor shows B1: H.264.
    EXPECT_EQ(Control<QComboBox>(m_panel->SubEditor(), kIdVideoCodec)->currentText(),
              "H.264/AVC (Advanced Video Coding)");
}

// A profile that Add or Insert makes while a group node is chosen is chosen
// in its turn, and can be named and set at once; a group left chosen after
// Delete cannot.
TEST_F(ProfilesEditorTest, AProfileMadeFromAGroupNodeCanBeNamedAtOnce)
{
    for (const int button : {kIdAddProfile, kIdInsertProfile}) {
        SCOPED_TRACE(button);
        Select("High");
        Click(button);
        ASSERT_NE(m_manager->GetCurrentEntry(), nullptr);
        EXPECT_TRUE(m_name->isEnabled());
        EXPECT_TRUE(m_description->isEnabled());
        EXPECT_TRUE(m_panel->SubEditor()->isEnabled());
        m_name->selectAll();
        QTest::keyClicks(m_name, "Mine");
        EXPECT_EQ(m_manager->GetCurrentEntry()->name, "Mine");
        EXPECT_EQ(m_tree->currentItem()->text(0), "Mine");
        m_name->setText("Mine " + QString::number(button));
    }
    EXPECT_EQ(Tree(), "Normal: A1 A2 A3; High: B1 Mine " + QString::number(kIdAddProfile) + " Mine "
                          + QString::number(kIdInsertProfile) + "; Low: C1");

    Select("High");
    Click(kIdDeleteProfile);
    EXPECT_EQ(m_manager->GetCurrentEntry(), nullptr);
    EXPECT_EQ(m_tree->currentItem()->text(0), "Low");
    EXPECT_FALSE(m_name->isEnabled());
    EXPECT_FALSE(m_panel->SubEditor()->isEnabled());
}

TEST_F(ProfilesEditorTest, NamesAndDescriptionsChangeLiveButReachTheCollectionOnlyOnApply)
{
    Select("A2");
    m_name->setText("Renamed");
    m_description->setText("New text");
    EXPECT_EQ(Item("Renamed")->parent()->text(0), "Normal");
    EXPECT_EQ(CollectionNames(), QStringList({"A1", "A2", "B1", "A3", "C1"}));

    Click(kIdApplyProfile);
    EXPECT_EQ(m_editor->result(), QDialog::Accepted);
    EXPECT_EQ(m_updates, 1);
    // Tree order, and the selected profile becomes the converter's.
    EXPECT_EQ(CollectionNames(), QStringList({"A1", "Renamed", "A3", "B1", "C1"}));
    EXPECT_EQ(m_manager->GetProfile(1)->GetDescription(), "New text");
    EXPECT_EQ(m_manager->GetProfileIndex(), 1);
    EXPECT_FALSE(QFileInfo::exists(ChangedPath()));
}

TEST_F(ProfilesEditorTest, CancelDropsTheStructureButKeepsStreamChanges)
{
    Select("A1");
    m_name->setText("Renamed");
    m_panel->OnDeleteProfile();
    auto* codec = Control<QComboBox>(m_panel->SubEditor(), kIdVideoCodec);
    // A2 is current after the delete; make it MPEG-4.
    EXPECT_EQ(m_name->text(), "A2");
    codec->setCurrentIndex(codec->findText("MPEG4 Video Codec"));

    QTest::keyClick(m_name, Qt::Key_Escape);
    EXPECT_EQ(m_editor->result(), QDialog::Rejected);
    EXPECT_EQ(m_updates, 1);
    m_editor.reset();
    EXPECT_TRUE(m_manager->Groups().empty());
    EXPECT_EQ(CollectionNames(), QStringList({"A1", "A2", "B1", "A3", "C1"}));
    EXPECT_EQ(m_manager->GetProfile(1)->GetVideoStream(0)->GetCodecId(), 63);
    EXPECT_FALSE(QFileInfo::exists(ChangedPath()));
}

TEST_F(ProfilesEditorTest, ClosingTheWindowTakesAValueStillBeingTypedBeforeTheConverterRefreshes)
{
    // The bitrate and the frame sides take what was typed when the box is left.
    struct Case {
        int id;
        const char* typed;
        int (IVideoFormat::*read)() const;
        int kept;
    };
    const Case cases[] = {
        {kIdWidth, "250", &IVideoFormat::GetWidth, 248},
        {kIdBitrate, "300", &IVideoFormat::GetBitrate, 300000},
        // Beyond the range: the box's end, not the digits typed before the last.
        {kIdWidth, "2500", &IVideoFormat::GetWidth, 1920},
        {kIdBitrate, "5000", &IVideoFormat::GetBitrate, 4000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        m_editor = std::make_unique<CProfilesEditor>();
        m_editor->SetProfileManager(m_manager.get());
        int seen = 0;
        const auto a1 = [this] { return m_manager->GetProfile(0)->GetVideoStream(0); };
        m_editor->SetUpdateCurrentItem([&] { seen = (a1().get()->*c.read)(); });
        m_editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_editor.get()));
        auto* box = Control<CProfileSpinEdit>(m_editor->Panel()->SubEditor(), c.id);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, c.typed);
        EXPECT_NE((a1().get()->*c.read)(), c.kept);

        m_editor->close(); // the window's close button
        EXPECT_EQ(seen, c.kept);
        EXPECT_EQ((a1().get()->*c.read)(), c.kept);
    }
}

TEST_F(ProfilesEditorTest, UpAndDownMoveProfilesInTheirGroupOrGroupsAmongGroups)
{
    Select("A1");
    m_panel->OnMoveUp();
    EXPECT_EQ(Tree(), "Normal: A1 A2 A3; High: B1; Low: C1");
    m_panel->OnMoveDown();
    EXPECT_EQ(Tree(), "Normal: A2 A1 A3; High: B1; Low: C1");
    EXPECT_EQ(m_tree->currentItem()->text(0), "A1");
    m_panel->OnMoveDown();
    m_panel->OnMoveDown();
    EXPECT_EQ(Tree(), "Normal: A2 A3 A1; High: B1; Low: C1");
    Select("B1");
    m_panel->OnMoveDown();
    m_panel->OnMoveUp();
    EXPECT_EQ(Tree(), "Normal: A2 A3 A1; High: B1; Low: C1");

    Select("Low");
    m_panel->OnMoveUp();
    EXPECT_EQ(Tree(), "Normal: A2 A3 A1; Low: C1; High: B1");
    EXPECT_EQ(m_tree->currentItem()->text(0), "Low");
    Select("Normal");
    m_panel->OnMoveUp();
    EXPECT_EQ(Tree(), "Normal: A2 A3 A1; Low: C1; High: B1");
}

TEST_F(ProfilesEditorTest, TypingAGroupNameMovesTheProfileWhenTheComboIsLeft)
{
    Select("B1");
    TypeGroup("  Low ", false);
    EXPECT_EQ(Tree(), "Normal: A1 A2 A3; High: B1; Low: C1");
    m_panel->OnFilterKillFocus();
    // Trimmed; the emptied group goes.
    EXPECT_EQ(Tree(), "Normal: A1 A2 A3; Low: C1 B1");
    EXPECT_EQ(m_tree->currentItem()->text(0), "B1");

    TypeGroup("Low");
    EXPECT_EQ(Tree(), "Normal: A1 A2 A3; Low: C1 B1");

    Select("A2");
    TypeGroup("Fresh");
    EXPECT_EQ(Tree(), "Normal: A1 A3; Low: C1 B1; Fresh: A2");
    // Case counts.
    Select("A3");
    TypeGroup("low");
    EXPECT_EQ(Tree(), "Normal: A1; Low: C1 B1; Fresh: A2; low: A3");
}

// The group's own name typed with spaces around it changes nothing, and
// leaves nothing else shown: not in the box, not on the group's row, not in
// the group of a profile added next.
TEST_F(ProfilesEditorTest, TheOwnGroupNameTypedWithSpacesShowsAsItIs)
{
    for (const char* selected : {"B1", "High"}) {
        SCOPED_TRACE(selected);
        Select(selected);
        TypeGroup("  High ");
        EXPECT_EQ(m_filter->currentText(), "High");
        EXPECT_EQ(Tree(), "Normal: A1 A2 A3; High: B1; Low: C1");
        m_panel->OnAddProfile();
        EXPECT_EQ(m_manager->GetCurrentGroup()->name, "High");
        EXPECT_EQ(m_tree->topLevelItem(1)->text(0), "High");
        m_panel->OnDeleteProfile();
    }
}

// The mouse wheel passing over the filter box moves no profile; in the box
// the user works in, it chooses another group as the arrow keys do.
TEST_F(ProfilesEditorTest, TheWheelChoosesAGroupOnlyInTheFilterBeingWorkedIn)
{
    m_editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_editor.get()));
    Select("B1");
    const auto wheelDown = [this] {
        const QPointF at(m_filter->rect().center());
        QWheelEvent event(at, m_filter->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_filter, &event);
    };
    m_tree->setFocus();
    wheelDown();
    EXPECT_EQ(Tree(), "Normal: A1 A2 A3; High: B1; Low: C1");
    EXPECT_TRUE(m_tree->hasFocus());

    m_filter->setFocus();
    wheelDown();
    EXPECT_EQ(Tree(), "Normal: A1 A2 A3; Low: C1 B1");
    m_editor->hide();
}

TEST_F(ProfilesEditorTest, EnterInTheGroupComboCommitsTheTypedName)
{
    m_editor->show();
    Select("A3");
    m_filter->lineEdit()->setFocus();
    m_filter->lineEdit()->clear();
    QTest::keyClicks(m_filter->lineEdit(), "Other");
    QTest::keyClick(m_filter->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Tree(), "Normal: A1 A2; High: B1; Low: C1; Other: A3");
    EXPECT_TRUE(m_editor->isVisible());
    m_editor->hide();
}

TEST_F(ProfilesEditorTest, EnterAndEscInsideTheSubEditorDoNothing)
{
    m_editor->show();
    auto* codec = Control<QComboBox>(m_panel->SubEditor(), kIdVideoCodec);
    QTest::keyClick(codec, Qt::Key_Escape);
    QTest::keyClick(codec, Qt::Key_Return);
    EXPECT_TRUE(m_editor->isVisible());
    EXPECT_EQ(m_updates, 0);
    QTest::keyClick(m_name, Qt::Key_Return);
    EXPECT_TRUE(m_editor->isVisible());
    EXPECT_EQ(m_name->text(), "A1");
    m_editor->hide();
}

TEST_F(ProfilesEditorTest, TypingWithAGroupNodeRenamesAndMergesTheGroup)
{
    Select("High");
    TypeGroup("Top", false);
    EXPECT_EQ(m_tree->topLevelItem(1)->text(0), "Top");
    m_panel->OnFilterKillFocus();
    EXPECT_EQ(Tree(), "Normal: A1 A2 A3; Top: B1; Low: C1");

    Select("Top");
    TypeGroup("Normal");
    EXPECT_EQ(Tree(), "Normal: A1 A2 A3 B1; Low: C1");
}

TEST_F(ProfilesEditorTest, ChoosingAnotherGroupMovesTheProfileOrTheWholeGroup)
{
    Select("A1");
    m_panel->OnFilterSelChange(m_filter->findText("High"));
    EXPECT_EQ(Tree(), "Normal: A2 A3; High: B1 A1; Low: C1");
    EXPECT_EQ(m_filter->currentText(), "High");

    Select("Normal");
    m_panel->OnFilterSelChange(m_filter->findText("Low"));
    EXPECT_EQ(Tree(), "High: B1 A1; Low: C1 A2 A3");
}

TEST_F(ProfilesEditorTest, AddInsertAndDeleteKeepTheListFromGoingEmpty)
{
    Select("A2");
    m_panel->OnInsertProfile();
    const QString made = m_manager->GetCurrentEntry()->name;
    EXPECT_FALSE(made.isEmpty());
    EXPECT_EQ(Tree(), "Normal: A1 " + made + " A2 A3; High: B1; Low: C1");

    // Add with an edited group name renames the current group; the group
    // holds H.264 profiles, and so does the new one.
    Select("B1");
    TypeGroup("Extra", false);
    m_panel->OnAddProfile();
    const QString madeH264 = m_manager->GetCurrentEntry()->name;
    EXPECT_TRUE(madeH264.startsWith("Video: H264 - ")) << madeH264.toStdString();
    EXPECT_EQ(Tree(), "Normal: A1 " + made + " A2 A3; Extra: B1 " + madeH264 + "; Low: C1");
    EXPECT_EQ(m_counter->text(), "6/7");

    // Insert with a group node appends like Add.
    Select("Low");
    m_panel->OnInsertProfile();
    EXPECT_EQ(Tree(), "Normal: A1 " + made + " A2 A3; Extra: B1 " + madeH264 + "; Low: C1 " + made);

    // Deleting: the next entry, then the last; an emptied group goes.
    Select("A2");
    m_panel->OnDeleteProfile();
    EXPECT_EQ(m_tree->currentItem()->text(0), "A3");
    m_panel->OnDeleteProfile();
    EXPECT_EQ(m_tree->currentItem()->text(0), made);
    EXPECT_EQ(m_tree->currentItem()->parent()->text(0), "Normal");
    for (int i = 0; i < 8; ++i)
        m_panel->OnDeleteProfile();
    // The last profile deleted: a fresh default profile in a new, unnamed group.
    ASSERT_EQ(m_manager->Groups().size(), 1u);
    EXPECT_EQ(m_manager->Groups()[0]->name, "");
    EXPECT_EQ(m_manager->Groups()[0]->entries.size(), 1u);
    EXPECT_NE(m_manager->GetCurrentEntry(), nullptr);
}

// Another editor on the same manager builds the groups again and deletes a
// profile: this one's rows point at entries that are gone, so the next click
// shows the profiles as they now are instead of using the entry it pointed
// at; so again once the other has applied and closed.
TEST_F(ProfilesEditorTest, GroupsChangedByAnotherEditorAreShownAfreshNotUsed)
{
    Select("A2");
    {
        CProfilesEditor other;
        other.SetProfileManager(m_manager.get());
        other.OnInitDialog();
        auto* otherTree = Control<QTreeWidget>(other.Panel(), kIdProfileTree, true);
        otherTree->setCurrentItem(otherTree->findItems("A2", Qt::MatchExactly | Qt::MatchRecursive).value(0));
        other.Panel()->OnDeleteProfile();
        m_tree->setCurrentItem(Item("A3"));
        EXPECT_EQ(Tree(), "Normal: A1 A3; High: B1; Low: C1");
        other.Panel()->OnDeleteProfile();
        other.Panel()->OnApply();
    }
    m_tree->setCurrentItem(m_tree->topLevelItem(0)->child(0));
    EXPECT_EQ(Tree(), "Normal: A1; High: B1; Low: C1");
    EXPECT_EQ(m_name->text(), m_manager->GetCurrentEntry() ? m_manager->GetCurrentEntry()->name : QString());

    // Its own edits go on as before.
    Select("C1");
    EXPECT_EQ(m_name->text(), "C1");
    EXPECT_EQ(m_counter->text(), "3/3");
}

TEST_F(ProfilesEditorTest, ANewProfileHoldsWhatItsEditorShowsInItsGroupsCodecAndIsNamedByIt)
{
    struct Case {
        const char* select;
        const char* codec; // the video codec shown
        const char* name;
    };
    // "Normal" mixes MPEG-4 and H.264: the format's own codec; "High" holds
    // H.264 alone. The MPEG-4 one runs at what Simple @ L3 allows.
    const Case cases[] = {
        {"C1", "MPEG4 Video Codec",
         "Video: MPEG4 - 384 kbps, 320x240, 29.970 fps; Audio: AAC - 128 kbps, 48000 Hz, Stereo"},
        {"A1", "MPEG4 Video Codec",
         "Video: MPEG4 - 384 kbps, 320x240, 29.970 fps; Audio: AAC - 128 kbps, 48000 Hz, Stereo"},
        {"High", "H.264/AVC (Advanced Video Coding)",
         "Video: H264 - 472 kbps, 320x240, 29.970 fps; Audio: AAC - 128 kbps, 48000 Hz, Stereo"},
    };
    QWidget* sub = m_panel->SubEditor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        Select(c.select);
        m_panel->OnAddProfile();
        const CProfileEntry* entry = m_manager->GetCurrentEntry();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->name, c.name);
        EXPECT_EQ(entry->description, c.name);
        EXPECT_EQ(m_tree->currentItem()->parent()->text(0), Item(c.select)->parent() ? Item(c.select)->parent()->text(0)
                                                                                       : QString(c.select));
        // What the editor shows is what the profile holds.
        EXPECT_EQ(Control<QComboBox>(sub, kIdVideoCodec)->currentText(), c.codec);
        const auto video = entry->profile->GetVideoStream(0);
        const auto audio = entry->profile->GetAudioStream(0);
        EXPECT_EQ(Control<QComboBox>(sub, kIdFrameRate)->currentText(), "29.970 fps");
        EXPECT_DOUBLE_EQ(video->GetFrameRate(), 30000.0 / 1001.0);
        EXPECT_EQ(Control<QComboBox>(sub, kIdSampleRate)->currentText(), "48000");
        EXPECT_EQ(audio->GetSampleRate(), 48000);
    }
}

TEST_F(ProfilesEditorTest, ANameOrDescriptionThatToldTheValuesFollowsThem)
{
    QWidget* sub = m_panel->SubEditor();
    auto* resolution = Control<QComboBox>(sub, kIdResolution);
    Select("C1");
    m_panel->OnAddProfile();
    resolution->setCurrentIndex(resolution->findText("368 x 208"));
    const QString told = "Video: MPEG4 - 384 kbps, 368x208, 29.970 fps; Audio: AAC - 128 kbps, 48000 Hz, Stereo";
    EXPECT_EQ(m_manager->GetCurrentEntry()->name, told);
    EXPECT_EQ(m_manager->GetCurrentEntry()->description, told);
    EXPECT_EQ(m_name->text(), told);
    EXPECT_EQ(m_description->text(), told);
    EXPECT_EQ(m_tree->currentItem()->text(0), told);

    // Texts of the user's own stay as they are.
    Select("A1");
    resolution->setCurrentIndex(resolution->findText("368 x 208"));
    EXPECT_EQ(m_manager->GetCurrentEntry()->name, "A1");
    EXPECT_EQ(m_manager->GetCurrentEntry()->description, "A1 description");
}

// A short name such as the shipped ones ("MPEG-4 - 480x272, 1000 kbps") names
// the frame size and the bitrate; when they change, so do its words.
TEST_F(ProfilesEditorTest, AShortNameThatToldTheSizeAndBitrateFollowsThem)
{
    auto* sub = dynamic_cast<CSizedSubEditor*>(m_panel->SubEditor());
    ASSERT_NE(sub, nullptr);
    Select("A1");
    const QString size = "320x240";
    const QString rate = Control<CProfileSpinEdit>(sub, kIdBitrate)->text() + " kbps";
    m_name->setText("MPEG-4 - " + size + ", " + rate + " (sharp)");
    m_description->setText("For a 320x2400 wall, " + rate);

    Control<QComboBox>(sub, kIdResolution)->setCurrentIndex(
        Control<QComboBox>(sub, kIdResolution)->findText("368 x 208"));
    Control<CProfileSpinEdit>(sub, kIdBitrate)->SetValue(450);
    sub->Apply();
    EXPECT_EQ(m_name->text(), "MPEG-4 - 368x208, 450 kbps (sharp)");
    EXPECT_EQ(m_tree->currentItem()->text(0), "MPEG-4 - 368x208, 450 kbps (sharp)");
    EXPECT_EQ(m_manager->GetCurrentEntry()->name, "MPEG-4 - 368x208, 450 kbps (sharp)");
    // Only whole words: a larger number that begins alike stays.
    EXPECT_EQ(m_description->text(), "For a 320x2400 wall, 450 kbps");
    // Another codec chosen is named too.
    auto* codec = Control<QComboBox>(sub, kIdVideoCodec);
    codec->setCurrentIndex(codec->findData(7));
    EXPECT_EQ(m_name->text(), "H.264 - 368x208, 450 kbps (sharp)");
    codec->setCurrentIndex(codec->findData(6));
    EXPECT_EQ(m_tree->currentItem()->text(0), "MPEG-4 - 368x208, 450 kbps (sharp)");

    // The words follow the profile shown, not one shown before it.
    Select("A3");
    m_name->setText("Mine");
    Control<CProfileSpinEdit>(sub, kIdBitrate)->SetValue(500);
    sub->Apply();
    EXPECT_EQ(m_name->text(), "Mine");
    Click(kIdApplyProfile);
    EXPECT_TRUE(CollectionNames().contains("MPEG-4 - 368x208, 450 kbps (sharp)"));
}

// Cancel keeps what the sub-editor changed in a profile, and with it the
// words of its name and description that tell those values; a name the user
// typed and then cancelled stays out of the profile.
TEST_F(ProfilesEditorTest, CancelKeepsANameThatToldTheChangedValuesTrue)
{
    Select("A1");
    auto* sub = dynamic_cast<CSizedSubEditor*>(m_panel->SubEditor());
    ASSERT_NE(sub, nullptr);
    const QString rate = Control<CProfileSpinEdit>(sub, kIdBitrate)->text() + " kbps";
    m_name->setText("MPEG-4 - 320x240, " + rate);
    Click(kIdApplyProfile);
    ASSERT_EQ(CollectionNames().first(), "MPEG-4 - 320x240, " + rate);
    const QString described = m_manager->DescribeProfile(*m_manager->GetProfile(0));
    m_manager->GetProfile(0)->SetDescription(described);

    for (const char* typed : {"", "Typed and cancelled"}) {
        SCOPED_TRACE(typed);
        m_editor = std::make_unique<CProfilesEditor>();
        m_editor->SetProfileManager(m_manager.get());
        m_editor->OnInitDialog();
        m_panel = m_editor->Panel();
        m_name = Control<QLineEdit>(m_panel, kIdProfileName, true);
        m_tree = Control<QTreeWidget>(m_panel, kIdProfileTree, true);
        Select(m_manager->GetProfile(0)->GetName());
        if (*typed)
            m_name->setText(QString::fromUtf8(typed));
        sub = dynamic_cast<CSizedSubEditor*>(m_panel->SubEditor());
        const int kbps = *typed ? 420 : 450;
        Control<CProfileSpinEdit>(sub, kIdBitrate)->SetValue(kbps);
        sub->Apply();
        QTest::keyClick(m_name, Qt::Key_Escape);
        m_editor.reset();
        const auto profile = m_manager->GetProfile(0);
        EXPECT_EQ(profile->GetVideoStream(0)->GetBitrate(), kbps * 1000);
        EXPECT_EQ(profile->GetName(), QStringLiteral("MPEG-4 - 320x240, %1 kbps").arg(kbps));
        EXPECT_EQ(profile->GetDescription(), m_manager->DescribeProfile(*profile));
    }
}

TEST_F(ProfilesEditorTest, AnEmptyProfileNameTakesBackTheNameItHad)
{
    Select("A2");
    m_name->clear();
    QTest::keyClicks(m_name, "  ");
    EXPECT_EQ(m_tree->currentItem()->text(0), "  ");
    m_panel->OnApply();
    EXPECT_EQ(m_name->text(), "A2");
    EXPECT_EQ(m_tree->currentItem()->text(0), "A2");
    EXPECT_EQ(CollectionNames(), QStringList({"A1", "A2", "A3", "B1", "C1"}));
}

TEST_F(ProfilesEditorTest, SaveWritesTheFileAndRestoreReadsItBack)
{
    Select("A1");
    m_name->setText("Saved");
    Click(kIdSaveProfiles);
    EXPECT_TRUE(QFileInfo::exists(ChangedPath()));
    EXPECT_EQ(CollectionNames().first(), "Saved");
    EXPECT_EQ(m_editor->result(), 0);

    m_name->setText("Unsaved");
    auto* codec = Control<QComboBox>(m_panel->SubEditor(), kIdVideoCodec);
    codec->setCurrentIndex(codec->findText("H.264/AVC (Advanced Video Coding)"));
    Click(kIdRestoreProfiles);
    EXPECT_EQ(Tree(), "Normal: Saved A2 A3; High: B1; Low: C1");
    EXPECT_EQ(m_manager->GetProfile(0)->GetVideoStream(0)->GetCodecId(), 63);
}

// Saved profiles whose codec the editor cannot show for the PSP (unknown to
// the program, another format's, or no picture at all) are read with the
// default codec in its place, so that the editor shows what the profile holds.
TEST_F(ProfilesEditorTest, ASavedCodecTheEditorCannotShowBecomesTheDefaultOne)
{
    const QString aac = QStringLiteral(
        R"(<Audio class="Aac" CodecId="86018" Bitrate="128000" Channels="2" SampleRate="48000"/>)");
    const QString mpeg4 = QStringLiteral(
        R"(<Video class="XviD" CodecId="63" Bitrate="600000" Width="320" Height="240" FrameRate="29.97002997002997"/>)");
    const auto picture = [](const char* cls, int codecId) {
        return QStringLiteral(R"(<Video class="%1" CodecId="%2" Bitrate="600000" Width="320" Height="240" )"
                              R"(FrameRate="29.97002997002997"/>)")
            .arg(QLatin1String(cls))
            .arg(codecId);
    };
    const struct {
        const char* name;
        QString streams;
    } cases[] = {
        {"Unknown picture", picture("Video", 9999) + aac},
        {"MPEG-2 picture", picture("Video", 2) + aac},
        {"Unknown sound", mpeg4 + R"(<Audio class="Audio" CodecId="12345" Bitrate="128000" SampleRate="48000"/>)"},
        {"AC-3 sound", mpeg4 + R"(<Audio class="Audio" CodecId="86020" Bitrate="128000" SampleRate="48000"/>)"},
    };
    QString xml = QStringLiteral(R"(<?xml version="1.0"?><PallendoProfiles version="1">)");
    for (const auto& c : cases)
        xml += QStringLiteral("<Profile><Group>Mine</Group><Name>%1</Name>%2</Profile>").arg(c.name, c.streams);
    xml += QStringLiteral("</PallendoProfiles>");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ChangedPath()).path()));
    QFile file(ChangedPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml.toUtf8());
    file.close();

    Click(kIdRestoreProfiles);
    ASSERT_EQ(Tree(), "Mine: Unknown picture MPEG-2 picture Unknown sound AC-3 sound");
    QWidget* sub = m_panel->SubEditor();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.name);
        const auto profile = m_manager->GetCurrentEntry()->profile;
        const auto video = profile->GetVideoStream(0);
        const auto audio = profile->GetAudioStream(0);
        EXPECT_EQ(video ? video->GetCodecId() : -1, 63);
        EXPECT_EQ(Control<QComboBox>(sub, kIdVideoCodec)->currentText(), "MPEG4 Video Codec");
        EXPECT_EQ(audio ? audio->GetCodecId() : -1, 86018);
        EXPECT_EQ(Control<QComboBox>(sub, kIdAudioCodec)->currentText(), "AAC MPEG2/4");
    }
}

// A profile added and applied but never saved goes with Restore profiles; the
// choice moves to the last profile the file holds, never past the list.
TEST_F(ProfilesEditorTest, RestoreAfterAnAppliedNewProfileKeepsAProfileChosen)
{
    Select("C1");
    m_panel->OnAddProfile();
    Click(kIdApplyProfile);
    ASSERT_EQ(m_manager->GetProfileIndex(), 5);

    Click(kIdRestoreProfiles);
    EXPECT_EQ(Tree(), "Normal: A1 A2 A3; High: B1; Low: C1");
    EXPECT_EQ(m_manager->GetProfileIndex(), 4);
    ASSERT_NE(m_tree->currentItem(), nullptr);
    EXPECT_EQ(m_tree->currentItem()->text(0), "C1");
    EXPECT_EQ(m_counter->text(), "5/5");
    EXPECT_EQ(m_name->text(), "C1");
}

TEST_F(ProfilesEditorTest, ASaveThatCannotWriteItsFileSaysSoAndKeepsTheProfiles)
{
    // A folder in the file's place: nothing can be written there, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(ChangedPath()));
    CFakeMessageBox boxes;
    Select("A1");
    m_name->setText("Saved");
    Click(kIdSaveProfiles);
    ASSERT_EQ(boxes.m_shown.size(), 1);
    EXPECT_EQ(boxes.m_shown[0].content,
              "Your profiles could not be saved. The file they go to cannot be written:\n" + ChangedPath());
    EXPECT_EQ(boxes.m_shown[0].flags, unsigned(kMbOk | kMbIconError));
    EXPECT_TRUE(QFileInfo(ChangedPath()).isDir());
    EXPECT_EQ(CollectionNames().first(), "Saved");
    EXPECT_EQ(m_editor->result(), 0);

    // Once the place is free again, Save writes the file and says nothing.
    ASSERT_TRUE(QDir(ChangedPath()).removeRecursively());
    Click(kIdSaveProfiles);
    EXPECT_EQ(boxes.m_shown.size(), 1);
    EXPECT_TRUE(QFileInfo(ChangedPath()).isFile());
}

// A name pasted with characters an XML file cannot hold (a control
// character, a non-character) is saved without them rather than not at all.
TEST_F(ProfilesEditorTest, ANameWithCharactersAFileCannotHoldIsSavedWithoutThem)
{
    CFakeMessageBox boxes;
    Select("A1");
    m_name->setText(QStringLiteral("Pasted") + QChar(1) + QChar(0xFFFE) + QStringLiteral(" name"));
    m_description->setText(QStringLiteral("Bell") + QChar(7));
    Click(kIdSaveProfiles);
    EXPECT_TRUE(boxes.m_shown.empty());

    Click(kIdRestoreProfiles);
    EXPECT_EQ(Tree(), "Normal: Pasted name A2 A3; High: B1; Low: C1");
    EXPECT_EQ(m_manager->GetProfile(0)->GetDescription(), "Bell");
}

// A long pasted name or description is kept to what the file keeps, and is
// read back from the saved file as the box showed it.
TEST_F(ProfilesEditorTest, ALongPastedNameIsReadBackAsTheBoxShowedIt)
{
    Select("A1");
    m_name->setText(QString(40000, QLatin1Char('n')) + QStringLiteral("end"));
    m_description->setText(QString(20000, QLatin1Char('d')) + QString(20000, QLatin1Char('&')));
    const QString name = m_name->text();
    const QString description = m_description->text();
    ASSERT_GT(name.size(), 4096);
    Click(kIdSaveProfiles);

    Click(kIdRestoreProfiles);
    EXPECT_EQ(m_manager->GetProfile(0)->GetName(), name);
    EXPECT_EQ(m_manager->GetProfile(0)->GetDescription(), description);
    Select(name);
    EXPECT_EQ(m_name->text(), name);
    EXPECT_EQ(m_description->text(), description);
}

// A full disk takes the end of what Save writes: the saved file stays as it
// was and the user is told. A file-size limit stands in for the full disk.
TEST_F(ProfilesEditorTest, ASaveOntoAFullDiskSaysSoAndKeepsTheSavedFile)
{
    Select("A1");
    m_name->setText("Saved");
    Click(kIdSaveProfiles);
    QFile saved(ChangedPath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();
    ASSERT_GT(before.size(), 1024);

    CFakeMessageBox boxes;
    m_name->setText("Lost");
    {
        const CFileSizeLimit full(1024);
        Click(kIdSaveProfiles);
    }
    ASSERT_EQ(boxes.m_shown.size(), 1);
    EXPECT_EQ(boxes.m_shown[0].content,
              "Your profiles could not be saved. The file they go to cannot be written:\n" + ChangedPath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), before);
    EXPECT_EQ(QDir(QFileInfo(ChangedPath()).path()).entryList(QDir::Files), QStringList{"PSP_MP4Profile.xml"});
    EXPECT_EQ(CollectionNames().first(), "Lost");
}

TEST_F(ProfilesEditorTest, RestoreDefaultsAsksFirstAndDropsTheSavedCopy)
{
    CFakeMessageBox boxes(IDNO);
    Select("A1");
    m_name->setText("Saved");
    Click(kIdSaveProfiles);
    Click(kIdRestoreDefaults);
    ASSERT_EQ(boxes.m_shown.size(), 1);
    EXPECT_EQ(boxes.m_shown[0].content,
              "All your created profiles will be deleted. Are you sure you want to restore default profiles?");
    EXPECT_EQ(boxes.m_shown[0].title, "Confirmation");
    EXPECT_EQ(boxes.m_shown[0].flags, unsigned(kMbYes | kMbNo | kMbIconInformation));
    EXPECT_TRUE(QFileInfo::exists(ChangedPath()));
    EXPECT_EQ(CollectionNames().first(), "Saved");

    boxes.Answer(IDYES);
    Click(kIdRestoreDefaults);
    EXPECT_FALSE(QFileInfo::exists(ChangedPath()));
    EXPECT_EQ(Tree(), "Normal: A1 A2 A3; High: B1; Low: C1");
    EXPECT_EQ(m_tree->currentItem()->text(0), "A1");
}

// Where the saved profiles cannot be deleted, Restore defaults says so and
// leaves the profiles as they were, rather than seem to have restored them.
TEST_F(ProfilesEditorTest, RestoreDefaultsThatCannotDeleteTheSavedCopySaysSo)
{
    // A folder that holds a file, in the saved copy's place: no one can delete it as a file.
    ASSERT_TRUE(QDir().mkpath(ChangedPath()));
    QFile inside(ChangedPath() + QStringLiteral("/inside"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    CFakeMessageBox boxes(IDYES);
    Select("B1");
    m_name->setText("Renamed");
    Click(kIdApplyProfile);
    m_editor = std::make_unique<CProfilesEditor>();
    m_editor->SetProfileManager(m_manager.get());
    m_editor->OnInitDialog();
    m_panel = m_editor->Panel();
    m_tree = Control<QTreeWidget>(m_panel, kIdProfileTree, true);

    Click(kIdRestoreDefaults);
    ASSERT_EQ(boxes.m_shown.size(), 2);
    EXPECT_EQ(boxes.m_shown[1].content,
              "The default profiles could not be restored. Your saved profiles cannot be deleted:\n" + ChangedPath());
    EXPECT_EQ(boxes.m_shown[1].flags, unsigned(kMbOk | kMbIconError));
    EXPECT_EQ(Tree(), "Normal: A1 A2 A3; High: Renamed; Low: C1");
    EXPECT_TRUE(QFileInfo(inside).exists());
}

// The codec lists show every name whole in the window as it opens, also in a
// font larger than the usual one.
TEST_F(ProfilesEditorTest, TheCodecNamesShowWholeAsTheWindowOpens)
{
    CProfilesEditor editor;
    QFont font = editor.font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    editor.setFont(font);
    editor.SetProfileManager(m_manager.get());
    editor.show();
    for (const int id : {kIdVideoCodec, kIdAudioCodec}) {
        auto* combo = Control<QComboBox>(editor.Panel()->SubEditor(), id);
        ASSERT_GT(combo->count(), 0);
        QStyleOptionComboBox option;
        option.initFrom(combo);
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i)
            EXPECT_GE(field.width(), combo->fontMetrics().horizontalAdvance(combo->itemText(i)))
                << combo->itemText(i).toStdString();
    }
    editor.grab().save(ScreenshotPath(QStringLiteral("profile-editor-large-font.png")));
}

} // namespace
