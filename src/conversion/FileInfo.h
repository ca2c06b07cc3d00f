#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class CMediaItem;
class IMediaTags;
class QPlainTextEdit;
struct CAudioTrackInfo;
struct CVideoTrackInfo;

// The "File information" dialog: everything known about one opened item in
// one read-only text box. It only reads the item. The player's dialog is this
// one over a playlist entry.
class CFileInfo : public QDialog {
    Q_OBJECT
public:
    explicit CFileInfo(QWidget* parent = nullptr);

    // Set before the dialog is shown; not owned.
    void SetItem(CMediaItem* item) { m_item = item; }
    CMediaItem* Item() const { return m_item; }
    // Puts the report into the box; runs once, when the dialog first shows.
    void OnInitDialog();
    QPlainTextEdit* TextBox() const { return m_text; }

    // The report of an item, lines ending in "\r\n".
    static QString BuildReport(CMediaItem& item);
    static QString BuildReport(const QString& path, qint64 size,
                               const std::vector<std::unique_ptr<CVideoTrackInfo>>& videos,
                               const std::vector<std::unique_ptr<CAudioTrackInfo>>& audios, IMediaTags* tags);
    // "1023 Bytes", "1 Kb", "1.5 Mb".
    static QString SizeText(qint64 size);

protected:
    // What the box shows, lines ending in "\r\n"; empty without an item.
    virtual QString Report() const;
    void showEvent(QShowEvent* event) override;

private:
    CMediaItem* m_item = nullptr;
    QPlainTextEdit* m_text = nullptr;
    bool m_initialised = false;
};
