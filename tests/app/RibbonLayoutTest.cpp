// The main window's ribbon as a user sees it: every tab, the hidden ones
// shown for the look, with its groups laid out whole inside the window.
#include "app/MainDlgFixture.h"

#include "controls/CommandIds.h"
#include "controls/RibbonBar.h"
#include "support/Screenshots.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

using namespace maindlg_test;

namespace {

QRect InWindow(const QWidget* widget, const QWidget& window)
{
    return {widget->mapTo(&window, QPoint(0, 0)), widget->size()};
}

// Shown, on the window, and wide enough for its text, so that it is not cut.
void ExpectTextWhole(const QWidget* widget, const QString& text, const QWidget& window)
{
    SCOPED_TRACE(text.toStdString());
    EXPECT_TRUE(widget->isVisibleTo(&window));
    const QRect at = InWindow(widget, window);
    EXPECT_FALSE(at.isEmpty());
    EXPECT_TRUE(window.rect().contains(at)) << "lies outside the window";
    EXPECT_GE(widget->width(), widget->fontMetrics().horizontalAdvance(QString(text).remove(QLatin1Char('&'))))
        << "too narrow for its text";
}

// The group whole: shown inside the window with its caption under its
// controls, every control of it within its frame.
void ExpectGroupWhole(const CRibbonGroup* group, const QWidget& window)
{
    const QString caption = group->Caption();
    SCOPED_TRACE(caption.toStdString());
    ASSERT_TRUE(group->isVisibleTo(&window));
    const QRect frame = InWindow(group, window);
    EXPECT_TRUE(window.rect().contains(frame)) << "lies outside the window";
    const auto* label = group->findChild<QLabel*>(QStringLiteral("RibbonGroupCaption"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(label, nullptr);
    ExpectTextWhole(label, caption, window);
    EXPECT_TRUE(frame.contains(InWindow(label, window)));
    int controls = 0;
    for (const QWidget* control : group->findChildren<QWidget*>()) {
        if (control == label || control->isWindow() || !control->isVisibleTo(&window))
            continue;
        ++controls;
        const QRect at = InWindow(control, window);
        EXPECT_TRUE(frame.contains(at)) << control->objectName().toStdString() << " crosses the group's frame";
        EXPECT_LT(at.bottom(), InWindow(label, window).top()) << control->objectName().toStdString() << " covers the caption";
    }
    EXPECT_GT(controls, 0) << "an empty group";
}

// The tabs in their order with their groups.
struct TabCase {
    const char* caption;
    QStringList groups;
};

const TabCase kTabs[] = {
    {"Files", {"Files managing", "Video conversion"}},
    {"Devices", {"Select media device", "Video conversion"}},
    {"Formats", {"Select media device", "Select output video format", "Video conversion"}},
    {"Editor", {}},
    {"Conversion", {"Video conversion"}},
    {"Downloader", {"Video downloader"}},
    {"Help", {"Information"}},
};

TEST_F(MainDlgFixture, EveryRibbonTabShowsItsGroupsWholeWithTheirCaptions)
{
    Open(QSize(1600, 1000));
    CRibbonBar* ribbon = dlg->Parts().ribbon;
    ASSERT_EQ(ribbon->TabCount(), static_cast<int>(std::size(kTabs)));
    QList<QImage> shots{dlg->grab().toImage()};
    // The tab row with the hidden tabs shown too: every caption whole, no tab over another.
    QList<bool> visible;
    for (int i = 0; i < ribbon->TabCount(); ++i) {
        visible << ribbon->Tab(i)->IsVisible();
        ribbon->Tab(i)->SetVisible(true);
    }
    QApplication::processEvents();
    for (int i = 0; i < ribbon->TabCount(); ++i) {
        const QToolButton* button = ribbon->Tab(i)->TabButton();
        EXPECT_EQ(ribbon->Tab(i)->Caption(), QString::fromUtf8(kTabs[i].caption));
        ExpectTextWhole(button, ribbon->Tab(i)->Caption(), *dlg);
        for (int j = 0; j < i; ++j) {
            const QToolButton* other = ribbon->Tab(j)->TabButton();
            EXPECT_FALSE(InWindow(other, *dlg).intersects(InWindow(button, *dlg)))
                << button->text().toStdString() << " overlaps " << other->text().toStdString();
        }
    }
    for (int i = 0; i < ribbon->TabCount(); ++i) {
        CRibbonTab* tab = ribbon->Tab(i);
        // The editor's tab opens the editor window, and has no groups to show.
        if (tab->PageId() == kPageEditor)
            continue;
        SCOPED_TRACE(kTabs[i].caption);
        ASSERT_TRUE(ribbon->SelectTab(i));
        QApplication::processEvents();
        QStringList captions;
        for (const CRibbonGroup* group : tab->Groups())
            captions << group->Caption();
        EXPECT_EQ(captions, kTabs[i].groups);
        for (const CRibbonGroup* group : tab->Groups()) {
            ExpectGroupWhole(group, *dlg);
            for (const CRibbonGroup* other : tab->Groups()) {
                EXPECT_TRUE(other == group || !group->geometry().intersects(other->geometry()))
                    << group->Caption().toStdString() << " overlaps " << other->Caption().toStdString();
            }
        }
        shots << ribbon->grab().toImage();
    }
    for (int i = 0; i < ribbon->TabCount(); ++i)
        ribbon->Tab(i)->SetVisible(visible[i]);
    // One sheet of every tab, for a person to look at.
    int height = 0;
    for (const QImage& shot : shots)
        height += shot.height() + 4;
    QImage sheet(shots.first().width(), height, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int y = 0;
    for (const QImage& shot : shots) {
        painter.drawImage(0, y, shot);
        y += shot.height() + 4;
    }
    painter.end();
    EXPECT_TRUE(sheet.save(ScreenshotPath(QStringLiteral("ribbon.png"))));
}

} // namespace
