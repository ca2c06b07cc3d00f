#pragma once

#include "conversion/FileInfo.h"

#include <QString>

class CPlayListItem;

// The player's "File information" dialog: the converter's dialog over one
// playlist entry (path, size, tracks, tags). It only reads.
class CFileInfo2 : public CFileInfo {
    Q_OBJECT
public:
    explicit CFileInfo2(QWidget* parent = nullptr) : CFileInfo(parent) {}

    // Set before the dialog is shown; not owned, no reference taken.
    void SetItem(CPlayListItem* item) { m_entry = item; }
    CPlayListItem* Item() const { return m_entry; }

    // The report of an entry, lines ending in "\r\n"; tags are read afresh.
    static QString BuildReport(const CPlayListItem& item);

protected:
    QString Report() const override;

private:
    CPlayListItem* m_entry = nullptr;
};
