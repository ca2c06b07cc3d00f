#pragma once

#include "app/RibbonBuilder.h"

#include <QObject>

#include <memory>

class CColorStyles;
class CRibbonCommands;
class CSkins;
class CTrayController;
class QBoxLayout;
class QWidget;

// The command bars of a main window: the ribbon and "Standard" toolbar over
// one set of commands, the colour styles, the skin, the tray icon and F1.
// It answers the commands that belong to these itself.
class CRibbonFrame : public QObject {
    Q_OBJECT
public:
    // Wears the saved skin at once, before any bar exists.
    explicit CRibbonFrame(QWidget* window, CRibbonDeviceInfo devices = {});
    ~CRibbonFrame() override;

    // Builds the bars and puts them at the top of the layout.
    void Build(QBoxLayout* layout);

    CRibbonCommands& Commands() { return *m_commands; }
    CRibbonParts& Parts() { return m_parts; }
    CColorStyles& Styles() { return *m_styles; }
    CSkins& Skins() { return *m_skins; }
    CTrayController* Tray() const { return m_tray; }

    // The update pass over ribbon, toolbar and menus.
    void UpdateCommandBars();

private:
    void OnCommand(int id);

    QWidget* m_window;
    CRibbonDeviceInfo m_devices;
    CRibbonCommands* m_commands;
    std::unique_ptr<CSkins> m_skins;
    std::unique_ptr<CColorStyles> m_styles;
    CTrayController* m_tray = nullptr;
    CRibbonParts m_parts;
};
