#include "app/MainDlgFixture.h"

#include "conversion/InfoPanel.h"
#include "conversion/ReportViewEx.h"
#include "framework/BuildConfig.h"
#include "framework/DialogUnits.h"

#include "controls/RibbonBar.h"
#include "support/Screenshots.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTreeWidgetItem>

using namespace maindlg_test;

namespace {

// The join and split options, whose row "Preview" (1035) and "Shut down PC
// when done" (1045) take over during a run.
const QStringList kIdleOptions{QStringLiteral("1034"), QStringLiteral("1295"), QStringLiteral("1170"),
                               QStringLiteral("1296"), QStringLiteral("1176")};
const QStringList kRunOptions{QStringLiteral("1035"), QStringLiteral("1045")};

QString Name(const QWidget* w) { return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName(); }

// Controls of the page that may not touch: the option boxes lie inside
// their frame, everything else apart, and all of it on the page.
void ExpectApart(const QWidget& page, const QList<QWidget*>& controls)
{
    for (QWidget* a : controls) {
        EXPECT_TRUE(page.rect().contains(a->geometry())) << Name(a).toStdString();
        for (QWidget* b : controls) {
            if (a >= b)
                continue;
            const auto* frame = qobject_cast<QGroupBox*>(a) ? a : qobject_cast<QGroupBox*>(b) ? b : nullptr;
            if (frame) {
                const QWidget* inner = frame == a ? b : a;
                const QRect inside = frame->contentsRect().translated(frame->pos());
                EXPECT_TRUE(inside.contains(inner->geometry()) || !frame->geometry().intersects(inner->geometry()))
                    << Name(inner).toStdString() << " crosses the frame";
                continue;
            }
            EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                << Name(a).toStdString() << " overlaps " << Name(b).toStdString();
        }
    }
}

QList<QWidget*> ShownControls(const QWidget& page)
{
    QList<QWidget*> shown;
    for (QWidget* w : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isVisibleTo(&page) && !w->isWindow())
            shown << w;
    }
    return shown;
}

struct ScreenCase {
    QSize screen;
};

const ScreenCase kScreens[] = {
    {{1600, 1000}}, {{1920, 1080}}, {{2560, 1440}}, {{1280, 1024}}, {{1280, 800}}, {{900, 850}},
    {{1366, 768}},  {{1024, 768}},  {{1280, 700}},  {{1280, 699}},  {{800, 600}},  {{640, 480}},
};

TEST_F(MainDlgFixture, FirstStartLaysOutThePageWholeOnEveryScreen)
{
    for (const ScreenCase& c : kScreens) {
        const QString label = QStringLiteral("%1x%2").arg(c.screen.width()).arg(c.screen.height());
        SCOPED_TRACE(label.toStdString());
        app.Settings().ShowInfo = 1;
        Open(c.screen);
        CFakeConverterPage& page = Page();

        // The rule's size from the window's own (its template's) size, no
        // larger than the screen, never below what the window needs to show
        // every control whole.
        bool hideInfo = false;
        const QSize own = DialogUnitsToPixels(QSize(524, 323), dlg->font());
        const QSize rule = CMainDlg::FirstSize(c.screen, own, hideInfo).boundedTo(c.screen);
        const int panel = hideInfo ? page.InfoPanelHeight() : 0;
        EXPECT_EQ(page.IsInfoPanelHidden(), hideInfo);
        EXPECT_EQ(dlg->width(), std::max(rule.width(), dlg->minimumWidth()));
        EXPECT_EQ(dlg->height(), std::max(rule.height() - panel, dlg->minimumHeight()));

        // The page fills the room between the toolbar and the status bar.
        EXPECT_EQ(page.geometry().bottom() + 1, dlg->StatusBar()->geometry().top());
        EXPECT_EQ(dlg->StatusBar()->geometry().bottom() + 1, dlg->height());
        EXPECT_EQ(page.width(), dlg->width());

        QList<QWidget*> idle = ShownControls(page);
        ExpectApart(page, idle);
        QList<QWidget*> run;
        for (QWidget* w : idle) {
            if (!kIdleOptions.contains(w->objectName()))
                run << w;
        }
        for (const QString& id : kRunOptions)
            run << page.findChild<QWidget*>(id, Qt::FindDirectChildrenOnly);
        ExpectApart(page, run);

        // Five files in the list are all in view.
        CReportViewEx* list = page.FileList();
        QPixmap icon(16, 16);
        icon.fill(Qt::darkBlue);
        QList<QTreeWidgetItem*> rows;
        for (int i = 0; i < CConverterPage::kListRowsShown; ++i) {
            rows << new QTreeWidgetItem(list, {QStringLiteral("/home/user/Videos/A rather long name of a holiday clip %1.avi").arg(i)});
            rows.last()->setIcon(0, QIcon(icon));
        }
        QApplication::processEvents();
        EXPECT_LE(list->visualItemRect(rows.last()).bottom(), list->viewport()->height() - 1);

        EXPECT_TRUE(dlg->grab().save(ScreenshotPath(QStringLiteral("main-window-%1.png").arg(label))));
        qDeleteAll(rows);
        dlg.reset();
    }
}

// Every control of the ribbon's tabs, of the page and the status bar lies
// inside the window, and the window inside the screen.
void ExpectAllInReach(CMainDlg& window, const QWidget& page, QSize screen)
{
    EXPECT_LE(window.width(), screen.width());
    EXPECT_LE(window.height(), screen.height());
    const auto expectInside = [&](const QWidget* w) {
        const QRect at(w->mapTo(&window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(window.rect().contains(at)) << Name(w).toStdString() << " lies outside the window";
    };
    CRibbonBar* ribbon = window.Parts().ribbon;
    for (int i = 0; i < ribbon->TabCount(); ++i) {
        CRibbonTab* tab = ribbon->Tab(i);
        if (!tab->IsVisible() || !tab->IsEnabled() || tab->PageId() == kPageEditor)
            continue;
        ribbon->SelectTab(i);
        QApplication::processEvents();
        expectInside(tab->TabButton());
        for (QWidget* control : tab->Page()->findChildren<QWidget*>()) {
            if (control->isVisibleTo(&window) && (qobject_cast<QAbstractButton*>(control) ||
                                                  qobject_cast<QLineEdit*>(control) || qobject_cast<QProgressBar*>(control)))
                expectInside(control);
        }
    }
    for (QWidget* control : ShownControls(page))
        expectInside(control);
    expectInside(window.StatusBar());
}

// On the small screens of old laptops and netbooks, at a first start and
// with a placement saved on a bigger screen: the window fits, every tab's
// controls, the file list and the panel's button are in reach, and where the
// information panel cannot fit below the page it gives up its room.
TEST_F(MainDlgFixture, OnASmallScreenEveryControlIsInReach)
{
    for (const QSize screen : {QSize(800, 600), QSize(1024, 768)}) {
        SCOPED_TRACE(screen.width());
        app.Settings().ShowInfo = 1;
        Open(screen);
        ExpectAllInReach(*dlg, Page(), screen);
        dlg.reset();

        // Placed on a bigger screen, with the panel shown.
        app.Settings().ShowInfo = 1;
        Open();
        dlg->resize(1200, 780);
        dlg->OnClose();
        timers.Advance(100);
        ASSERT_TRUE(Ended());
        dlg.reset();
        app.SetClosing(false);
        Open(screen);
        ExpectAllInReach(*dlg, Page(), screen);
        if (Page().IsInfoPanelHidden()) {
            EXPECT_EQ(app.Settings().ShowInfo, 0) << "the panel's button shows it again";
        }
        dlg.reset();
        registry.Set(RegistryRoot::CurrentUser, QStringLiteral(PALLENDO_PRODUCT_KEY "\\CMainDlg"),
                     QStringLiteral("WindowPlacement"), QByteArray());
    }
}

// A screen narrower or lower than the window needs (the offscreen one is
// 800 x 600): the window is not centred off its edges, so the File button at
// its left and its top stay where the user can reach them.
TEST_F(MainDlgFixture, AWindowLargerThanTheScreenKeepsItsTopLeftOnIt)
{
    app.Settings().ShowInfo = 1;
    for (const QSize screen : {QSize(800, 600), QSize(1600, 1000)}) {
        SCOPED_TRACE(screen.width());
        Open(screen);
        const QRect area = dlg->screen()->availableGeometry();
        const QRect frame = dlg->frameGeometry();
        EXPECT_GE(frame.left(), area.left());
        EXPECT_GE(frame.top(), area.top());
        // Centred where it fits.
        if (frame.width() <= area.width()) {
            EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
        }
        dlg.reset();
    }
}

// A screen the window system has not told the size of yet (a fresh X server,
// a window manager still starting) reads as empty: the first window comes up
// at its own size with its information panel, not shrunk to its least.
TEST_F(MainDlgFixture, AScreenOfNoSizeYetKeepsTheFirstWindowWhole)
{
    app.Settings().ShowInfo = 1;
    Open(QSize(0, 0));
    EXPECT_FALSE(Page().IsInfoPanelHidden());
    EXPECT_EQ(app.Settings().ShowInfo, 1);
    const QSize own = DialogUnitsToPixels(QSize(524, 323), dlg->font());
    EXPECT_EQ(dlg->size(), own.expandedTo(dlg->minimumSize()));
}

TEST_F(MainDlgFixture, ALargerFontGrowsThePageInsteadOfOverlapping)
{
    const QFont normal = QApplication::font();
    const auto restore = qScopeGuard([&normal] { QApplication::setFont(normal); });
    QFont large = normal;
    large.setPointSizeF(normal.pointSizeF() * 1.5);
    QApplication::setFont(large);
    for (const QSize screen : {QSize(1600, 1000), QSize(800, 600)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()).toStdString());
        Open(screen);
        ExpectApart(Page(), ShownControls(Page()));
        EXPECT_GE(Page().FileList()->height(), Page().FileList()->HeightForRows(CConverterPage::kListRowsShown));
        EXPECT_TRUE(dlg->grab().save(
            ScreenshotPath(QStringLiteral("main-window-large-font-%1x%2.png").arg(screen.width()).arg(screen.height()))));
        dlg.reset();
    }
}

// The window as a user meets it, files open and the information panel shown:
// the ribbon, the toolbar, the page and the status bar stacked from the top,
// apart and whole inside the window, the page's controls apart, the files
// counted on the ribbon and the status text readable in its pane.
TEST_F(MainDlgFixture, TheWindowStacksItsBarsPageAndStatusApart)
{
    Open();
    AddItem(QStringLiteral("/home/user/Videos/holiday"), false);
    AddItem(QStringLiteral("/home/user/Videos/party"), false);
    Page().SetInfoPanelHidden(false);
    Page().UpdateSummary();
    dlg->UpdateCommandBars();
    dlg->resize(960, 730);
    dlg->SetPaneText(0, QStringLiteral("Ready"));
    QApplication::processEvents();

    const auto inWindow = [this](const QWidget* w) { return QRect(w->mapTo(dlg.get(), QPoint(0, 0)), w->size()); };
    int below = 0;
    for (const QWidget* part : {static_cast<QWidget*>(dlg->Parts().ribbon), static_cast<QWidget*>(dlg->Parts().toolbar),
                                static_cast<QWidget*>(&Page()), static_cast<QWidget*>(dlg->StatusBar())}) {
        SCOPED_TRACE(Name(part).toStdString());
        ASSERT_TRUE(part->isVisibleTo(dlg.get()));
        const QRect at = inWindow(part);
        EXPECT_FALSE(at.isEmpty());
        EXPECT_TRUE(dlg->rect().contains(at)) << "lies outside the window";
        EXPECT_GE(at.top(), below) << "overlaps the part above";
        below = at.bottom() + 1;
    }
    ExpectApart(Page(), ShownControls(Page()));
    EXPECT_TRUE(Page().InfoPanel()->isVisibleTo(dlg.get()));
    // The Conversion tab is up and counts the two files.
    const QLabel* count = dlg->Parts().conversionLabels[0];
    EXPECT_EQ(count->text(), QStringLiteral("Files count: 00/02"));
    EXPECT_TRUE(count->isVisibleTo(dlg.get()));
    EXPECT_TRUE(dlg->rect().contains(inWindow(count)));
    const auto* pane = dlg->StatusBar()->findChild<QLabel*>(QStringLiteral("Pane0"));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->text(), QStringLiteral("Ready"));
    EXPECT_TRUE(pane->isVisibleTo(dlg.get()));
    EXPECT_TRUE(inWindow(dlg->StatusBar()).contains(inWindow(pane)));
    EXPECT_GE(pane->width(), pane->fontMetrics().horizontalAdvance(pane->text()));
    EXPECT_TRUE(dlg->grab().save(ScreenshotPath(QStringLiteral("main-window.png"))));
}

TEST_F(MainDlgFixture, HidingTheInformationPanelKeepsThePageWhole)
{
    Open(QSize(1280, 700));
    const int shown = dlg->height();
    Page().SetInfoPanelHidden(true);
    EXPECT_EQ(dlg->height(), std::max(shown - Page().InfoPanelHeight(), dlg->minimumHeight()));
    ExpectApart(Page(), ShownControls(Page()));
    const int hidden = dlg->height();
    Page().SetInfoPanelHidden(false);
    EXPECT_EQ(dlg->height(), hidden + Page().InfoPanelHeight());
    ExpectApart(Page(), ShownControls(Page()));
}

} // namespace
