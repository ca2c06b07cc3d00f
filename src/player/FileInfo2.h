#pragma once

#include <QDialog>
#include <QString>

class CPlayListItem;
class QPlainTextEdit;

// The player's "File information" dialog: what is known about one playlist
// entry (path, size, tracks, tags) in a read-only text box. It only reads.
class CFileInfo2 : public QDialog {
    Q_OBJECT
public:
    explicit CFileInfo2(QWidget* parent = nullptr);

    // Set before the dialog is shown; not owned, no reference taken.
    void SetItem(CPlayListItem* item) { m_item = item; }
    CPlayListItem* Item() const { return m_item; }
    void OnInitDialog();
    QPlainTextEdit* TextBox() const { return m_text; }

    // The report of an entry, lines ending in "\r\n"; tags are read afresh.
    static QString BuildReport(const CPlayListItem& item);

protected:
    void showEvent(QShowEvent* event) override;

private:
    CPlayListItem* m_item = nullptr;
    QPlainTextEdit* m_text = nullptr;
    bool m_initialised = false;
};
