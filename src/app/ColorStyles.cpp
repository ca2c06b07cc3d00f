/*
 * Maps the four style commands to palette names and turns each palette into one Qt style sheet by
 * substituting its colours for "@" placeholders. CColorStyles applies that sheet to the ribbon and
 * toolbar handed to Attach, repolishes the window and records the style in the application
 * settings. A style command does the same, then switches a loaded skin to the matching variant and
 * saves the settings. Call Attach before SetRibbonTheme: otherwise no bar gets the sheet, though
 * the style is still recorded.
 */
#include "app/ColorStyles.h"

#include "app/Skins.h"
#include "controls/CommandIds.h"
#include "controls/RibbonBar.h"
#include "framework/ProductApp.h"

#include <QStyle>
#include <QToolBar>
#include <QWidget>

namespace {

// Each field except iniName is a CSS colour that replaces the "@" placeholder of the same name in
// the sheet. iniName is the lookup key.
struct StylePalette {
    const char* iniName;
    const char* tabRow;
    const char* tabText;
    const char* pageTop;
    const char* pageBottom;
    const char* border;
    const char* captionBack;
    const char* captionText;
    const char* text;
    const char* hot;
    const char* checked;
    const char* systemButton;
    // The ribbon's pages are light in every style: its links keep a colour of
    // their own, whatever colour a skin gives the links of its dark faces.
    const char* link;
};

// Lookup is by exact name, so the order of the rows does not matter.
const StylePalette kPalettes[] = {
    {"OFFICE2007BLUE.INI", "#bfdbff", "#15428b", "#e3edf9", "#c7dbf3", "#8db2e3", "#c2d8f2", "#15428b", "#15428b",
     "#ffe79a", "#ffc36f", "#2b5797", "#0b4fa8"},
    {"OFFICE2007BLACK.INI", "#3d3f43", "#ffffff", "#eceef0", "#c9cdd2", "#8b929b", "#62676e", "#ffffff", "#1f2226",
     "#ffe79a", "#ffc36f", "#1c1e21", "#0b4fa8"},
    {"OFFICE2007AQUA.INI", "#bdeaf2", "#0e5561", "#e6f7fa", "#bfe6ed", "#74c0cc", "#a9dde6", "#0e5561", "#0e5561",
     "#fff0a8", "#ffc978", "#178a9c", "#0c5e70"},
    {"OFFICE2007SILVER.INI", "#e3e6ea", "#3b3f45", "#f7f8fa", "#dadee3", "#a7afba", "#d0d5dc", "#3b3f45", "#2e3238",
     "#ffe79a", "#ffc36f", "#636d79", "#0b4fa8"},
};

const StylePalette* FindPalette(const QString& iniName)
{
    for (const StylePalette& p : kPalettes) {
        // The comparison is case-sensitive: "office2007blue.ini" finds nothing, and
        // RibbonStyleSheet then returns an empty sheet.
        if (iniName == QLatin1String(p.iniName))
            return &p;
    }
    return nullptr;
}

// Re-applies the sheets to a whole window tree, as a repaint of frame and children.
void Repolish(QWidget* root)
{
    if (!root)
        return;
    // Unpolishing and polishing again makes the style re-read its sheet rules. findChildren is
    // recursive, so every descendant is redone, not just direct children.
    root->style()->unpolish(root);
    root->style()->polish(root);
    for (QWidget* child : root->findChildren<QWidget*>()) {
        child->style()->unpolish(child);
        child->style()->polish(child);
    }
    // Schedules a repaint of the root; the children are not updated here.
    root->update();
}

} // namespace

QString RibbonStyleIniName(int style)
{
    switch (style) {
    case cmd::kStyleBlue: return QStringLiteral("OFFICE2007BLUE.INI");
    case cmd::kStyleBlack: return QStringLiteral("OFFICE2007BLACK.INI");
    case cmd::kStyleAqua: return QStringLiteral("OFFICE2007AQUA.INI");
    case cmd::kStyleSilver: return QStringLiteral("OFFICE2007SILVER.INI");
    // An unknown command gives an empty name, which FindPalette cannot match, so the sheet comes
    // out empty too.
    default: return {};
    }
}

QString RibbonStyleSheet(const QString& iniName)
{
    const StylePalette* p = FindPalette(iniName);
    if (!p)
        return {};
    // Every "@name" token below must have an entry in values, or it stays in the sheet as literal
    // text and that rule's colour is lost.
    QString sheet = QStringLiteral(R"(
#RibbonBar, #RibbonTabRow { background: @tabRow; }
QToolButton#RibbonTabButton { color: @tabText; background: transparent; padding: 3px 11px;
    border: 1px solid transparent; border-bottom: none; border-top-left-radius: 3px; border-top-right-radius: 3px; }
QToolButton#RibbonTabButton:hover { background: @pageTop; }
QToolButton#RibbonTabButton:checked { background: @pageTop; color: @text; border-color: @border; }
QToolButton#RibbonTabButton:disabled { color: #8a8f96; }
QToolButton#RibbonSystemButton { background: @systemButton; color: #ffffff; font-weight: bold;
    border: 1px solid @systemButton; border-radius: 3px; padding: 2px 10px; }
QToolButton#RibbonSystemButton:hover { background: @hot; color: #000000; }
QToolButton#RibbonQuickAccessButton, QToolButton#RibbonTabRowButton, QToolButton#RibbonMinimizeButton {
    color: @tabText; background: transparent; border: 1px solid transparent; border-radius: 2px; padding: 1px 3px; }
QToolButton#RibbonQuickAccessButton:hover, QToolButton#RibbonTabRowButton:hover, QToolButton#RibbonMinimizeButton:hover {
    background: @hot; color: #000000; }
QToolButton#RibbonQuickAccessButton:disabled, QToolButton#RibbonTabRowButton:disabled { color: #8a8f96; }
#RibbonPages, #RibbonPage, #RibbonPagePopup { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
    stop:0 @pageTop, stop:1 @pageBottom); }
#RibbonPages { border-top: 1px solid @border; border-bottom: 1px solid @border; }
QFrame#RibbonGroup { background: transparent; border: 1px solid @border; border-radius: 3px; }
#RibbonGroup QLabel { color: @text; }
QLabel#RibbonGroupCaption { background: @captionBack; color: @captionText; border: none;
    border-top: 1px solid @border; padding: 1px 6px; }
QFrame#RibbonSeparator { color: @border; }
QToolButton#RibbonLargeButton, QToolButton#RibbonSmallButton, QToolButton#RibbonBitmapLink {
    color: @text; background: transparent; border: 1px solid transparent; border-radius: 3px; padding: 1px 2px; }
QToolButton#RibbonLargeButton:hover, QToolButton#RibbonSmallButton:hover, QToolButton#RibbonBitmapLink:hover {
    background: @hot; border-color: #d9b85a; }
QToolButton#RibbonLargeButton:pressed, QToolButton#RibbonSmallButton:pressed,
QToolButton#RibbonLargeButton:checked, QToolButton#RibbonSmallButton:checked {
    background: @checked; border-color: #c28a3a; }
QToolButton#RibbonLargeButton:disabled, QToolButton#RibbonSmallButton:disabled { color: #8a8f96; }
QToolButton#RibbonHyperlink { color: @link; }
QToolButton#RibbonHyperlink:disabled { color: #8a8f96; }
QToolButton#RibbonLargeButton[popupMode="1"], QToolButton#RibbonSmallButton[popupMode="1"] { padding-right: 12px; }
QToolButton#RibbonLargeButton::menu-button, QToolButton#RibbonSmallButton::menu-button { width: 11px;
    background: transparent; border: 1px solid transparent; border-top-right-radius: 3px; border-bottom-right-radius: 3px; }
QToolButton#RibbonLargeButton::menu-button:hover, QToolButton#RibbonSmallButton::menu-button:hover {
    background: @hot; border-color: #d9b85a; }
QToolButton#RibbonLargeButton::menu-button:pressed, QToolButton#RibbonSmallButton::menu-button:pressed {
    background: @checked; border-color: #c28a3a; }
QProgressBar { border: 1px solid @border; border-radius: 2px; background: #ffffff; }
/* A box that takes no typing (the output folder, which Browse... chooses) is filled with the face, not white. */
QLineEdit[readOnly="true"] { background: @pageBottom; border: 1px solid @border; color: @text; }
QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #9be27f, stop:1 #3fa62c); }
CRibbonGallery { background: #ffffff; border: 1px solid @border; qproperty-hotColor: @hot;
    qproperty-checkedColor: @checked; qproperty-frameColor: @border; }
QToolBar#Standard { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @pageTop, stop:1 @pageBottom);
    border: none; border-bottom: 1px solid @border; spacing: 2px; }
QToolBar#Standard QToolButton { color: @text; background: transparent; border: 1px solid transparent;
    border-radius: 2px; padding: 1px 3px; }
QToolBar#Standard QToolButton:hover { background: @hot; }
QToolBar#Standard QToolButton:disabled { color: #8a8f96; }
)");
    // No placeholder name is a prefix of another ("@tabText" differs from "@text" in case), so the
    // order of replacement does not matter. A new name such as "@page" would corrupt "@pageTop"
    // and "@pageBottom".
    const std::pair<const char*, const char*> values[] = {
        {"@tabRow", p->tabRow},         {"@tabText", p->tabText},         {"@pageTop", p->pageTop},
        {"@pageBottom", p->pageBottom}, {"@border", p->border},           {"@captionBack", p->captionBack},
        {"@captionText", p->captionText}, {"@text", p->text},             {"@hot", p->hot},
        {"@checked", p->checked},       {"@systemButton", p->systemButton}, {"@link", p->link},
    };
    // Example: in the blue palette every "@tabRow" becomes "#bfdbff", and "@hot" becomes
    // "#ffe79a".
    for (const auto& [name, value] : values)
        sheet.replace(QLatin1String(name), QLatin1String(value));
    return sheet;
}

CColorStyles::CColorStyles(QWidget* window, CSkins* skins)
    : m_window(window)
    , m_skins(skins)
{
    // The stored style, with 0 passed as the default.
    m_style = AppSetting(&CAppSettings::RibbonStyle, m_style);
}

void CColorStyles::Attach(CRibbonBar* ribbon, QToolBar* toolbar)
{
    m_ribbon = ribbon;
    m_toolbar = toolbar;
}

int CColorStyles::CurrentStyle() const
{
    // Reads the settings each time, so a change made there is seen; m_style is only the default
    // passed in.
    return AppSetting(&CAppSettings::RibbonStyle, m_style);
}

void CColorStyles::SetRibbonTheme(int style, bool initial)
{
    const QString sheet = RibbonStyleSheet(RibbonStyleIniName(style));
    // An unknown style leaves the colours as they are, as the command bars did.
    if (!sheet.isEmpty()) {
        if (m_ribbon)
            m_ribbon->setStyleSheet(sheet);
        if (m_toolbar)
            m_toolbar->setStyleSheet(sheet);
    }
    // The initial call skips repolishing the whole window tree; later calls run it so widgets
    // outside the two bars are redone as well.
    if (!initial)
        Repolish(m_window);
    // Recorded even when the sheet was empty and nothing changed on screen.
    m_style = style;
    // Updates only the settings held in memory; OnRibbonStyle is what saves them.
    if (CProductApp* app = CProductApp::Instance())
        app->Settings().RibbonStyle = style;
}

void CColorStyles::OnRibbonStyle(int id)
{
    // The same style returns at once: no repolish, no skin change, no save.
    if (id == CurrentStyle())
        return;
    SetRibbonTheme(id, false);
    // The skin gets the same command id; an unloaded or missing skin is left alone.
    if (m_skins && m_skins->IsLoaded())
        m_skins->ApplySkin(id, false);
    // Saved last, after both the theme and the skin have changed.
    if (CProductApp* app = CProductApp::Instance())
        app->SaveSettings();
}
