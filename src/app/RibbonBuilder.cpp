/*
 * Builds the main window's ribbon, the tray menu, the Options and style menus, and the standard
 * toolbar, all from one CRibbonCommands set. DefineCommands runs first and gives each command its
 * text, icon and tooltip. After that the build steps only look up actions by id and place them, so
 * every control with the same id shares one action. The parts the window updates later (tabs,
 * labels, progress bars, run buttons, gallery, edits) come back in CRibbonParts. Lambdas connected
 * here hold a pointer to the commands, not to the builder. Free helpers resolve command icons,
 * open the site and support links, and start the updater through a replaceable process starter.
 */
#include "app/RibbonBuilder.h"

#include "app/ConverterApp.h"
#include "controls/CommandIds.h"
#include "controls/RibbonBar.h"
#include "controls/RibbonCommands.h"
#include "controls/RibbonControls.h"
#include "controls/RibbonGallery.h"
#include "framework/BuildConfig.h"
#include "framework/ProductApp.h"
#include "framework/SupportReport.h"
#include "platform/UrlOpener.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QProxyStyle>
#include <QToolBar>
#include <QToolButton>

namespace {


// Maps a command id to a desktop theme icon name (empty for none) and the base name of our own SVG
// in the resources.
struct IconSource {
    int id;
    const char* theme;
    const char* file;
};

// Standard actions take the desktop's icon; the rest are ours.
const IconSource kIcons[] = {
    {cmd::kOpenFiles, "document-open", "open"},
    {cmd::kAddFiles, "", "add-files"},
    {cmd::kAddFolder, "", "add-folder"},
    {cmd::kCreateFolder, "", "add-folder"},
    {cmd::kAddDvd, "media-optical", "dvd"},
    {cmd::kCloseFiles, "", "close-file"},
    {cmd::kCloseAllFiles, "", "close-all"},
    {cmd::kFileInfo, "dialog-information", "info"},
    {cmd::kConvertFiles, "", "convert"},
    {cmd::kStartConversion, "", "start"},
    {cmd::kStopConversion, "", "stop"},
    {cmd::kContinueConversion, "", "start"},
    {cmd::kPauseContinue, "", "pause"},
    {cmd::kStopMenu, "", "stop"},
    {cmd::kDeviceGallery, "", "devices"},
    {cmd::kDownloadNow, "", "download"},
    {cmd::kBrowseOutputFolder, "folder-open", "browse"},
    {cmd::kAbout, "help-about", "about"},
    {cmd::kDonate, "", "donate"},
    {cmd::kLogo, "", "logo"},
    {cmd::kSystemButton, "", "app-button"},
    {cmd::kStylePopup, "", "style"},
    {cmd::kOptionsPopup, "", "options"},
    {cmd::kStyleBlue, "", "style-blue"},
    {cmd::kStyleBlack, "", "style-black"},
    {cmd::kStyleAqua, "", "style-aqua"},
    {cmd::kStyleSilver, "", "style-silver"},
    {cmd::kMinimizeToTray, "", "tray"},
    {cmd::kTrayMinimizeRestore, "", "tray"},
    {cmd::kOptions, "preferences-system", "options"},
    {cmd::kCloseApplication, "application-exit", "exit"},
    {cmd::kExit, "application-exit", "exit"},
    {cmd::kFormatFirst + 9, "", "format-psp"},
};

// For example, "open" becomes ":/images/ribbon/open.svg".
QString OwnImagePath(const char* file) { return QStringLiteral(":/images/ribbon/%1.svg").arg(QLatin1String(file)); }
QIcon OwnIcon(const char* file) { return QIcon(OwnImagePath(file)); }

// Our own picture of a command, for the tooltips.
QString CommandImagePath(int id)
{
    // The first entry with this id wins. The add-folder and create-folder commands share a file,
    // so both get the same picture.
    for (const IconSource& source : kIcons) {
        if (source.id == id)
            return OwnImagePath(source.file);
    }
    // Commands missing from the table get no rich tooltip in DefineCommands.
    return {};
}

ProcessStarter& Starter()
{
    // A function-local static: it starts empty until SetProcessStarter assigns it.
    static ProcessStarter starter;
    return starter;
}

// Tips wake up later than Qt's default, as the ribbon's own tips always did.
class CToolTipDelayStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        // Every other hint is left to the wrapped style.
        if (hint == QStyle::SH_ToolTip_WakeUpDelay)
            return 900;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// Start, Stop and Continue take each other's place as the run starts, stops
// and pauses: the second press of a double click lands on the button the
// first one put there, or on Convert again before the run has begun, and a
// double click would stop the run it began. That press is dropped; the first
// click alone counts.
class CSingleClickOnly final : public QObject {
public:
    explicit CSingleClickOnly(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning true swallows the double click. Every other event passes on to the button.
        return event->type() == QEvent::MouseButtonDblClick;
    }
};

} // namespace

QIcon CommandIcon(int id)
{
    // Device ids map to the device's picture by their offset. For example, kDeviceFirst + 2
    // becomes DeviceImage(2).
    if (id >= cmd::kDeviceFirst && id <= cmd::kDeviceLast)
        return QIcon(DeviceImage(id - cmd::kDeviceFirst));
    for (const IconSource& source : kIcons) {
        if (source.id != id)
            continue;
        // With a theme name, the desktop's icon is used when the theme has one, and our own file
        // is the fallback.
        if (*source.theme)
            return QIcon::fromTheme(QLatin1String(source.theme), OwnIcon(source.file));
        return OwnIcon(source.file);
    }
    // Reached only by format ids not in the table; they share the generic format picture.
    if (id >= cmd::kFormatFirst && id <= cmd::kFormatLast)
        return OwnIcon("format-psp");
    // Any other id gets a null icon.
    return {};
}

QPixmap DeviceImage(int device)
{
    // Only the PSP has a picture of its own in this build.
    const char* file = device == 2 ? "device-psp" : "devices";
    // Every device without its own file gets the shared devices picture at the gallery's 51×36
    // size.
    return QIcon(OwnIcon(file)).pixmap(QSize(51, 36));
}

QUrl SiteLinkUrl(const QString& partner)
{
    return QUrl(CConverterApp::AppendPartner(QStringLiteral("https://" PALLENDO_SITE_NAME "/"), partner));
}

void OpenSiteLink()
{
    const CProductApp* app = CProductApp::Instance();
    // Without an application instance, no partner is passed.
    OpenUrl(SiteLinkUrl(app ? app->Settings().Partner : QString()));
}

void OpenSupportLetter() { OpenUrl(QUrl(BuildSupportMailto(kReasonCustomerRequest))); }

QString UpdaterPath()
{
    const CProductApp* app = CProductApp::Instance();
    // The file name is appended without a separator, so ProgramFolder() must already end with one.
    // Without an application the path is empty.
    return app ? app->ProgramFolder() + QStringLiteral("Updater.exe") : QString();
}

bool CheckForUpdates()
{
    const QString path = UpdaterPath();
    // False when there is no path or no such file. The updater is then not started.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    // The result of StartProgram is not checked: true means only that a start was asked for.
    StartProgram(path, {QStringLiteral("/autocheck")});
    return true;
}

void SetProcessStarter(ProcessStarter starter) { Starter() = std::move(starter); }

bool StartProgram(const QString& program, const QStringList& arguments)
{
    // A starter set by SetProcessStarter takes over every start. Otherwise the program runs
    // detached from this process.
    if (Starter())
        return Starter()(program, arguments);
    return QProcess::startDetached(program, arguments);
}

CRibbonBuilder::CRibbonBuilder(CRibbonCommands& commands, int langId, CRibbonDeviceInfo devices)
    : m_commands(commands)
    , m_langId(langId)
    , m_devices(std::move(devices))
{
}

void CRibbonBuilder::DefineCommands()
{
    // Commands whose string is "description\ncaption".
    const int described[] = {cmd::kOpenFiles, cmd::kAddFiles, cmd::kAddFolder, cmd::kCreateFolder, cmd::kAddDvd,
                             cmd::kCloseFiles, cmd::kCloseAllFiles, cmd::kFileInfo, cmd::kConvertFiles,
                             cmd::kStartConversion, cmd::kStopConversion, cmd::kContinueConversion,
                             cmd::kDeviceGallery, cmd::kDownloadNow, cmd::kBrowseOutputFolder, cmd::kAbout,
                             cmd::kDonate, cmd::kTechnicalSupport, cmd::kCheckForUpdates, cmd::kVisitSite};
    for (int id : described) {
        // The string is split into its caption and description. The caption becomes the action's
        // text, and the description goes into the rich tooltip.
        const CCommandText text = SplitCommandText(Text(id));
        QAction* action = m_commands.Define(id, text.caption, text.description);
        action->setIcon(CommandIcon(id));
        if (const QString image = CommandImagePath(id); !image.isEmpty())
            action->setToolTip(RibbonToolTip(text.caption, text.description, 180, image));
    }
    // "Add folder" shows the image of "Create folder".
    m_commands.Action(cmd::kAddFolder)->setIcon(CommandIcon(cmd::kCreateFolder));
    // Only the formats of the format device get actions. Format number 9, for example, becomes the
    // command kFormatFirst + 9.
    for (int format : m_devices.formatDeviceFormats) {
        const int id = cmd::kFormatFirst + format;
        const CCommandText text = SplitCommandText(Text(id));
        m_commands.Define(id, text.caption, text.description)->setIcon(CommandIcon(id));
    }
    for (int device : m_devices.galleryDevices) {
        // The device button's caption is the tooltip part of the device string.
        const int id = cmd::kDeviceFirst + device;
        const CGalleryItemText text = ParseGalleryItemText(Text(id));
        m_commands.Define(id, text.tooltip, text.description)->setIcon(CommandIcon(id));
    }
    const struct {
        int id;
        int text;
    } plain[] = {
        {cmd::kStyleBlue, 33152},          {cmd::kStyleBlack, 33153},    {cmd::kStyleAqua, 33154},
        {cmd::kStyleSilver, 33155},        {cmd::kMinimizeToTray, 33156}, {cmd::kStylePopup, 33161},
        {cmd::kTrayMinimizeRestore, 33162}, {cmd::kExit, 33163},          {cmd::kAddDvdFromDisk, 33170},
        {cmd::kDrivesNotFound, 33169},     {cmd::kRecentDocuments, 33174}, {cmd::kOptions, 33175},
        {cmd::kCloseApplication, 33176},   {cmd::kPauseContinue, 33177}, {cmd::kStopMenu, 33179},
    };
    for (const auto& entry : plain)
        m_commands.Define(entry.id, Text(entry.text))->setIcon(CommandIcon(entry.id));
    m_commands.Action(cmd::kMinimizeToTray)->setCheckable(true);
    // If the translated text is blank, the English word is used instead.
    QString options = Text(33150).trimmed();
    if (options.isEmpty())
        options = QStringLiteral("Options");
    m_commands.Define(cmd::kOptionsPopup, options)->setIcon(CommandIcon(cmd::kOptionsPopup));
    // The tooltip is the product title with no description.
    m_commands.Action(cmd::kLogo)->setToolTip(RibbonToolTip(QStringLiteral(PALLENDO_PRODUCT_TITLE), {}));
    m_commands.Action(cmd::kLogo)->setIcon(CommandIcon(cmd::kLogo));
    // Stays disabled; it only fills the drive menu until drive entries are put before it.
    m_commands.Action(cmd::kDrivesNotFound)->setEnabled(false);
}

QMenu* CRibbonBuilder::StyleMenu(QWidget* parent, bool longNames)
{
    auto* menu = new QMenu(parent);
    const int styles[] = {cmd::kStyleBlue, cmd::kStyleBlack, cmd::kStyleAqua, cmd::kStyleSilver};
    const int longTexts[] = {33157, 33158, 33159, 33160};
    // The bound of 4 matches the length of both arrays.
    for (int i = 0; i < 4; ++i) {
        // The long form adds MenuAlias entries owned by this menu, carrying the longer texts. The
        // short form adds the commands' own actions.
        if (longNames)
            menu->addAction(m_commands.MenuAlias(styles[i], Text(longTexts[i]), menu));
        else
            menu->addAction(m_commands.Action(styles[i]));
    }
    return menu;
}

QMenu* CRibbonBuilder::ConversionMenu(QWidget* parent, const QString& pauseText)
{
    auto* menu = new QMenu(parent);
    // The pause entry's text comes from the caller, so the Stop and Continue split buttons each
    // get their own wording.
    menu->addAction(m_commands.MenuAlias(cmd::kPauseContinue, pauseText, menu));
    menu->addAction(m_commands.Action(cmd::kStopMenu));
    return menu;
}

CRibbonParts CRibbonBuilder::BuildRibbon(QWidget* window)
{
    CRibbonParts parts;
    // This has to run first, because every later step only looks up actions by id.
    DefineCommands();
    parts.ribbon = new CRibbonBar(window);
    parts.ribbon->setObjectName(QStringLiteral("TheRibbon"));

    // The Options popup: the tab row's, and the application menu's "Options".
    auto* options = new QMenu(parts.ribbon);
    options->setObjectName(QStringLiteral("OptionsMenu"));
    QMenu* style = StyleMenu(options, false);
    style->setTitle(Text(33151));
    options->addMenu(style);
    parts.skinMenu = options->addMenu(Text(33164));
    parts.skinMenu->setObjectName(QStringLiteral("SkinMenu"));
    options->addSeparator();
    options->addAction(m_commands.Action(cmd::kMinimizeToTray));
    // Must be stored before BuildAppMenu, which puts this same menu under the application menu's
    // Options entry.
    parts.optionsMenu = options;

    BuildAppMenu(parts);
    BuildTabs(parts);

    // Tab row, right end: the Options popup and About.
    parts.ribbon->AddTabRowButton(m_commands.Action(cmd::kOptionsPopup), options, kButtonCaption);
    parts.ribbon->AddTabRowButton(m_commands.Action(cmd::kAbout), nullptr, kButtonIconCaption);

    // Quick-access bar: the style choice.
    QMenu* quickStyles = StyleMenu(parts.ribbon, true);
    quickStyles->setTitle(Text(33161));
    parts.ribbon->AddQuickAccessButton(m_commands.Action(cmd::kStylePopup), quickStyles);

    // The tray menu.
    parts.trayMenu = new QMenu(parts.ribbon);
    parts.trayMenu->setObjectName(QStringLiteral("RClickMenu"));
    parts.trayMenu->addAction(m_commands.Action(cmd::kTrayMinimizeRestore));
    parts.trayMenu->setDefaultAction(m_commands.Action(cmd::kTrayMinimizeRestore));
    parts.trayMenu->addSeparator();
    parts.trayMenu->addAction(m_commands.Action(cmd::kExit));

    // The links do their own thing; nothing routes them.
    QObject::connect(m_commands.Action(cmd::kTechnicalSupport), &QAction::triggered, parts.ribbon, &OpenSupportLetter);
    QObject::connect(m_commands.Action(cmd::kCheckForUpdates), &QAction::triggered, parts.ribbon, &CheckForUpdates);
    QObject::connect(m_commands.Action(cmd::kVisitSite), &QAction::triggered, parts.ribbon, &OpenSiteLink);
    QObject::connect(m_commands.Action(cmd::kLogo), &QAction::triggered, parts.ribbon, &OpenSiteLink);
    return parts;
}

void CRibbonBuilder::BuildAppMenu(CRibbonParts& parts)
{
    CRibbonBar* ribbon = parts.ribbon;
    const CCommandText system = SplitCommandText(Text(cmd::kSystemButton));
    ribbon->SetSystemButton(system.caption, CommandIcon(cmd::kSystemButton),
                            RibbonToolTip(QString(system.caption).remove(QLatin1Char('&')), system.description));
    parts.systemButton = ribbon->SystemButton();
    CRibbonAppMenu* menu = ribbon->AppMenu();
    menu->AddAction(m_commands.Action(cmd::kOpenFiles), nullptr, Text(33165));
    menu->AddAction(m_commands.Action(cmd::kAddFiles), nullptr, Text(33166));
    menu->AddSeparator();
    menu->AddAction(m_commands.Action(cmd::kAddFolder), nullptr, Text(33167));
    // The drive items go in before "Drives not found" once the drives are known.
    auto* dvd = new QMenu(menu);
    dvd->setObjectName(QStringLiteral("AddDvdMenu"));
    dvd->addAction(m_commands.Action(cmd::kDrivesNotFound));
    dvd->addSeparator();
    dvd->addAction(m_commands.Action(cmd::kAddDvdFromDisk));
    menu->AddAction(m_commands.Action(cmd::kAddDvd), dvd, Text(33168));
    menu->AddSeparator();
    menu->AddAction(m_commands.Action(cmd::kCloseFiles), nullptr, Text(33171));
    menu->AddAction(m_commands.Action(cmd::kCloseAllFiles), nullptr, Text(33172));
    menu->AddSeparator();
    menu->AddAction(m_commands.Action(cmd::kFileInfo), nullptr, Text(33173));
    menu->SetRecentTitle(Text(33174));
    menu->AddBottomAction(m_commands.Action(cmd::kOptions), QString(), parts.optionsMenu);
    menu->AddBottomAction(m_commands.Action(cmd::kCloseApplication));
    // Action is called for each recent-file id only for its effect. The handler below reads these
    // actions back with Find, and checks each one for null.
    for (int id = cmd::kRecentFileFirst; id <= cmd::kRecentFileLast; ++id)
        m_commands.Action(id);
    // The builder is gone by the time anything is clicked: hold the commands.
    CRibbonCommands* commands = &m_commands;
    QObject::connect(menu, &CRibbonAppMenu::aboutToShow, menu, [menu, commands] {
        auto* app = dynamic_cast<CConverterApp*>(CProductApp::Instance());
        // The list is read fresh each time the menu opens. Without a CConverterApp, the list is
        // empty.
        menu->SetRecentFiles(app ? app->RecentFiles().Items() : QStringList());
        // Each entry shows whether its command may run now, as the rules say at this moment.
        commands->Update();
        const QList<QToolButton*> buttons = menu->RecentButtons();
        // Buttons past the last recent-file id are left unchanged. With ids First..First+9, for
        // example, only the first ten buttons are set.
        for (int i = 0; i < buttons.size() && cmd::kRecentFileFirst + i <= cmd::kRecentFileLast; ++i) {
            const QAction* action = commands->Find(cmd::kRecentFileFirst + i);
            buttons[i]->setEnabled(action && action->isEnabled());
        }
    });
    QObject::connect(menu, &CRibbonAppMenu::recentFileChosen, menu, [commands](int index) {
        // Negative indexes, and indexes past the id range, are ignored.
        if (index >= 0 && cmd::kRecentFileFirst + index <= cmd::kRecentFileLast)
            commands->Execute(cmd::kRecentFileFirst + index);
    });
}

// Every tab of the ribbon in the order they are shown.
void CRibbonBuilder::BuildTabs(CRibbonParts& parts)
{
    BuildFilesTab(parts);
    BuildDevicesTab(parts);
    BuildFormatsTab(parts);
    // Editor: no groups; selecting it opens the editor.
    parts.tabs[CRibbonParts::kEditor] = parts.ribbon->AddTab(Text(ribbon_text::kTabEditor), kPageEditor);
    BuildConversionTab(parts);
    BuildDownloaderTab(parts);
    BuildHelpTab(parts);
}

// The big Convert button that ends the Files, Devices and Formats tabs.
void CRibbonBuilder::AddConvertGroup(CRibbonTab* tab)
{
    CRibbonGroup* group = tab->AddGroup(Text(ribbon_text::kGroupVideoConversion));
    group->SetControlsCentered(true);
    QToolButton* convert =
        group->AddButton(m_commands.Action(cmd::kConvertFiles), kButtonLarge, {false, FixedWidth(64)});
    // The filter is a child of the button, so it is deleted along with the button.
    convert->installEventFilter(new CSingleClickOnly(convert));
}

void CRibbonBuilder::BuildFilesTab(CRibbonParts& parts)
{
    auto action = [this](int id) { return m_commands.Action(id); };
    CRibbonTab* files = parts.ribbon->AddTab(Text(ribbon_text::kTabFiles), kPageConverter);
    parts.tabs[CRibbonParts::kFiles] = files;
    CRibbonGroup* managing = files->AddGroup(Text(ribbon_text::kGroupFilesManaging));
    managing->AddButton(action(cmd::kOpenFiles), kButtonLarge, {false, 56});
    managing->AddButton(action(cmd::kAddFiles), kButtonLarge, {false, 56});
    managing->AddButton(action(cmd::kAddFolder), kButtonLarge, {true, 56});
    managing->AddButton(action(cmd::kAddDvd), kButtonLarge, {false, 56});
    managing->AddButton(action(cmd::kCloseFiles), kButtonLarge, {true, 56});
    managing->AddButton(action(cmd::kCloseAllFiles), kButtonLarge, {false, 56});
    managing->AddButton(action(cmd::kFileInfo), kButtonLarge, {true, 64});
    AddConvertGroup(files);
}

// Hidden; one button per gallery device.
void CRibbonBuilder::BuildDevicesTab(CRibbonParts& parts)
{
    // Its buttons use the same device commands as the gallery items, so a press works like
    // choosing that device in the gallery.
    CRibbonTab* devices = parts.ribbon->AddTab(Text(ribbon_text::kTabDevices), kPageConverter);
    parts.tabs[CRibbonParts::kDevices] = devices;
    CRibbonGroup* deviceGroup = devices->AddGroup(Text(ribbon_text::kGroupSelectDevice));
    for (int device : m_devices.galleryDevices)
        deviceGroup->AddButton(m_commands.Action(cmd::kDeviceFirst + device), kButtonLarge);
    AddConvertGroup(devices);
    devices->SetVisible(false);
}

// The device gallery and the formats of the device.
void CRibbonBuilder::BuildFormatsTab(CRibbonParts& parts)
{
    CRibbonTab* formats = parts.ribbon->AddTab(Text(ribbon_text::kTabFormats), kPageConverter);
    parts.tabs[CRibbonParts::kFormats] = formats;
    BuildDeviceGallery(formats->AddGroup(Text(ribbon_text::kGroupSelectDevice)), parts);

    CRibbonGroup* formatGroup = formats->AddGroup(Text(ribbon_text::kGroupSelectFormat));
    formatGroup->SetControlsCentered(true);
    // The buttons are added while the group is hidden; after that the group is shown again.
    formatGroup->hide();
    for (int format : m_devices.formatDeviceFormats)
        formatGroup->AddButton(m_commands.Action(cmd::kFormatFirst + format), kButtonLarge, {false, 48});
    formatGroup->show();
    // The group is recorded only when formatDevice is in the range 0 to kDeviceCount - 1.
    // Otherwise it is built but not kept in parts.
    if (m_devices.formatDevice >= 0 && m_devices.formatDevice < CRibbonParts::kDeviceCount)
        parts.formatGroups[static_cast<size_t>(m_devices.formatDevice)] = formatGroup;
    AddConvertGroup(formats);
    // Shown only when the device has at least two formats. With one format or none, the tab stays
    // hidden.
    formats->SetVisible(m_devices.formatDeviceFormats.size() >= 2);
}

void CRibbonBuilder::BuildDeviceGallery(CRibbonGroup* galleryGroup, CRibbonParts& parts)
{
    parts.galleryItems = new CRibbonGalleryItems(QSize(72, 56), parts.ribbon);
    parts.galleryItems->AddLabel(Text(ribbon_text::kGalleryLabel));
    for (int device : m_devices.galleryDevices) {
        const CGalleryItemText text = ParseGalleryItemText(Text(cmd::kDeviceFirst + device));
        CGalleryItem item;
        item.id = cmd::kDeviceFirst + device;
        item.caption = text.caption;
        item.tooltip = text.tooltip;
        item.description = text.description;
        item.image = DeviceImage(device);
        parts.galleryItems->AddItem(item);
    }
    // The gallery is bound to kDeviceGallery. Its tooltip is copied once from that command's
    // action, which DefineCommands has already set.
    parts.deviceGallery = galleryGroup->AddGallery(cmd::kDeviceGallery, parts.galleryItems, QSize(236, 60));
    parts.deviceGallery->SetShowLabels(false);
    parts.deviceGallery->SetPopupSize(QSize(236, 336));
    parts.deviceGallery->setToolTip(m_commands.Action(cmd::kDeviceGallery)->toolTip());
    QAction* galleryAction = m_commands.Action(cmd::kDeviceGallery);
    CRibbonGallery* gallery = parts.deviceGallery;
    // The gallery is not the action's own widget, so it follows the action's enabled state through
    // this connection.
    QObject::connect(galleryAction, &QAction::changed, gallery,
                     [gallery, galleryAction] { gallery->setEnabled(galleryAction->isEnabled()); });
    // A click reaches the device choice as the item's own command.
    CRibbonCommands* commands = &m_commands;
    // The clicked id is the item's device command id (kDeviceFirst + device), which runs as any
    // other command.
    QObject::connect(gallery, &CRibbonGallery::itemClicked, gallery, [commands](int id) { commands->Execute(id); });
}

void CRibbonBuilder::BuildConversionTab(CRibbonParts& parts)
{
    auto action = [this](int id) { return m_commands.Action(id); };
    CRibbonBar* ribbon = parts.ribbon;
    CRibbonTab* conversion = ribbon->AddTab(Text(ribbon_text::kTabConversion), kPageConverter);
    parts.tabs[CRibbonParts::kConversion] = conversion;
    CRibbonGroup* run = conversion->AddGroup(Text(ribbon_text::kGroupVideoConversion));
    run->SetControlsCentered(true);
    const QString separator = QStringLiteral(": ");
    // The labels start with zero placeholders until the run fills them in.
    parts.conversionLabels[0] = run->AddLabel(ribbon_text::kFilesCount, Text(ribbon_text::kFilesCount) + separator + QStringLiteral("00/00"));
    parts.conversionLabels[1] = run->AddLabel(ribbon_text::kTotalDuration, Text(ribbon_text::kTotalDuration) + separator + QStringLiteral("00:00:00/00:00:00"));
    // The bar is 220 wide when the language id is 0 and 176 otherwise.
    parts.progressBars[0] = run->AddProgressBar(1, {false, m_langId == 0 ? 220 : 176});
    // The array indexes name the labels, not their layout order: label 3, the current file, sits
    // before label 2.
    parts.conversionLabels[3] = run->AddLabel(ribbon_text::kCurrentFile, Text(ribbon_text::kCurrentFile) + separator + QStringLiteral("-"), {true, 0});
    parts.conversionLabels[2] = run->AddLabel(ribbon_text::kFileDuration, Text(ribbon_text::kFileDuration) + separator + QStringLiteral("00:00:00/00:00:00"));
    parts.progressBars[1] = run->AddProgressBar(2, {false, 400});
    parts.conversionButtons[0] = run->AddButton(action(cmd::kStartConversion), kButtonLarge, {true, FixedWidth(64)});
    parts.conversionButtons[1] = run->AddSplitButton(action(cmd::kStopConversion), ConversionMenu(ribbon, Text(33177)),
                                                     kButtonLarge, {true, FixedWidth(64)});
    // Only Start is visible at first; the run swaps in Stop or Continue.
    parts.conversionButtons[1]->hide();
    parts.conversionButtons[2] = run->AddSplitButton(action(cmd::kContinueConversion), ConversionMenu(ribbon, Text(33178)),
                                                     kButtonLarge, {true, FixedWidth(64)});
    parts.conversionButtons[2]->hide();
    // This covers all three run buttons, including the two hidden ones, since any of them can be
    // on screen when a double click lands.
    for (QToolButton* button : parts.conversionButtons)
        button->installEventFilter(new CSingleClickOnly(button));
}

void CRibbonBuilder::BuildDownloaderTab(CRibbonParts& parts)
{
    CRibbonTab* downloader = parts.ribbon->AddTab(Text(ribbon_text::kTabDownloader), kPageDownloader);
    parts.tabs[CRibbonParts::kDownloader] = downloader;
    CRibbonGroup* download = downloader->AddGroup(Text(ribbon_text::kGroupVideoDownloader));
    download->SetControlsCentered(true);
    parts.urlEdit = download->AddEdit(cmd::kUrlEdit, Text(33181), {false, 650});
    parts.urlEdit->Edit()->setPlaceholderText(Text(ribbon_text::kUrlHint));
    parts.outputFolderEdit = download->AddEdit(cmd::kOutputFolderEdit, Text(33182), {false, 650});
    // The output folder is changed only through the browse command.
    parts.outputFolderEdit->Edit()->setReadOnly(true);
    for (CRibbonEdit* edit : {parts.urlEdit, parts.outputFolderEdit}) {
        QAction* editAction = m_commands.Action(edit->Id());
        // The edit's enabled state follows its command, found through the edit's own id.
        QObject::connect(editAction, &QAction::changed, edit,
                         [edit, editAction] { edit->setEnabled(editAction->isEnabled()); });
    }
    download->AddButton(m_commands.Action(cmd::kDownloadNow), kButtonIconCaption, {true, 0});
    download->AddButton(m_commands.Action(cmd::kBrowseOutputFolder), kButtonIconCaption);
}

void CRibbonBuilder::BuildHelpTab(CRibbonParts& parts)
{
    auto action = [this](int id) { return m_commands.Action(id); };
    CRibbonTab* help = parts.ribbon->AddTab(Text(ribbon_text::kTabHelp), kPageNone);
    parts.tabs[CRibbonParts::kHelp] = help;
    CRibbonGroup* information = help->AddGroup(Text(ribbon_text::kGroupInformation));
    information->SetControlsCentered(true);
    information->AddBitmapLink(action(cmd::kLogo), CommandIcon(cmd::kLogo).pixmap(QSize(120, 50)));
    information->AddButton(action(cmd::kDonate), kButtonLarge, {true, FixedWidth(56)});
    information->AddButton(action(cmd::kAbout), kButtonLarge, {false, FixedWidth(56)});
    information->AddHyperlink(action(cmd::kVisitSite), {true, 0});
    information->AddHyperlink(action(cmd::kTechnicalSupport));
    information->AddHyperlink(action(cmd::kCheckForUpdates));
}

QToolBar* CRibbonBuilder::BuildStandardToolbar(QWidget* window, CRibbonParts& parts)
{
    auto* toolbar = new QToolBar(QStringLiteral("Standard"), window);
    toolbar->setObjectName(QStringLiteral("Standard"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->setIconSize(QSize(16, 16));
    toolbar->setAllowedAreas(Qt::AllToolBarAreas);
    toolbar->setFloatable(true);
    toolbar->addAction(m_commands.Action(cmd::kOpenFiles));
    toolbar->addAction(m_commands.Action(cmd::kAddFiles));
    toolbar->addSeparator();
    toolbar->addAction(m_commands.Action(cmd::kAddFolder));
    toolbar->addAction(m_commands.Action(cmd::kAddDvd));
    // This is null when the toolbar's widget for the action isn't a QToolButton.
    parts.toolbarAddDvd = qobject_cast<QToolButton*>(toolbar->widgetForAction(m_commands.Action(cmd::kAddDvd)));
    toolbar->addSeparator();
    toolbar->addAction(m_commands.Action(cmd::kCloseFiles));
    toolbar->addAction(m_commands.Action(cmd::kCloseAllFiles));
    toolbar->addSeparator();
    toolbar->addAction(m_commands.Action(cmd::kFileInfo));
    parts.toolbar = toolbar;
    return toolbar;
}

void CRibbonBuilder::SetUpToolTips()
{
    // The check skips replacing the style when it already gives this delay, so repeated calls
    // don't stack proxy styles. QApplication takes ownership of the new style.
    if (QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay) != 900)
        QApplication::setStyle(new CToolTipDelayStyle);
}
