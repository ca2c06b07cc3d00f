// Renders the ribbon offscreen, every tab in turn (hidden ones shown for the
// picture), into one PNG for a person to look at (see support/Screenshots.h).
#include "app/ColorStyles.h"
#include "app/RibbonFrame.h"
#include "controls/RibbonCommands.h"
#include "controls/RibbonBar.h"
#include "framework/ProductApp.h"
#include "support/Screenshots.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(RibbonScreenshot, ShowsEveryTabAndGroup)
{
    // The shipped skins and the saved choices of a first start.
    CProductApp app(QString(), QStringLiteral("Pallendo"), QString());
    app.ScanSkins(app.DataFolder() + QStringLiteral("Skins/"));
    QDialog window;
    window.setObjectName(QStringLiteral("CMainDlg"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("page"), &window), 1);
    auto* frame = new CRibbonFrame(&window);
    frame->Build(layout);
    window.resize(1100, 300);
    window.show();
    QApplication::processEvents();

    CRibbonBar* ribbon = frame->Parts().ribbon;
    QList<QImage> shots;
    shots.append(window.grab().toImage());
    for (int i = 0; i < ribbon->TabCount(); ++i) {
        CRibbonTab* tab = ribbon->Tab(i);
        const bool visible = tab->IsVisible();
        tab->SetVisible(true);
        ribbon->SelectTab(i);
        QApplication::processEvents();
        EXPECT_EQ(ribbon->SelectedIndex(), i) << tab->Caption().toStdString();
        for (CRibbonGroup* group : tab->Groups())
            EXPECT_TRUE(group->isVisible()) << group->Caption().toStdString();
        shots.append(ribbon->grab().toImage());
        tab->SetVisible(visible);
    }
    int height = 0;
    int width = 0;
    for (const QImage& shot : shots) {
        height += shot.height() + 4;
        width = std::max(width, shot.width());
    }
    QImage sheet(width, height, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int y = 0;
    for (const QImage& shot : shots) {
        painter.drawImage(0, y, shot);
        y += shot.height() + 4;
    }
    painter.end();
    const QString path = ScreenshotPath(QStringLiteral("ribbon.png"));
    EXPECT_TRUE(sheet.save(path));
    // The four colour styles on the Files tab.
    ribbon->SelectTab(ribbon->Tab(0));
    QList<QImage> styles;
    for (int style : {32772, 32773, 32776, 32777}) {
        frame->Styles().OnRibbonStyle(style);
        QApplication::processEvents();
        styles.append(window.grab(QRect(0, 0, window.width(), ribbon->height() + frame->Parts().toolbar->height())).toImage());
    }
    QImage styleSheet(styles[0].width(), (styles[0].height() + 4) * 4, QImage::Format_ARGB32);
    styleSheet.fill(Qt::white);
    QPainter stylePainter(&styleSheet);
    for (int i = 0; i < 4; ++i)
        stylePainter.drawImage(0, i * (styles[0].height() + 4), styles[i]);
    stylePainter.end();
    EXPECT_TRUE(styleSheet.save(ScreenshotPath(QStringLiteral("ribbon-styles.png"))));

    // A command's tip as the tooltip window shows it.
    QLabel tip(frame->Commands().Action(25027)->toolTip());
    tip.setWindowFlags(Qt::ToolTip);
    tip.adjustSize();
    EXPECT_TRUE(tip.grab().save(ScreenshotPath(QStringLiteral("ribbon-tip.png"))));
    // The application menu with its recent files, as a user opens it.
    ribbon->AppMenu()->SetRecentFiles({QStringLiteral("/home/user/Videos/holiday.avi")});
    ribbon->AppMenu()->adjustSize();
    EXPECT_TRUE(ribbon->AppMenu()->grab().save(ScreenshotPath(QStringLiteral("ribbon-menu.png"))));
}
