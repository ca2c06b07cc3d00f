/*
 * Checks how skin sheets and colour styles are chosen and applied. Pure name mappings come first:
 * a skin path and a style give a variant ini. A fixture then writes a small skins folder, scans it
 * through the counting app and drives CSkins, CColorStyles and the skin menu against the
 * application-wide style sheet. Each fixture test sets the stored skin name or style in the app's
 * settings before ApplySkin reads them. Saves are counted through app.m_saves, and the global
 * sheet is cleared before and after each test, so no test sees another's skin.
 */
#include "support/QtPrinters.h"

#include "app/ColorStyles.h"
#include "app/Skins.h"
#include "controls/CommandIds.h"
#include "controls/RibbonBar.h"
#include "controls/RibbonCommands.h"
#include "framework/ProductApp.h"
#include "support/CountingApp.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolBar>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// One row of the variant table: a skin path, a colour style command, and the ini name SkinIniName
// must return for them.
struct IniCase {
    const char* path;
    int style;
    const char* ini;
};
// The old .cjstyles name and Vista.qss pick the same variants. On Vista, aqua falls to the silver
// file and black to NormalBlack2, while Graphite keeps one file per style. A style number no table
// knows (12345) gives an empty name.
const IniCase kIniCases[] = {
    {"/skins/vista.cjstyles", cmd::kStyleAqua, "NormalSilver.ini"},
    {"/skins/vista.cjstyles", cmd::kStyleBlack, "NormalBlack2.ini"},
    {"/skins/vista.cjstyles", cmd::kStyleBlue, "NormalBlue.ini"},
    {"/skins/Vista.qss", cmd::kStyleBlack, "NormalBlack2.ini"},
    {"/skins/Vista.qss", cmd::kStyleSilver, "NormalSilver.ini"},
    {"/skins/Graphite.qss", cmd::kStyleAqua, "NormalAqua.ini"},
    {"/skins/Graphite.qss", cmd::kStyleBlack, "NormalBlack.ini"},
    {"/skins/Graphite.qss", 12345, ""},
};

TEST(SkinIni, VariantFollowsTheStyleAndTheVistaSkin)
{
    for (const auto& c : kIniCases) {
        // Names the failing row, since one loop covers every case.
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.style));
        EXPECT_EQ(SkinIniName(QString::fromUtf8(c.path), c.style), QString::fromUtf8(c.ini));
    }
}

TEST(ColorStyleIni, EachStyleHasItsColourDescription)
{
    EXPECT_EQ(RibbonStyleIniName(cmd::kStyleBlue), QStringLiteral("OFFICE2007BLUE.INI"));
    EXPECT_EQ(RibbonStyleIniName(cmd::kStyleBlack), QStringLiteral("OFFICE2007BLACK.INI"));
    EXPECT_EQ(RibbonStyleIniName(cmd::kStyleAqua), QStringLiteral("OFFICE2007AQUA.INI"));
    EXPECT_EQ(RibbonStyleIniName(cmd::kStyleSilver), QStringLiteral("OFFICE2007SILVER.INI"));
    // 32774 is none of the four style commands, so no colour description exists for it.
    EXPECT_TRUE(RibbonStyleIniName(32774).isEmpty());
    for (int style : {cmd::kStyleBlue, cmd::kStyleBlack, cmd::kStyleAqua, cmd::kStyleSilver}) {
        const QString sheet = RibbonStyleSheet(RibbonStyleIniName(style));
        EXPECT_FALSE(sheet.isEmpty()) << style;
        // A '@' left in the sheet would be a placeholder the ini did not fill.
        EXPECT_FALSE(sheet.contains(QLatin1Char('@'))) << "every colour filled in";
    }
}

// A skins folder: Vista with a silver variant only, a plain skin, and a broken one.
struct SkinsFixture : ::testing::Test {
    CCountingApp app;
    QTemporaryDir root;
    // Initialised from root, so root must stay declared above it; skins likewise needs app built
    // first.
    QString folder = root.filePath(QStringLiteral("Skins"));
    CSkins skins{&app};

    // Names may hold subfolders (Vista/...) or climb out with "..", so the parent folder is made
    // first. On a failed open, ASSERT_TRUE ends only this helper, not the test.
    void Write(const QString& name, const QByteArray& text)
    {
        const QString path = folder + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    void SetUp() override
    {
        // The sheet carries its own default for @accent in a comment, and the variant inis
        // override it with their Colors entries. No black variant file is written for Vista, which
        // a later test relies on.
        Write(QStringLiteral("Vista.qss"), "/* @accent = #111111 */\nQDialog { background: @accent; }\n");
        Write(QStringLiteral("Vista/NormalSilver.ini"), "[Colors]\naccent=#222222\n");
        Write(QStringLiteral("Vista/NormalBlue.ini"), "[Colors]\naccent=#333333\n");
        Write(QStringLiteral("Plain.qss"), "QDialog { background: #444444; }\n");
        // The app's skin list is built from the folder before any test calls ApplySkin; clearing
        // the global sheet starts each test unskinned.
        app.ScanSkins(folder);
        qApp->setStyleSheet(QString());
    }
    void TearDown() override { qApp->setStyleSheet(QString()); }
};

TEST_F(SkinsFixture, StoredSkinOfTheOldKindWearsTheSheetOfItsName)
{
    app.Settings().Skin = QStringLiteral("vista.cjstyles");
    // The stored old-kind name resolves to Vista.qss and aqua to its silver variant, so #222222
    // replaces @accent.
    ASSERT_TRUE(skins.ApplySkin(cmd::kStyleAqua, true));
    EXPECT_EQ(QFileInfo(skins.LoadedPath()).fileName(), QStringLiteral("Vista.qss"));
    EXPECT_EQ(skins.LoadedIni(), QStringLiteral("NormalSilver.ini"));
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("background: #222222")));
    EXPECT_FALSE(qApp->styleSheet().contains(QStringLiteral("@accent;")));
}

TEST_F(SkinsFixture, MissingVariantLoadsTheSheetsOwnColours)
{
    app.Settings().Skin = QStringLiteral("Vista.qss");
    // Black asks for NormalBlack2.ini, which SetUp never wrote, so the load falls back to the
    // sheet's own #111111 and still succeeds.
    ASSERT_TRUE(skins.ApplySkin(cmd::kStyleBlack, false)) << "NormalBlack2.ini is not there";
    EXPECT_TRUE(skins.LoadedIni().isEmpty());
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("background: #111111")));
}

TEST_F(SkinsFixture, UnknownNameWearsTheFirstSkin)
{
    app.Settings().Skin = QStringLiteral("nothing.qss");
    ASSERT_TRUE(skins.ApplySkin(cmd::kStyleBlue, true));
    // With no skin of the stored name, the first of the scanned names is worn.
    EXPECT_EQ(QFileInfo(skins.LoadedPath()).fileName(), app.SkinNames().first());
}

TEST_F(SkinsFixture, EmptyOrBrokenSkinsLeaveTheProgramUnskinned)
{
    // A folder that does not exist leaves the skin list empty, so there is nothing to load.
    app.ScanSkins(root.filePath(QStringLiteral("none")));
    EXPECT_FALSE(skins.ApplySkin(cmd::kStyleBlue, true));
    EXPECT_TRUE(qApp->styleSheet().isEmpty());

    // The ".." puts the file in root/Broken, beside Skins. A sheet of only blanks counts as a
    // failure, not as an empty skin.
    Write(QStringLiteral("../Broken/Empty.qss"), "   \n");
    app.ScanSkins(root.filePath(QStringLiteral("Broken")));
    EXPECT_FALSE(skins.ApplySkin(cmd::kStyleBlue, true));
    EXPECT_FALSE(skins.IsLoaded());
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

TEST_F(SkinsFixture, SkinMenuSwitchesAtOnceAndSaves)
{
    app.Settings().Skin = QStringLiteral("Vista.qss");
    app.Settings().RibbonStyle = cmd::kStyleBlue;
    skins.ApplySkin(cmd::kStyleBlue, true);
    QWidget window;
    CColorStyles styles(&window, &skins);
    CRibbonCommands commands;
    QMenu menu;
    // Skins with variant files get a submenu here, others a single action.
    skins.FillSkinMenu(&menu, commands, &styles);

    // Vista offers the styles its variants serve (its aqua is its silver); Plain is a plain entry.
    QMenu* vista = nullptr;
    QAction* plain = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->menu())
            vista = action->menu();
        else if (action->text() == QStringLiteral("Plain"))
            plain = action;
    }
    ASSERT_NE(vista, nullptr);
    ASSERT_NE(plain, nullptr);
    QStringList variants;
    for (QAction* action : vista->actions())
        variants << action->text();
    EXPECT_EQ(variants, (QStringList{QStringLiteral("Blue"), QStringLiteral("Aqua"), QStringLiteral("Silver")}));
    // Check marks are set when the menu is about to show, so the signal is emitted before they are
    // read.
    emit menu.aboutToShow();
    EXPECT_TRUE(vista->actions()[0]->isChecked());

    plain->trigger();
    EXPECT_EQ(app.Settings().Skin, QStringLiteral("Plain.qss"));
    // Picking a skin stores its name, saves the settings once and changes the sheet at once.
    EXPECT_EQ(app.m_saves, 1);
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("#444444")));
    emit menu.aboutToShow();
    EXPECT_TRUE(plain->isChecked());
    EXPECT_FALSE(vista->actions()[0]->isChecked());

    // A variant also switches the colour style.
    vista->actions()[2]->trigger();
    // Index 2 is Silver in the Blue, Aqua, Silver order checked above. So the skin stays Vista,
    // the style becomes silver and the save count reaches 2.
    EXPECT_EQ(app.Settings().Skin, QStringLiteral("Vista.qss"));
    EXPECT_EQ(app.Settings().RibbonStyle, cmd::kStyleSilver);
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("#222222")));
    EXPECT_EQ(app.m_saves, 2);
}

TEST_F(SkinsFixture, StyleCommandRecoloursAndGivesTheSkinItsVariant)
{
    app.Settings().Skin = QStringLiteral("Vista.qss");
    app.Settings().RibbonStyle = cmd::kStyleBlue;
    skins.ApplySkin(cmd::kStyleBlue, true);
    QWidget window;
    CRibbonBar ribbon(&window);
    QToolBar toolbar(&window);
    CColorStyles styles(&window, &skins);
    styles.Attach(&ribbon, &toolbar);
    // Makes blue the current theme, so the first OnRibbonStyle below finds nothing to change.
    styles.SetRibbonTheme(cmd::kStyleBlue, true);

    styles.OnRibbonStyle(cmd::kStyleBlue);
    EXPECT_EQ(app.m_saves, 0) << "the current style again does nothing";

    styles.OnRibbonStyle(cmd::kStyleAqua);
    EXPECT_EQ(app.Settings().RibbonStyle, cmd::kStyleAqua);
    EXPECT_EQ(app.m_saves, 1);
    // Ribbon and toolbar both get the sheet built from the aqua ini, compared by full text.
    EXPECT_EQ(ribbon.styleSheet(), RibbonStyleSheet(QStringLiteral("OFFICE2007AQUA.INI")));
    EXPECT_EQ(toolbar.styleSheet(), ribbon.styleSheet());
    // Vista's aqua is its silver.
    EXPECT_EQ(skins.LoadedIni(), QStringLiteral("NormalSilver.ini"));
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("#222222")));
}

TEST_F(SkinsFixture, FailedSkinIsNotTriedAgainByStyleCommands)
{
    app.ScanSkins(root.filePath(QStringLiteral("none")));
    // This ApplySkin fails on an empty list; rescanning the real folder afterwards must not make
    // the style command retry it.
    skins.ApplySkin(cmd::kStyleBlue, true);
    app.ScanSkins(folder);
    QWidget window;
    CColorStyles styles(&window, &skins);
    app.Settings().RibbonStyle = cmd::kStyleBlue;
    styles.OnRibbonStyle(cmd::kStyleBlack);
    EXPECT_FALSE(skins.IsLoaded());
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    // The one save is the style change itself; the skin stays unloaded and the global sheet empty.
    EXPECT_EQ(app.m_saves, 1);
}

} // namespace
