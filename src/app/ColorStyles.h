#pragma once

#include <QString>

class CRibbonBar;
class CSkins;
class QToolBar;
class QWidget;

// "OFFICE2007BLUE.INI" and its kin: the colour description of a style
// command; empty for any other command.
QString RibbonStyleIniName(int style);
// The style sheet of the ribbon and toolbar for a colour description; empty
// when the name is unknown.
QString RibbonStyleSheet(const QString& iniName);

// The four colour styles of the command bars, and the style command that
// also gives a loaded skin its matching colour variant.
class CColorStyles {
public:
    CColorStyles(QWidget* window, CSkins* skins);

    void Attach(CRibbonBar* ribbon, QToolBar* toolbar);
    void SetRibbonTheme(int style, bool initial);
    // The style commands; nothing when the style is the current one.
    void OnRibbonStyle(int id);
    int CurrentStyle() const;

private:
    QWidget* m_window;
    CSkins* m_skins;
    CRibbonBar* m_ribbon = nullptr;
    QToolBar* m_toolbar = nullptr;
    int m_style = 0;
};
