#pragma once

#include <QString>

class CPlayListItem;

// What the player engine asks of the playlist's view: its rows mirror the
// engine's list.
class IPlayListView {
public:
    virtual ~IPlayListView() = default;
    // A row for the item at position (-1 appends); the row takes no reference.
    virtual void InsertRow(int position, CPlayListItem* item) = 0;
    virtual void DeleteAllRows() = 0;
    // Marks the playing row (null: none); may repaint at once.
    virtual void SetPlayingItem(CPlayListItem* item) = 0;
    // The row font new entries get.
    virtual int RowFontHeight() const = 0;
    virtual QString RowFontFace() const = 0;
    // Repaints the rows at once.
    virtual void RepaintRows() = 0;
};
