#pragma once

#include <QToolButton>
#include <QWidget>

class QLabel;
class QLineEdit;

// A captioned edit box of the ribbon. Its caption column never gets narrower
// than the minimum label width, so boxes stacked in one group line up.
class CRibbonEdit : public QWidget {
    Q_OBJECT
public:
    CRibbonEdit(int id, const QString& caption, QWidget* parent = nullptr);

    int Id() const { return m_id; }
    QLineEdit* Edit() const { return m_edit; }
    QLabel* Label() const { return m_label; }
    QString Text() const;
    void SetText(const QString& text);

    void SetMinimumLabelWidth(int width);
    int MinimumLabelWidth() const { return m_minLabelWidth; }
    // Stores max(width, minimum); true when the stored width changed.
    bool SetLabelWidth(int width);
    int LabelWidth() const { return m_labelWidth; }

    // The box is this wide where there is room; a narrow window (a small
    // screen) takes it down to what still shows the caption and some text.
    void SetPreferredWidth(int width);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int m_id;
    int m_preferredWidth = 0;
    int m_minLabelWidth = 100;
    int m_labelWidth = 0;
    QLabel* m_label;
    QLineEdit* m_edit;
};

// A text link of the ribbon; a click triggers its action.
class CRibbonHyperlink : public QToolButton {
    Q_OBJECT
public:
    explicit CRibbonHyperlink(QAction* action, QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
