#pragma once

#include <QString>
#include <QWidget>

#include <array>

class CConverterPage;
class CMediaItem;
class CProfileManager;
class QTreeWidget;

// The input and the output it will become, side by side: video properties
// on the left, audio properties on the right. Also fills the page's two
// track boxes and keeps the comparison as a rich-text table.
class CInfoPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kVideoRows = 7;
    static constexpr int kAudioRows = 5;
    // Input column (collapsed) and output column of both lists.
    static constexpr int kInputColumn = 1;
    static constexpr int kOutputColumn = 2;

    explicit CInfoPanel(QWidget* parent = nullptr);

    // Takes the page and its profile manager and fills the frame given.
    void Create(CConverterPage* page, QWidget* frame);
    void ShowInputInfo();
    void ShowOutputInfo();
    void OnSelChangeTitle();
    void OnSelChangeAudioTrack();

    QTreeWidget* VideoList() const { return m_videoList; }
    QTreeWidget* AudioList() const { return m_audioList; }
    // The values of both columns as a table: captions, then one row per
    // property; framed as a tip, and bare for a tip of its own.
    QString MarkupTable() const;
    QString MarkupGrid() const;

    // The twelve values of an item's selected tracks, "-" where there is none.
    static std::array<QString, 12> ItemValues(CMediaItem* item);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fill(int column, CMediaItem* item, std::array<QString, 12>& cells);
    void OnListDblClick();

    CConverterPage* m_page = nullptr;
    CProfileManager* m_profileManager = nullptr;
    QTreeWidget* m_videoList = nullptr;
    QTreeWidget* m_audioList = nullptr;
    QStringList m_captions;
    std::array<QString, 12> m_inputCells;
    std::array<QString, 12> m_outputCells;
};
