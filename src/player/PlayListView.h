#pragma once

#include <QString>

#include <vector>

class CPlayListItem;

// What the player engine asks of the playlist's view: its rows mirror the
// engine's list.
class IPlayListView {
public:
    virtual ~IPlayListView() = default;
    // A row for the item at position (-1 appends); the row takes no reference.
    virtual void InsertRow(int position, CPlayListItem* item) = 0;
    // Rows for several items in their order from position (-1 appends).
    virtual void InsertRows(int position, const std::vector<CPlayListItem*>& items)
    {
        for (std::size_t i = 0; i < items.size(); ++i)
            InsertRow(position < 0 ? -1 : position + static_cast<int>(i), items[i]);
    }
    // The item's details have come: its row shows them.
    virtual void UpdateItemRow(const CPlayListItem* item) { (void)item; }
    virtual void DeleteAllRows() = 0;
    // Marks the playing row (null: none); may repaint at once.
    virtual void SetPlayingItem(CPlayListItem* item) = 0;
    // The row font new entries get.
    virtual int RowFontHeight() const = 0;
    virtual QString RowFontFace() const = 0;
    // Repaints the rows at once.
    virtual void RepaintRows() = 0;
};
