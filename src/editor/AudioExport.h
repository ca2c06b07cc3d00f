#pragma once

#include "conversion/RunController.h"
#include "conversion/SoundExport.h"
#include "platform/Result.h"

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

// One output type of the audio export; the lists hold rows of the
// catalogue's AudioBitrateTable, SampleRateTable and ChannelsTable.
struct AudioExportFormat {
    const char* filter; // description|pattern||
    const char* extension;
    std::int32_t containerId;
    int codecRow; // of AudioCodecTable
    const int* bitrateRows;
    int bitrateCount;
    const int* sampleRateRows;
    int sampleRateCount;
    const int* channelRows;
    int channelCount;
};

// WAV, MP3, M4A, AAC, OGG, AMR: in the order of the dialog's radios.
extern const std::array<AudioExportFormat, 6> AudioExportFormats;

// The bitrate (bit/s) the encoder gets for a row of AudioBitrateTable. The AMR
// rows hold rounded kbit/s; the encoder gets the mode's exact rate instead.
int AudioExportBitrate(int bitrateRow);

// The "Export audio" dialog: writes the sound its opener hands it to an audio
// file of the chosen type, optionally without the deleted areas. The run's
// plan makes the job of it and the run controller runs the export on this
// thread; the dialog is its view.
class CAudioExport : public QDialog, private IRunView {
    Q_OBJECT
public:
    explicit CAudioExport(QWidget* parent = nullptr);
    ~CAudioExport() override;

    // Set before the dialog runs: what to export (its format is the dialog's
    // to choose) and the name first offered.
    void SetSound(SoundExport sound) { m_sound = std::move(sound); }
    void SetOutputFileName(const QString& path) { m_outputFile = path; }
    // The program's run state, which an export moves like a conversion. Not owned.
    void SetProgramState(CProgramState* state) { m_run.SetProgramState(state); }
    const QString& OutputFileName() const { return m_outputFile; }

    void OnInitDialog();
    void OnFormatChanged();
    void OnBrowse();
    // Starts an export, or asks the running one to stop.
    void Export();
    // Closes as Cancel, but not during an export.
    void OnClose();

    // No export runs, nor any other run of the program.
    bool IsIdle() const { return !m_run.IsActive(); }
    bool IsExporting() const { return m_run.Runner() != nullptr; }
    int FirstError() const { return m_run.FirstError(); }
    // The checked radio's row of AudioExportFormats.
    int CurrentFormat() const;
    // The format the controls choose.
    SoundFormat ChosenFormat() const;

    // The controls, for the page's own tests.
    QRadioButton* FormatRadio(int format) const { return m_radios[std::size_t(format)]; }
    QComboBox* BitrateList() const { return m_bitrates; }
    QComboBox* SampleRateList() const { return m_sampleRates; }
    QComboBox* ChannelList() const { return m_channels; }
    QLineEdit* OutputEdit() const { return m_outputEdit; }
    QProgressBar* Progress() const { return m_progress; }
    QCheckBox* ZonesBox() const { return m_zones; }
    QPushButton* ExportButton() const { return m_export; }
    QPushButton* CloseButton() const { return m_close; }
    QPushButton* BrowseButton() const { return m_browse; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void EnableControls(bool enable);
    // The save dialog; true with the chosen path in m_outputFile.
    bool AskOutputFile();
    void ShowOutputFile();
    HRESULT RunExport();

    // The run's view.
    int RunMessage(int textId, int titleId, unsigned flags) override;
    void PumpRunMessages() override;
    int OutputFormat() override;
    QString OutputBase(int index) override;
    int AskToReplace() override;
    QString AskForName(int index, bool& accepted) override;
    void SetOutputPath(int index, const QString& path) override;
    void ShowOutputName(const QString& path) override;
    void ShowRunProgress(double itemPos, double totalDone, double itemDuration, double totalDuration,
                         std::int64_t elapsedSeconds) override;

    CRunController m_run{*this};
    SoundExport m_sound;
    QString m_outputFile;

    std::array<QRadioButton*, 6> m_radios{};
    QComboBox* m_bitrates = nullptr;
    QComboBox* m_sampleRates = nullptr;
    QComboBox* m_channels = nullptr;
    QLineEdit* m_outputEdit = nullptr;
    QPushButton* m_browse = nullptr;
    QProgressBar* m_progress = nullptr;
    QCheckBox* m_zones = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_close = nullptr;

    QString m_exportCaption;
    QString m_stopCaption;
    bool m_yesToAll = false;
    bool m_initialised = false;
};
