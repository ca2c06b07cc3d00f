/*
 * Loads style-sheet skins into the whole application and builds the skin menu. A sheet declares
 * colours in comments as @name = value and uses them as @name; LoadSkin gathers these, lets a
 * variant ini in the skin's own folder override them, substitutes the uses and sets the result as
 * the application sheet along with the palette's link colours. CSkins picks the skin from the Skin
 * setting and the ini from the ribbon style, retries with the sheet's own colours when the variant
 * fails, and remembers what it wore so the menu can check it.
 */
#include "app/Skins.h"

#include "app/ColorStyles.h"
#include "controls/CommandIds.h"
#include "controls/RibbonCommands.h"
#include "framework/ProductApp.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMenu>
#include <QPalette>
#include <QRegularExpression>

namespace {

constexpr int kStyles[] = {cmd::kStyleBlue, cmd::kStyleBlack, cmd::kStyleAqua, cmd::kStyleSilver};
// Each caption string id sits at the same position as its style in kStyles; FillSkinMenu maps a
// style to its caption through that position.
constexpr int kStyleTexts[] = {33152, 33153, 33154, 33155};

// Reads the whole file as UTF-8; false only when it cannot be opened, so an empty file gives true
// with empty text.
bool ReadText(const QString& path, QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    text = QString::fromUtf8(file.readAll());
    return true;
}

// "<folder>/<skin name without extension>/<ini>".
QString VariantPath(const QString& skinPath, const QString& ini)
{
    // For "/s/Dark.qss" and "NormalBlue.ini" this gives "/s/Dark/NormalBlue.ini"; completeBaseName
    // drops only the last extension.
    const QFileInfo info(skinPath);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('/') + ini;
}

// Each key=value line overwrites what the sheet declared; blank lines, ';' and '#' comments and
// section headers are skipped, and keys and values are trimmed.
bool ReadVariant(const QString& path, QHash<QString, QString>& values)
{
    QString text;
    if (!ReadText(path, text))
        return false;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')) ||
            line.startsWith(QLatin1Char('[')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line with no '=' or with '=' first has no key and is ignored.
        if (eq > 0)
            values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return true;
}

// Links in rich text take the palette's colour, which no sheet reaches: a
// skin on dark faces names its own (@link), every other skin has the
// desktop's, as the program had it before any skin.
void SetLinkColour(QApplication* application, const QString& colour)
{
    // Initialised at the first call only, so later calls fall back to the palette the application
    // had before any skin changed it.
    static const QPalette desktop = application->palette();
    QPalette palette = application->palette();
    const QColor link(colour);
    for (const auto role : {QPalette::Link, QPalette::LinkVisited})
        palette.setColor(role, link.isValid() ? link : desktop.color(role));
    application->setPalette(palette);
}

} // namespace

QString SkinIniName(const QString& skinPath, int style)
{
    // Only the vista skin has the second black and no aqua of its own.
    const QString lower = skinPath.toLower();
    const bool vista = lower.contains(QLatin1String("vista.cjstyles")) || lower.contains(QLatin1String("vista.qss"));
    switch (style) {
    case cmd::kStyleBlue: return QStringLiteral("NormalBlue.ini");
    case cmd::kStyleBlack: return vista ? QStringLiteral("NormalBlack2.ini") : QStringLiteral("NormalBlack.ini");
    case cmd::kStyleAqua: return vista ? QStringLiteral("NormalSilver.ini") : QStringLiteral("NormalAqua.ini");
    case cmd::kStyleSilver: return QStringLiteral("NormalSilver.ini");
    // Any other command id gives an empty name, which LoadSkin takes as the sheet's own colours.
    default: return {};
    }
}

bool LoadSkin(const QString& path, const QString& ini)
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application)
        return false;
    // The empty path clears the sheet and resets the link colours, and reports false since no skin
    // is worn afterwards.
    if (path.isEmpty()) {
        SetLinkColour(application, QString());
        application->setStyleSheet(QString());
        return false;
    }
    QString sheet;
    // An unreadable or blank sheet returns before anything in the application is touched.
    if (!ReadText(path, sheet) || sheet.trimmed().isEmpty())
        return false;
    static const QRegularExpression declaration(QStringLiteral(R"(@([A-Za-z][\w-]*)\s*=\s*([^*\n]+?)\s*\*/)"));
    QHash<QString, QString> values;
    for (const QRegularExpressionMatch& m : declaration.globalMatch(sheet))
        values.insert(m.captured(1), m.captured(2));
    // A named variant that cannot be read fails the whole load, so ApplySkin can retry without it.
    if (!ini.isEmpty() && !ReadVariant(VariantPath(path, ini), values))
        return false;
    // Declarations first, so a use never eats the start of a longer name.
    static const QRegularExpression use(QStringLiteral(R"(@([A-Za-z][\w-]*))"));
    QString result;
    qsizetype last = 0;
    // Builds the result piece by piece: the text since the last replaced use, then the value;
    // names with no value, such as "@media", stay in the copied text.
    for (const QRegularExpressionMatch& m : use.globalMatch(sheet)) {
        const QString name = m.captured(1);
        if (!values.contains(name))
            continue;
        // Leave the declarations themselves alone: they sit inside comments.
        const qsizetype after = m.capturedEnd(0);
        const QStringView rest = QStringView(sheet).mid(after, 8).trimmed();
        if (rest.startsWith(QLatin1Char('=')))
            continue;
        result += QStringView(sheet).mid(last, m.capturedStart(0) - last);
        result += values.value(name);
        last = after;
    }
    // The tail after the last replacement; with none this is the whole sheet.
    result += QStringView(sheet).mid(last);
    // Only the "link" value reaches the palette; a sheet without one gets the desktop's link
    // colours back.
    SetLinkColour(application, values.value(QStringLiteral("link")));
    application->setStyleSheet(result);
    return true;
}

CSkins::CSkins(CProductApp* app)
    : m_app(app)
{
}

// A setting "Blue.cjstyles" missing from the list is retried as "Blue.qss".
int CSkins::FindSkinIndex(const QString& name) const
{
    if (!m_app)
        return -1;
    int index = m_app->FindSkin(name);
    if (index < 0 && !name.isEmpty())
        index = m_app->FindSkin(QFileInfo(name).completeBaseName() + QStringLiteral(".qss"));
    return index;
}

bool CSkins::ApplySkin(int style, bool initial)
{
    // Cleared first, so any early return leaves the skin counted as not loaded.
    m_loaded = false;
    if (!m_app || m_app->SkinNames().isEmpty())
        return false;
    const QString path = m_app->GetSkinPath(FindSkinIndex(m_app->Settings().Skin));
    if (path.isEmpty())
        return false;
    // The file system here minds case: the lower-cased name only picks the variant.
    const QString ini = SkinIniName(path, style);
    // Window frames, control and paint themes belong to the desktop here, so
    // the first load differs from later ones in nothing.
    Q_UNUSED(initial);
    QString usedIni = ini;
    m_loaded = LoadSkin(path, ini);
    // The variant file or the sheet failed: one more try with the sheet's own colours, with
    // usedIni cleared so LoadedIni shows no variant is worn.
    if (!m_loaded) {
        usedIni.clear();
        m_loaded = LoadSkin(path, QString());
    }
    m_loadedPath = m_loaded ? path : QString();
    m_loadedIni = m_loaded ? usedIni : QString();
    return m_loaded;
}

void CSkins::Unload()
{
    LoadSkin(QString(), QString());
    m_loaded = false;
    m_loadedPath.clear();
    m_loadedIni.clear();
}

// A style counts only when its ini file exists; for a vista skin aqua and silver both name
// NormalSilver.ini, so both appear or neither does.
QList<int> CSkins::SkinVariants(int index) const
{
    QList<int> styles;
    if (!m_app || index < 0 || index >= m_app->SkinNames().size())
        return styles;
    const QString path = m_app->GetSkinPath(index);
    for (int style : kStyles) {
        if (QFileInfo::exists(VariantPath(path, SkinIniName(path, style))))
            styles.append(style);
    }
    return styles;
}

// The setting is written before ApplySkin reads it, and the ribbon theme changes only when the
// style differs from the current one.
void CSkins::SelectSkin(int index, int style, CColorStyles* styles)
{
    if (!m_app || index < 0 || index >= m_app->SkinNames().size())
        return;
    m_app->Settings().Skin = m_app->SkinNames()[index];
    if (styles && style != styles->CurrentStyle())
        styles->SetRibbonTheme(style, false);
    ApplySkin(style, false);
    m_app->SaveSettings();
}

void CSkins::FillSkinMenu(QMenu* menu, CRibbonCommands& commands, CColorStyles* styles)
{
    menu->clear();
    const QStringList names = m_app ? m_app->SkinNames() : QStringList();
    if (names.isEmpty()) {
        QAction* none = menu->addAction(CProductApp::GetString(33184));
        none->setEnabled(false);
        return;
    }
    // Only as many skins as the ids kSkinFirst..kSkinLast can hold get an entry.
    for (int i = 0; i < names.size() && cmd::kSkinFirst + i <= cmd::kSkinLast; ++i) {
        QAction* action = commands.Action(cmd::kSkinFirst + i);
        action->setText(QFileInfo(names[i]).completeBaseName());
        action->setCheckable(true);
        const QList<int> variants = SkinVariants(i);
        // A skin without variants is one checkable command that keeps the current style.
        if (variants.isEmpty()) {
            QObject::connect(action, &QAction::triggered, menu, [this, i, styles] {
                SelectSkin(i, styles ? styles->CurrentStyle() : cmd::kStyleBlue, styles);
            });
            menu->addAction(action);
            continue;
        }
        // The sub-menu's own action carries the skin's command id for UpdateMenuChecks and follows
        // the command's enabled state.
        auto* sub = menu->addMenu(action->text());
        sub->menuAction()->setData(cmd::kSkinFirst + i);
        QObject::connect(action, &QAction::changed, sub,
                         [sub, action] { sub->menuAction()->setEnabled(action->isEnabled()); });
        for (int style : variants) {
            // Every style in variants comes from kStyles, so the search always finds a position.
            const int textId = kStyleTexts[std::find(std::begin(kStyles), std::end(kStyles), style) - std::begin(kStyles)];
            QAction* variant = sub->addAction(CProductApp::GetString(static_cast<unsigned>(textId)));
            variant->setCheckable(true);
            variant->setData(style);
            QObject::connect(variant, &QAction::triggered, menu, [this, i, style, styles] { SelectSkin(i, style, styles); });
        }
    }
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu, styles] { UpdateMenuChecks(menu, styles); });
    UpdateMenuChecks(menu, styles);
}

void CSkins::UpdateMenuChecks(QMenu* menu, CColorStyles* styles)
{
    // Looked up by the loaded file name, so the check follows what is worn rather than the Skin
    // setting; -1 when nothing is loaded.
    const int current = m_loaded && m_app ? m_app->FindSkin(QFileInfo(m_loadedPath).fileName()) : -1;
    const int style = styles ? styles->CurrentStyle() : 0;
    for (QAction* action : menu->actions()) {
        const int index = action->data().toInt() - cmd::kSkinFirst;
        if (QMenu* sub = action->menu()) {
            for (QAction* variant : sub->actions())
                variant->setChecked(index == current && variant->data().toInt() == style);
        } else if (action->isCheckable()) {
            action->setChecked(index == current);
        }
    }
}
