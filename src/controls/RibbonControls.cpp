/*
 * Implements the ribbon's captioned edit box and its text link. The edit box pairs a label, fixed
 * to a stored width no smaller than its minimum label width, with a line edit that takes the
 * remaining room, and reports a preferred width through its size hints. The link is an
 * auto-raised, text-only tool button that runs its action and underlines its text while the mouse
 * is over it.
 */
#include "controls/RibbonControls.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

CRibbonEdit::CRibbonEdit(int id, const QString& caption, QWidget* parent)
    : QWidget(parent)
    , m_id(id)
    , m_label(new QLabel(caption, this))
    , m_edit(new QLineEdit(this))
{
    setObjectName(QStringLiteral("RibbonEdit%1").arg(id));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_label);
    layout->addWidget(m_edit, 1);
    // The buddy lets the label's mnemonic move focus to the line edit.
    m_label->setBuddy(m_edit);
    // m_labelWidth starts at 0, so this always stores a width; with the default minimum of 100 a
    // label whose hint is 60 gets 100.
    SetLabelWidth(m_label->sizeHint().width());
}

QString CRibbonEdit::Text() const { return m_edit->text(); }
void CRibbonEdit::SetText(const QString& text) { m_edit->setText(text); }

void CRibbonEdit::SetMinimumLabelWidth(int width)
{
    m_minLabelWidth = width;
    // Any width set earlier through SetLabelWidth is replaced by max(label hint, new minimum).
    SetLabelWidth(m_label->sizeHint().width());
}

bool CRibbonEdit::SetLabelWidth(int width)
{
    const int stored = std::max(width, m_minLabelWidth);
    // An unchanged width skips the geometry update, and false tells the caller nothing moved.
    if (stored == m_labelWidth)
        return false;
    m_labelWidth = stored;
    m_label->setFixedWidth(stored);
    updateGeometry();
    return true;
}

void CRibbonEdit::SetPreferredWidth(int width)
{
    m_preferredWidth = width;
    // Zero or less lifts the cap on the maximum width.
    setMaximumWidth(width > 0 ? width : QWIDGETSIZE_MAX);
    if (width > 0)
        resize(width, height());
    updateGeometry();
}

QSize CRibbonEdit::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    if (m_preferredWidth > 0)
        hint.setWidth(m_preferredWidth);
    return hint;
}

QSize CRibbonEdit::minimumSizeHint() const
{
    // Room for the caption and about twenty characters of the address.
    constexpr int kSmallestField = 160;
    QSize hint = QWidget::minimumSizeHint();
    if (m_preferredWidth > 0)
        hint.setWidth(std::min(m_preferredWidth, m_labelWidth + layout()->spacing() + kSmallestField));
    return hint;
}

CRibbonHyperlink::CRibbonHyperlink(QAction* action, QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("RibbonHyperlink"));
    setDefaultAction(action);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Its colour is the ribbon colour style's: a sheet of its own would win
    // over the style's and take the skin's link colour, made for dark faces.
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent;"
                                 " padding: 1px 2px; text-align: left; }"));
}

void CRibbonHyperlink::enterEvent(QEnterEvent* event)
{
    // The underline follows the mouse: set here on enter, cleared in leaveEvent.
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QToolButton::enterEvent(event);
}

void CRibbonHyperlink::leaveEvent(QEvent* event)
{
    QFont f = font();
    f.setUnderline(false);
    setFont(f);
    QToolButton::leaveEvent(event);
}
