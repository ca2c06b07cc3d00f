#pragma once

#include <QWidget>

class CConverterPage;
class CProfileManager;
class CVolume;
class IAudioOutput;

// The converter page's preview of the current item. For now it shows
// nothing and keeps only the state its callers read.
class CPreviewPage : public QWidget {
    Q_OBJECT
public:
    explicit CPreviewPage(QWidget* parent = nullptr);

    // Child of the converter page, over the page's preview placeholder.
    void Create(CConverterPage* page, CProfileManager* manager, QWidget* placeholder = nullptr);

    // Stops, shows the play image, forgets the shown item, seek position 0.
    void Close();
    void Pause();
    void OnStop();
    // Nothing while no item is shown.
    void OnPlayPause();
    void OpenItem(int index);
    void ApplyOutputProfile();

    // -1 when no item is shown.
    int ShownIndex() const { return m_shownIndex; }
    bool IsPlaying() const { return m_playing; }
    int SeekPosition() const { return m_seekPosition; }
    CVolume* Volume() const { return m_volume; }
    // The player's audio output; null while there is none.
    IAudioOutput* AudioOutput() const { return m_audioOutput; }

private:
    CConverterPage* m_page = nullptr;
    CProfileManager* m_profileManager = nullptr;
    CVolume* m_volume = nullptr;
    IAudioOutput* m_audioOutput = nullptr;
    int m_shownIndex = -1;
    int m_seekPosition = 0;
    bool m_playing = false;
};
