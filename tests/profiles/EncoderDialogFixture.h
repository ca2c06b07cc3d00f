#pragma once

#include "EditorFixture.h"

#include "profiles/ProfileSpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

// A user's hand on a shown dialog: a click on a page's tab, and a number
// typed into a box that was clicked and its text selected, not yet left.
inline void ClickTab(QWidget* dialog, int page)
{
    auto* bar = dialog->findChild<QTabWidget*>()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(page).center());
}

inline void TypeInto(CProfileSpinEdit* box, const QString& number)
{
    auto* edit = box->findChild<QLineEdit*>();
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(4, edit->height() / 2));
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, number);
}

// The default video format of a format's codec row, as the settings interface.
template <class Settings>
std::shared_ptr<Settings> MakeEncoderSettings(int formatId, int codecRow)
{
    auto settings = std::dynamic_pointer_cast<Settings>(CreateDefaultVideoFormatFor(formatId, codecRow));
    EXPECT_NE(settings, nullptr);
    return settings;
}

// An encoder settings dialog opened over a settings object, with its controls by id.
template <class Dialog, class Settings>
class EncoderDialogTest : public testing::Test {
protected:
    void Open(std::shared_ptr<Settings> settings)
    {
        m_settings = std::move(settings);
        m_dialog = std::make_unique<Dialog>();
        m_dialog->SetSettings(m_settings);
    }
    template <class T>
    T* C(int id) { return Control<T>(m_dialog.get(), id); }
    QComboBox* List(int id) { return C<QComboBox>(id); }
    CProfileSpinEdit* Number(int id) { return C<CProfileSpinEdit>(id); }
    QCheckBox* Check(int id) { return C<QCheckBox>(id); }
    void Choose(int id, const QString& text)
    {
        const int index = List(id)->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        List(id)->setCurrentIndex(index);
    }

    // The first video stream of the profile once saved to a file and read back.
    std::shared_ptr<Settings> SavedAndReloaded(const std::shared_ptr<IProfile>& profile, const QString& path)
    {
        auto collection = CreateProfileCollectionComponent();
        collection->Add(profile);
        EXPECT_EQ(collection->Save(path), S_OK);
        auto reloaded = CreateProfileCollectionComponent();
        EXPECT_EQ(reloaded->Load(path), S_OK);
        return reloaded->GetCount() > 0 ? std::dynamic_pointer_cast<Settings>(reloaded->Get(0)->GetVideoStream(0))
                                        : nullptr;
    }

    std::shared_ptr<Settings> m_settings;
    std::unique_ptr<Dialog> m_dialog;
};
