#pragma once

#include <QList>
#include <QString>

class CColorStyles;
class CProductApp;
class CRibbonCommands;
class QMenu;

// The colour variant of a skin that goes with a style command: the file
// name of the variant inside the skin's own folder; empty for other commands.
QString SkinIniName(const QString& skinPath, int style);

// Loads a skin (a Qt style sheet) with one of its colour variants into the
// whole application; an empty ini loads the sheet's own colours. The sheet
// may declare colours as "/* @name = value */" and use them as @name; a
// variant file gives new values, one "name=value" a line. False when the
// sheet or the named variant cannot be read; the application is then left
// as it was. An empty path unloads the skin.
bool LoadSkin(const QString& path, const QString& ini);

// The skins of the skins folder and the one the application wears.
class CSkins {
public:
    explicit CSkins(CProductApp* app);

    // Loads the skin named by the Skin setting (the first skin when the
    // name is not in the list) with the variant for the style.
    bool ApplySkin(int style, bool initial);
    void Unload();
    bool IsLoaded() const { return m_loaded; }
    const QString& LoadedPath() const { return m_loadedPath; }
    const QString& LoadedIni() const { return m_loadedIni; }

    // The index of a skin name in the list; a name kept from a skin file of
    // another kind (".cjstyles", ".msstyles") finds the style sheet of the same name.
    int FindSkinIndex(const QString& name) const;
    // The styles whose colour variant the skin has.
    QList<int> SkinVariants(int index) const;

    // One entry per skin, with its colour variants as a sub-menu; choosing
    // one wears it at once and saves it in the Skin setting.
    void FillSkinMenu(QMenu* menu, CRibbonCommands& commands, CColorStyles* styles);
    void SelectSkin(int index, int style, CColorStyles* styles);

private:
    void UpdateMenuChecks(QMenu* menu, CColorStyles* styles);

    CProductApp* m_app;
    bool m_loaded = false;
    QString m_loadedPath;
    QString m_loadedIni;
};
