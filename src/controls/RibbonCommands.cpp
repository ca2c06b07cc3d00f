/*
 * Keeps one QAction per command id, created on first use by Action and reused by Define, Execute
 * and MenuAlias, and re-emits each action's trigger as commandTriggered with its id. Update walks
 * every action and, for ids inside a registered range, hands that range's rule a CCommandState
 * filled from the action, then writes the result back. MenuAlias makes a separate action with its
 * own text that copies the target's state and forwards clicks to it. SplitCommandText and
 * RibbonToolTip turn command strings into parts and tooltip HTML.
 */
#include "controls/RibbonCommands.h"

#include <QAction>
#include <QFontMetrics>
#include <QToolTip>

#include <algorithm>

CRibbonCommands::CRibbonCommands(QObject* parent)
    : QObject(parent)
{
}

QAction* CRibbonCommands::Action(int id)
{
    // An existing action is returned, so every caller shares it and the commandTriggered
    // connection is made only once per id.
    if (QAction* existing = m_actions.value(id))
        return existing;
    auto* action = new QAction(this);
    action->setData(id);
    action->setObjectName(QStringLiteral("cmd%1").arg(id));
    // The id is captured by value, so each action reports its own id.
    connect(action, &QAction::triggered, this, [this, id] { emit commandTriggered(id); });
    m_actions.insert(id, action);
    return action;
}

QAction* CRibbonCommands::Find(int id) const { return m_actions.value(id); }

QList<int> CRibbonCommands::Ids() const
{
    // QHash keys come in no fixed order; sorting returns the ids ascending.
    QList<int> ids = m_actions.keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}

QAction* CRibbonCommands::Define(int id, const QString& caption, const QString& description)
{
    QAction* action = Action(id);
    action->setText(caption);
    action->setIconText(caption);
    QString plain = caption;
    // Mnemonic ampersands are dropped for the tooltip title, so "&Open" shows as "Open".
    plain.remove(QLatin1Char('&'));
    action->setToolTip(RibbonToolTip(plain, description));
    return action;
}

void CRibbonCommands::SetUpdateRule(int first, int last, UpdateRule rule)
{
    m_rules.push_back({first, last, std::move(rule)});
}

void CRibbonCommands::Update()
{
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        const int id = it.key();
        // Searching from the back makes the rule added last win where ranges overlap; both ends
        // are inclusive, so a rule over 10..20 covers 10 and 20.
        const auto rule = std::find_if(m_rules.rbegin(), m_rules.rend(),
                                       [id](const Rule& r) { return id >= r.first && id <= r.last; });
        // Actions outside every range keep their state untouched.
        if (rule == m_rules.rend())
            continue;
        QAction* action = it.value();
        CCommandState state;
        state.id = id;
        state.enabled = action->isEnabled();
        state.checked = action->isChecked();
        state.checkable = action->isCheckable();
        rule->rule(state);
        action->setEnabled(state.enabled);
        // A rule can make an action checkable but never turns checkability off.
        if (state.checkable)
            action->setCheckable(true);
        // The checked value is written only to checkable actions.
        if (action->isCheckable())
            action->setChecked(state.checked);
    }
}

bool CRibbonCommands::Execute(int id)
{
    QAction* action = Find(id);
    // An unknown id returns false without creating an action, unlike Action.
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

QAction* CRibbonCommands::MenuAlias(int id, const QString& text, QObject* parent)
{
    // Action makes the target if the id has none yet.
    QAction* target = Action(id);
    auto* alias = new QAction(text, parent);
    alias->setData(id);
    auto sync = [alias, target] {
        alias->setIcon(target->icon());
        alias->setEnabled(target->isEnabled());
        alias->setVisible(target->isVisible());
        alias->setCheckable(target->isCheckable());
        alias->setChecked(target->isChecked());
    };
    sync();
    // With the alias as the context object, this connection ends when the alias is destroyed.
    connect(target, &QAction::changed, alias, sync);
    // The command's own state decides; the alias only passes the click on.
    connect(alias, &QAction::triggered, target, [target, sync] {
        target->trigger();
        // Syncing after the trigger copies the target's new checked state over whatever the
        // alias's own click toggled.
        sync();
    });
    return alias;
}

CCommandText SplitCommandText(const QString& text)
{
    // Only the first line feed splits: "Opens a file\nOpen" gives description "Opens a file" and
    // caption "Open"; without one, the whole text is the caption and the description is empty.
    const qsizetype lf = text.indexOf(QLatin1Char('\n'));
    if (lf < 0)
        return {QString(), text};
    return {text.left(lf), text.mid(lf + 1)};
}

QString RibbonToolTip(const QString& title, const QString& description, int maxWidth, const QString& image)
{
    // Escaping happens before line feeds become <br>, so the inserted tags stay markup.
    QString body = description.toHtmlEscaped();
    body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // The width is a most: a short tip is as narrow as its text, a long one
    // wraps there.
    constexpr int kImageColumn = 32 + 8;
    constexpr int kCellRoom = 12;
    QFont bold = QToolTip::font();
    bold.setBold(true);
    // The natural width is the widest of the bold title and each description line in the tooltip
    // font.
    int natural = QFontMetrics(bold).horizontalAdvance(title);
    const QFontMetrics plain(QToolTip::font());
    for (const QString& line : description.split(QLatin1Char('\n')))
        natural = std::max(natural, plain.horizontalAdvance(line));
    // For a 100-pixel line with an image: 100 + 12 + 40 = 152, under the default 180, so the table
    // is 152 wide; a 300-pixel line is capped at 180 and wraps.
    natural += kCellRoom + (image.isEmpty() ? 0 : kImageColumn);
    const int width = std::min(maxWidth, natural);
    QString html = QStringLiteral("<table width=\"%1\" cellspacing=\"2\"><tr>").arg(width);
    if (!image.isEmpty())
        html += QStringLiteral("<td rowspan=\"2\" valign=\"top\"><img src=\"%1\" width=\"32\" height=\"32\"></td>")
                    .arg(image.toHtmlEscaped());
    html += QStringLiteral("<td><b>%1</b></td></tr>").arg(title.toHtmlEscaped());
    if (!body.isEmpty())
        html += QStringLiteral("<tr><td>%1</td></tr>").arg(body);
    return html + QStringLiteral("</table>");
}
