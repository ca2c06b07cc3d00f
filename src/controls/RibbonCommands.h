#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QAction;

// What an update rule decides for one command.
struct CCommandState {
    int id = 0;
    bool enabled = true;
    bool checked = false;
    bool checkable = false;

    void Enable(bool on) { enabled = on; }
    // Ticking makes the command checkable, as the command bars do.
    void SetCheck(bool on) { checked = on; checkable = true; }
};

// One action per command id, shared by the ribbon, the toolbar and every menu,
// and the update pass that asks each command's rule for its state.
class CRibbonCommands : public QObject {
    Q_OBJECT
public:
    using UpdateRule = std::function<void(CCommandState&)>;

    explicit CRibbonCommands(QObject* parent = nullptr);

    // The action of the id, made on first use; its data is the id.
    QAction* Action(int id);
    QAction* Find(int id) const;
    QList<int> Ids() const;

    // Sets the caption and the rich tooltip from the string table entry of the
    // id ("description\ncaption"); a text without a line feed is the caption.
    QAction* Define(int id, const QString& caption, const QString& description = {});

    // The rule for the ids first..last; a later rule over the same id wins.
    void SetUpdateRule(int first, int last, UpdateRule rule);
    // Applies every rule to every action that has one.
    void Update();

    // Triggers the command as if a control was clicked; false when it is disabled.
    bool Execute(int id);

    // A menu entry with a text of its own for the command: it shows the
    // command's state and runs the command.
    QAction* MenuAlias(int id, const QString& text, QObject* parent);

signals:
    void commandTriggered(int id);

private:
    struct Rule {
        int first;
        int last;
        UpdateRule rule;
    };
    QHash<int, QAction*> m_actions;
    std::vector<Rule> m_rules;
};

// The caption and description parts of a command's string ("description\ncaption").
struct CCommandText {
    QString description;
    QString caption;
};
CCommandText SplitCommandText(const QString& text);

// A rich tooltip: the title in bold over the description, kept narrow.
// An image (a resource path) goes to the left of the text.
QString RibbonToolTip(const QString& title, const QString& description, int maxWidth = 180,
                      const QString& image = {});
