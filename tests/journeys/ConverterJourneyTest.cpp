#include "journeys/JourneyApp.h"
#include "journeys/UserInput.h"

#include "app/ConverterApp.h"
#include "app/MainDlg.h"
#include "app/ProductInstance.h"
#include "app/RibbonBuilder.h"
#include "controls/RibbonBar.h"
#include "controls/CommandIds.h"
#include "controls/SliderEx2.h"
#include "conversion/ConverterPage.h"
#include "conversion/InfoPanel.h"
#include "conversion/MainWindow.h"
#include "conversion/MediaItem.h"
#include "conversion/MediaItemEntry.h"
#include "conversion/OutputJob.h"
#include "conversion/ReportViewEx.h"
#include "editor/AudioExport.h"
#include "editor/EditorPages.h"
#include "editor/MarkerTrack.h"
#include "editor/VideoEditor.h"
#include "player/MediaPlayerInterfaces.h"
#include "player/PreviewPage.h"
#include "player/VideoSurface.h"
#include "profiles/ProfileManager.h"
#include "support/VideoPaneChecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QMimeData>
#include <QDropEvent>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace journey;

namespace {

// What a written file holds, by its packets: the length of each kind of stream
// runs from its first packet to the end of its last.
struct FileProbe {
    bool opened = false;
    QString videoCodec;
    QString audioCodec;
    double videoSeconds = 0.0;
    double audioSeconds = 0.0;
    int sampleRate = 0;
    int channels = 0;
};

FileProbe Probe(const QString& path)
{
    FileProbe probe;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return probe;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return probe;
    }
    probe.opened = true;
    std::vector<double> first(format->nb_streams, -1.0);
    std::vector<double> end(format->nb_streams, 0.0);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        const AVStream* stream = format->streams[packet->stream_index];
        const double base = av_q2d(stream->time_base);
        const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (pts != AV_NOPTS_VALUE) {
            const std::size_t i = std::size_t(packet->stream_index);
            if (first[i] < 0.0 || pts * base < first[i])
                first[i] = pts * base;
            end[i] = std::max(end[i], (pts + packet->duration) * base);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* codec = format->streams[i]->codecpar;
        const double seconds = first[i] >= 0.0 ? end[i] - first[i] : 0.0;
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO && probe.videoCodec.isEmpty()) {
            probe.videoCodec = QString::fromLatin1(avcodec_get_name(codec->codec_id));
            probe.videoSeconds = seconds;
        } else if (codec->codec_type == AVMEDIA_TYPE_AUDIO && probe.audioCodec.isEmpty()) {
            probe.audioCodec = QString::fromLatin1(avcodec_get_name(codec->codec_id));
            probe.audioSeconds = seconds;
            probe.sampleRate = codec->sample_rate;
            probe.channels = codec->ch_layout.nb_channels;
        }
    }
    avformat_close_input(&format);
    return probe;
}

int ItemCount(CMainDlg& window)
{
    return window.ProfileManager() ? int(window.ProfileManager()->Items().size()) : 0;
}

QImage Picture(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Where an edited time lies on the timeline's ruler, below its strip of marks.
QPoint RulerPoint(CTimeLine& timeLine, double seconds)
{
    CWinRect track;
    timeLine.GetTrackRect(timeLine.MarkerTrack().Id(), &track);
    return {track.left + timeline::kHeaderWidth + 1 + timeLine.TimeToPixel(seconds), track.top + 18};
}

// The editor's buttons a journey clicks.
constexpr int kEditorAddMarker = 1136;
constexpr int kEditorApply = 1150;
constexpr int kEditorExportAudio = 1154;
constexpr int kEditorCut = 1263;
constexpr int kEditorRestore = 1264;

// The editor that `open` opens, handed to `journey`, which leaves it.
bool InEditor(const std::function<void()>& open, const std::function<void(CVideoEditor&)>& journey)
{
    return InDialog("CVideoEditor", open, [&](QWidget* shown) { journey(*static_cast<CVideoEditor*>(shown)); });
}

bool EditorPaused(CVideoEditor& editor) { return editor.Player() && editor.Player()->GetState() == kPlayerPaused; }

// The editor of the current file from the Editor tab, handed to `journey`
// once it shows the file paused; Apply then takes the edits back to the list.
bool InEditorTab(CMainDlg& window, const std::function<void(CVideoEditor&)>& journey)
{
    const auto editorTab = [&] { CJourneyApp::ClickTab(window, QStringLiteral("Editor")); };
    return InEditor(editorTab, [&](CVideoEditor& editor) {
        ASSERT_TRUE(WaitFor([&] { return EditorPaused(editor); }));
        journey(editor);
        // A journey stopped half way leaves the editor to be closed with Esc.
        if (!::testing::Test::HasFatalFailure())
            Click(editor.Button(kEditorApply));
    });
}

// The span from..to (seconds) selected on the ruler and cut out.
bool CutSpan(CVideoEditor& editor, double from, double to)
{
    CTimeLine& timeLine = editor.TimeLine();
    return Drag(&timeLine, RulerPoint(timeLine, from), RulerPoint(timeLine, to)) &&
           Click(editor.Button(kEditorCut));
}

// A marker at each time (seconds): a click on the ruler there, then "Add marker".
bool AddMarkers(CVideoEditor& editor, std::initializer_list<double> times)
{
    CTimeLine& timeLine = editor.TimeLine();
    for (const double at : times) {
        if (!Click(&timeLine, RulerPoint(timeLine, at)) || !Click(editor.Button(kEditorAddMarker)))
            return false;
    }
    return true;
}

// "Open files" with what the file dialog hands over, until count files are listed.
bool OpenFiles(CMainDlg& window, int count)
{
    return CJourneyApp::ClickCommand(window, cmd::kOpenFiles) && WaitFor([&] { return ItemCount(window) == count; });
}

// "Start conversion" and the wait for the run to end.
bool ConvertList(CMainDlg& window, int ms)
{
    if (!CJourneyApp::StartConversion(window))
        return false;
    const bool ended = WaitFor([&] { return !window.IsConverting(); }, ms);
    EXPECT_TRUE(ended) << "the run did not end within " << ms << " ms";
    return ended;
}

// What the program's message boxes said, in order.
QStringList Told(const CJourneyApp& app)
{
    QStringList told;
    for (const MessageBoxRequest& box : app.m_boxes.m_shown)
        told << box.content;
    return told;
}

} // namespace

// Open three files, watch and seek the first in the preview, cut a span out of
// it and set two markers in the editor, convert the list, and export the
// edited file's sound as MP3 (without the cut) and as WAV (whole).
TEST(ConverterJourney, OpensPlaysEditsConvertsAndExportsSound)
{
    CJourneyApp app;
    const QString videos = app.Home() + QStringLiteral("/Videos/");
    const QStringList clips{app.UserClip("long.mp4", "holiday.mp4"),
                            app.UserClip("clip.avi", "party.avi"),
                            app.UserClip("clip.mkv", "garden.mkv")};
    app.m_files.Choose(clips);
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(OpenFiles(window, 3));
        CPreviewPage* preview = PreviewOf(window);
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(WaitFor([&] { return preview->ShownIndex() == 0; }));
        Shot(&window, QStringLiteral("converter-opened"));

        // The preview plays: the picture moves on.
        IMediaPlayer* player = preview->Player();
        ASSERT_NE(player, nullptr);
        ASSERT_TRUE(Click(preview->PlayButton()));
        ASSERT_TRUE(WaitFor([&] { return player->GetState() == kPlayerPlaying; }));
        const QImage before = Picture(preview->VideoWindow());
        EXPECT_TRUE(WaitFor([&] { return Picture(preview->VideoWindow()) != before; }));
        Shot(&window, QStringLiteral("converter-playing"));

        // Paused, a click on the seek bar jumps there and dragging its thumb
        // goes back; the time follows.
        ASSERT_TRUE(Click(preview->PlayButton()));
        ASSERT_TRUE(WaitFor([&] { return player->GetState() == kPlayerPaused; }));
        CSliderEx2* seek = preview->SeekSlider();
        const QPoint late(seek->width() * 7 / 10, seek->height() / 2);
        ASSERT_TRUE(Click(seek, late));
        EXPECT_TRUE(WaitFor([&] { return player->GetPosition() >= 6000.0 && player->GetPosition() < 8000.0; }))
            << player->GetPosition();
        ASSERT_TRUE(Drag(seek, late, QPoint(seek->width() * 3 / 10, seek->height() / 2)));
        EXPECT_TRUE(WaitFor([&] { return player->GetPosition() >= 2000.0 && player->GetPosition() < 4000.0; }))
            << player->GetPosition();
        EXPECT_TRUE(WaitFor([&] { return preview->TimeText()->text().startsWith(QStringLiteral("00:0")); }));
        EXPECT_TRUE(preview->TimeText()->text().endsWith(QStringLiteral("/00:10")));

        // The editor: a span cut out of 2 s to 4 s, markers at 5 s and 6.5 s of what is left.
        EXPECT_TRUE(InEditorTab(window, [&](CVideoEditor& editor) {
            CTimeLine& timeLine = editor.TimeLine();
            ASSERT_TRUE(Drag(&timeLine, RulerPoint(timeLine, 2.0), RulerPoint(timeLine, 4.0)));
            EXPECT_NEAR(timeLine.GetSelectionStart(), 2.0, 0.05);
            EXPECT_NEAR(timeLine.GetSelectionEnd(), 4.0, 0.05);
            ASSERT_TRUE(Click(editor.Button(kEditorCut)));
            EXPECT_EQ(editor.DelZonesPage()->List()->count(), 1);
            EXPECT_NEAR(editor.Duration(), 8000.0, 100.0);
            ASSERT_TRUE(AddMarkers(editor, {5.0, 6.5}));
            EXPECT_EQ(editor.MarkersPage()->List()->count(), 2);
            Shot(&editor, QStringLiteral("editor-cut"));
        }));

        // Convert the list.
        ASSERT_TRUE(ConvertList(window, 240000));
        Shot(&window, QStringLiteral("converter-converted"));

        // The sound of the edited file, exported from the editor that the
        // file's own menu opens.
        const auto editVideoEntry = [&] {
            auto* list = qobject_cast<QTreeWidget*>(window.ConverterPage()->Control(1311));
            WithMenu([&] { RightClickRow(list, list->model()->index(0, 0)); },
                     [&](QMenu* menu) { ClickMenuEntry(menu, QStringLiteral("Edit video")); });
        };
        EXPECT_TRUE(InEditor(editVideoEntry, [&](CVideoEditor& editor) {
            // What Apply handed back comes again.
            EXPECT_EQ(editor.DelZonesPage()->List()->count(), 1);
            EXPECT_EQ(editor.MarkersPage()->List()->count(), 2);
            EXPECT_TRUE(InDialog(
                "CAudioExport", [&] { Click(editor.Button(kEditorExportAudio)); },
                [&](QWidget* dialog) {
                    auto* exporter = static_cast<CAudioExport*>(dialog);
                    // The export reads the files the editor's player read
                    // ahead: the player has let go of them.
                    ASSERT_TRUE(editor.Player());
                    EXPECT_EQ(editor.Player()->GetState(), kPlayerStopped);
                    const auto exportAs = [&](int format, bool withoutCuts, const QString& file) {
                        ClickCheck(exporter->FormatRadio(format));
                        EXPECT_TRUE(exporter->FormatRadio(format)->isChecked());
                        if (exporter->ZonesBox()->isChecked() != withoutCuts)
                            ClickCheck(exporter->ZonesBox());
                        EXPECT_EQ(exporter->ZonesBox()->isChecked(), withoutCuts);
                        app.m_files.Choose({videos + file});
                        Click(exporter->BrowseButton());
                        EXPECT_EQ(exporter->OutputFileName(), videos + file);
                        Click(exporter->ExportButton());
                        EXPECT_TRUE(WaitFor([&] { return !exporter->IsExporting(); }));
                    };
                    exportAs(1, true, QStringLiteral("holiday.mp3"));
                    exportAs(0, false, QStringLiteral("holiday.wav"));
                    Shot(exporter, QStringLiteral("audio-export"));
                    Click(exporter->CloseButton());
                }));
            Click(editor.Button(kEditorApply));
        }));
    }));
    // Nothing went wrong on the way.
    for (const MessageBoxRequest& box : app.m_boxes.m_shown)
        EXPECT_NE(box.flags & kMbIconMask, unsigned(kMbIconError)) << box.content.toStdString();

    // The profile's 48 kHz sound in the videos, the export dialog's 44.1 kHz
    // stereo in the sound files.
    struct Expected {
        const char* file;
        const char* videoCodec; // empty: no picture
        double videoSeconds;
        const char* audioCodec;
        double audioSeconds;
        int sampleRate;
    };
    const Expected expected[] = {
        {"holiday_New.mp4", "h264", 8.0, "aac", 8.0, 48000},
        {"party_New.mp4", "h264", 2.0, "aac", 2.0, 48000},
        {"garden_New.mp4", "h264", 2.0, "aac", 2.0, 48000},
        {"holiday.mp3", "", 0.0, "mp3", 8.0, 44100},
        {"holiday.wav", "", 0.0, "pcm_s16le", 10.0, 44100},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.file);
        const FileProbe probe = Probe(videos + QLatin1String(e.file));
        ASSERT_TRUE(probe.opened);
        EXPECT_EQ(probe.videoCodec, QLatin1String(e.videoCodec));
        EXPECT_NEAR(probe.videoSeconds, e.videoSeconds, 0.15);
        EXPECT_EQ(probe.audioCodec, QLatin1String(e.audioCodec));
        EXPECT_NEAR(probe.audioSeconds, e.audioSeconds, 0.15);
        EXPECT_EQ(probe.sampleRate, e.sampleRate);
        EXPECT_EQ(probe.channels, 2);
    }
}

// The preview as the program first shows it and maximised, still and playing:
// its controls keep apart, the time fits, the picture stays in its window.
TEST(ConverterJourney, ThePreviewKeepsItsPictureAndControlsApart)
{
    CJourneyApp app;
    app.m_files.Choose({app.UserClip("magenta.mp4", "magenta.mp4")});
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(OpenFiles(window, 1));
        CPreviewPage* preview = PreviewOf(window);
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(WaitFor([&] { return preview->ShownIndex() == 0; }));
        const auto* surface = preview->VideoWindow()->findChild<CVideoSurface*>();
        ASSERT_NE(surface, nullptr);
        ASSERT_TRUE(WaitFor([&] { return !surface->Picture().isNull(); }));
        for (const bool maximised : {false, true}) {
            SCOPED_TRACE(maximised ? "maximised" : "first start");
            if (maximised) {
                // As the window system maximises it.
                window.showMaximized();
                ASSERT_TRUE(WaitFor([&] { return window.isMaximized(); }));
                Pump(100);
            }
            Shot(&window, maximised ? QStringLiteral("preview-maximised") : QStringLiteral("preview-first-start"));
            ExpectVideoPaneInOrder(preview, preview->VideoWindow(), preview->TimeText(), IsMagenta);
            ASSERT_TRUE(Click(preview->PlayButton()));
            ASSERT_TRUE(WaitFor([&] { return preview->Player()->GetPosition() > 200.0; }));
            ExpectVideoPaneInOrder(preview, preview->VideoWindow(), preview->TimeText(), IsMagenta);
            ASSERT_TRUE(Click(preview->PlayButton()));
        }
    }));
}

// Two files, each with a span cut out in the editor, joined under a name
// typed in "Change name..." without its extension: one file is made, under
// that name and as long as the editor on the joined whole shows it (both files
// whole: their own cuts are for their own outputs); the first file's own
// output, there from before, is not touched and nobody is asked about it.
TEST(ConverterJourney, JoinsTwoEditedFilesUnderTheChosenName)
{
    CJourneyApp app;
    const QString videos = app.Home() + QStringLiteral("/Videos/");
    const QStringList clips{app.UserClip("long.mp4", "holiday.mp4"),
                            app.UserClip("long.mp4", "garden.mp4")};
    const QString firstOwn = videos + QStringLiteral("holiday_New.mp4");
    {
        QFile old(firstOwn);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an earlier conversion");
    }
    const QDateTime firstOwnTime = QFileInfo(firstOwn).lastModified();
    app.m_files.Choose(clips);
    double cut = 0.0; // seconds cut out of both files
    double joined = 0.0; // seconds the editor on the joined whole shows
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(OpenFiles(window, 2));
        CConverterPage* page = window.ConverterPage();
        auto* list = qobject_cast<QTreeWidget*>(page->Control(1311));

        // Each file gets a span cut out in its own editor.
        const std::pair<double, double> spans[] = {{5.0, 8.0}, {2.0, 4.0}};
        for (int row = 0; row < 2; ++row) {
            ASSERT_TRUE(ClickRow(list, list->model()->index(row, 0)));
            ASSERT_TRUE(WaitFor([&] { return window.ProfileManager()->GetCurrentIndex() == row; }));
            EXPECT_TRUE(InEditorTab(window, [&](CVideoEditor& editor) {
                ASSERT_TRUE(CutSpan(editor, spans[row].first, spans[row].second));
                EXPECT_EQ(editor.DelZonesPage()->List()->count(), 1);
            }));
            const auto& regions = MediaItemOf(window.ProfileManager()->Items()[std::size_t(row)].get())->OutputJob()->CutRegions();
            ASSERT_EQ(regions.size(), 1u);
            EXPECT_NEAR(regions[0].start, spans[row].first * 1000.0, 100.0);
            EXPECT_NEAR(regions[0].end, spans[row].second * 1000.0, 100.0);
            cut += (regions[0].end - regions[0].start) / 1000.0;
        }

        // Joined, under a name typed without its extension.
        ASSERT_TRUE(ClickCheck(qobject_cast<QCheckBox*>(page->Control(1034))));
        ASSERT_EQ(window.ProfileManager()->GetSeparateFiles(), 0);
        EXPECT_TRUE(InEditorTab(window, [&](CVideoEditor& editor) {
            joined = editor.TimeLine().GetDuration();
            EXPECT_NEAR(editor.Duration() * 0.001, joined, 0.05);
        }));
        app.m_files.Choose({videos + QStringLiteral("joined both")});
        ASSERT_TRUE(Click(page->Control(1018)));
        auto* output = qobject_cast<QLineEdit*>(page->Control(1021));
        EXPECT_EQ(output->text(), videos + QStringLiteral("joined both.mp4"));
        Shot(&window, QStringLiteral("converter-joined-name"));

        ASSERT_TRUE(ConvertList(window, 240000));
        EXPECT_EQ(output->text(), videos + QStringLiteral("joined both.mp4"));
    }));
    const QStringList told = Told(app);
    EXPECT_FALSE(told.contains(QStringLiteral("Output file already exists, are you sure you want to replace it?")));
    EXPECT_TRUE(told.contains(QStringLiteral("Conversion is completed!")));

    QStringList made = QDir(videos).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(made, (QStringList{QStringLiteral("garden.mp4"), QStringLiteral("holiday.mp4"),
                                 QStringLiteral("holiday_New.mp4"), QStringLiteral("joined both.mp4")}));
    QFile old(firstOwn);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("an earlier conversion"));
    EXPECT_EQ(QFileInfo(firstOwn).lastModified(), firstOwnTime);
    const FileProbe probe = Probe(videos + QStringLiteral("joined both.mp4"));
    ASSERT_TRUE(probe.opened);
    EXPECT_GT(cut, 4.5);
    EXPECT_NEAR(joined, 20.0, 0.15);
    EXPECT_NEAR(probe.videoSeconds, joined, 0.15);
    EXPECT_NEAR(probe.audioSeconds, joined, 0.15);
}

// The sound of a listed file, exported from the file's own menu under its own
// output name: the span cut from it in the editor is left out when the export
// uses the areas of deletion, and the list converts to its videos afterwards
// as before.
TEST(ConverterJourney, ExportsTheSoundOfAListedFileFromItsMenu)
{
    CJourneyApp app;
    const QString videos = app.Home() + QStringLiteral("/Videos/");
    app.m_files.Choose({app.UserClip("clip.avi", "party.avi"), app.UserClip("long.mp4", "holiday.mp4")});
    double cut = 0.0; // seconds cut out of the second file
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(OpenFiles(window, 2));
        auto* list = qobject_cast<QTreeWidget*>(window.ConverterPage()->Control(1311));
        ASSERT_TRUE(ClickRow(list, list->model()->index(1, 0)));
        ASSERT_TRUE(WaitFor([&] { return window.ProfileManager()->GetCurrentIndex() == 1; }));
        EXPECT_TRUE(InEditorTab(window, [&](CVideoEditor& editor) { ASSERT_TRUE(CutSpan(editor, 2.0, 5.0)); }));
        const auto& regions = MediaItemOf(window.ProfileManager()->Items()[1].get())->OutputJob()->CutRegions();
        ASSERT_EQ(regions.size(), 1u);
        cut = (regions[0].end - regions[0].start) / 1000.0;

        const auto exportEntry = [&] {
            WithMenu([&] { RightClickRow(list, list->model()->index(1, 0)); },
                     [&](QMenu* menu) { ClickMenuEntry(menu, QStringLiteral("Export audio")); });
        };
        EXPECT_TRUE(InDialog("CAudioExport", exportEntry, [&](QWidget* dialog) {
            auto* exporter = static_cast<CAudioExport*>(dialog);
            ASSERT_TRUE(ClickCheck(exporter->FormatRadio(2))); // M4A
            ASSERT_TRUE(ClickCheck(exporter->ZonesBox()));
            EXPECT_EQ(exporter->OutputFileName(), videos + QStringLiteral("holiday_New.m4a"));
            Click(exporter->ExportButton());
            EXPECT_TRUE(WaitFor([&] { return !exporter->IsExporting(); }));
            Shot(exporter, QStringLiteral("audio-export-from-the-list"));
            Click(exporter->CloseButton());
        }));
        ASSERT_TRUE(ConvertList(window, 240000));
        Shot(&window, QStringLiteral("converter-after-sound-export"));
    }));
    for (const MessageBoxRequest& box : app.m_boxes.m_shown)
        EXPECT_NE(box.flags & kMbIconMask, unsigned(kMbIconError)) << box.content.toStdString();
    EXPECT_EQ(Told(app).count(QStringLiteral("Conversion is completed!")), 2);

    EXPECT_GT(cut, 2.5);
    const FileProbe sound = Probe(videos + QStringLiteral("holiday_New.m4a"));
    ASSERT_TRUE(sound.opened);
    EXPECT_EQ(sound.videoCodec, QString());
    EXPECT_EQ(sound.audioCodec, QStringLiteral("aac"));
    EXPECT_NEAR(sound.audioSeconds, 10.0 - cut, 0.15);
    const FileProbe party = Probe(videos + QStringLiteral("party_New.mp4"));
    EXPECT_EQ(party.videoCodec, QStringLiteral("h264"));
    EXPECT_NEAR(party.videoSeconds, 2.0, 0.15);
    const FileProbe holiday = Probe(videos + QStringLiteral("holiday_New.mp4"));
    EXPECT_EQ(holiday.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(holiday.audioCodec, QStringLiteral("aac"));
    EXPECT_NEAR(holiday.videoSeconds, 10.0 - cut, 0.15);
    EXPECT_NEAR(holiday.audioSeconds, 10.0 - cut, 0.15);
}

// A span cut and restored comes back selected, and a second Cut region cuts
// it again.
TEST(ConverterJourney, ARestoredSpanCanBeCutAgain)
{
    CJourneyApp app;
    app.m_files.Choose({app.UserClip("long.mp4", "holiday.mp4")});
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(OpenFiles(window, 1));
        EXPECT_TRUE(InEditorTab(window, [&](CVideoEditor& editor) {
            const auto paused = [&] { return EditorPaused(editor); };
            CTimeLine& timeLine = editor.TimeLine();
            ASSERT_TRUE(Drag(&timeLine, RulerPoint(timeLine, 2.0), RulerPoint(timeLine, 4.0)));
            const double start = timeLine.GetSelectionStart();
            const double end = timeLine.GetSelectionEnd();
            ASSERT_TRUE(Click(editor.Button(kEditorCut)));
            ASSERT_TRUE(WaitFor(paused));
            QCoreApplication::processEvents(); // the player's queued state changes
            ASSERT_TRUE(Click(editor.Button(kEditorRestore)));
            ASSERT_TRUE(WaitFor(paused));
            QCoreApplication::processEvents();
            EXPECT_EQ(editor.DelZonesPage()->List()->count(), 0);
            EXPECT_NEAR(timeLine.GetSelectionStart(), start, 0.001);
            EXPECT_NEAR(timeLine.GetSelectionEnd(), end, 0.001);
            Shot(&editor, QStringLiteral("editor-restored"));

            ASSERT_TRUE(Click(editor.Button(kEditorCut)));
            EXPECT_EQ(editor.DelZonesPage()->List()->count(), 1);
            EXPECT_NEAR(editor.Duration(), 10000.0 - (end - start) * 1000.0, 100.0);
        }));
    }));
}

// Markers set in the editor cut the output into files when "By markers" is
// ticked; a second run of the same list asks before it replaces the first file
// and numbers its other pieces past the names the first run left.
TEST(ConverterJourney, MarkersSplitTheOutputAndASecondRunNumbersPastTheFirst)
{
    CJourneyApp app;
    const QString videos = app.Home() + QStringLiteral("/Videos/");
    app.m_files.Choose({app.UserClip("long.mp4", "trip.mp4")});
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(OpenFiles(window, 1));
        CConverterPage* page = window.ConverterPage();

        EXPECT_TRUE(InEditorTab(window, [&](CVideoEditor& editor) {
            ASSERT_TRUE(AddMarkers(editor, {3.0, 7.0}));
            EXPECT_EQ(editor.MarkersPage()->List()->count(), 2);
        }));
        const auto& markers = MediaItemOf(window.ProfileManager()->Items()[0].get())->OutputJob()->EditedMarkers();
        ASSERT_EQ(markers.size(), 2u);

        auto* byMarkers = qobject_cast<QCheckBox*>(page->Control(1170));
        ASSERT_TRUE(ClickCheck(byMarkers));
        ASSERT_TRUE(byMarkers->isChecked());
        for (int run = 0; run < 2; ++run)
            ASSERT_TRUE(ConvertList(window, 240000));
        Shot(&window, QStringLiteral("converter-split-by-markers"));
        EXPECT_TRUE(byMarkers->isChecked());

        // Three pieces each time, as long as the marked spans, adding up to the clip.
        const double cuts[] = {0.0, markers[0] / 1000.0, markers[1] / 1000.0, 10.0};
        const QStringList runs[] = {
            {QStringLiteral("trip_New.mp4"), QStringLiteral("trip_New_1.mp4"), QStringLiteral("trip_New_2.mp4")},
            {QStringLiteral("trip_New.mp4"), QStringLiteral("trip_New_3.mp4"), QStringLiteral("trip_New_4.mp4")},
        };
        for (const QStringList& names : runs) {
            for (int piece = 0; piece < 3; ++piece) {
                SCOPED_TRACE(names[piece].toStdString());
                const FileProbe probe = Probe(videos + names[piece]);
                ASSERT_TRUE(probe.opened);
                EXPECT_EQ(probe.videoCodec, QStringLiteral("h264"));
                EXPECT_NEAR(probe.videoSeconds, cuts[piece + 1] - cuts[piece], 0.15);
                EXPECT_NEAR(probe.audioSeconds, cuts[piece + 1] - cuts[piece], 0.15);
            }
        }
    }));
    const QStringList told = Told(app);
    EXPECT_EQ(told.count(QStringLiteral("Output file already exists, are you sure you want to replace it?")), 1);
    EXPECT_EQ(told.count(QStringLiteral("Conversion is completed!")), 2);
    EXPECT_EQ(QDir(videos).entryList(QDir::Files).size(), 6); // the source and five pieces
}

namespace {

// What the window system hands the program when files are dragged in from a
// file manager: enter, moves and the drop, all addressed to the top-level
// window at a point of it, which finds the widget that takes them.
Qt::DropAction DropFromOutside(QWidget* on, QPoint pos, const QList<QUrl>& urls)
{
    QWidget* top = on->window();
    QWindow* window = top->windowHandle();
    if (!window)
        return Qt::IgnoreAction;
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = on->mapTo(top, pos);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    if (!move.isAccepted() || move.dropAction() == Qt::IgnoreAction) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
        return Qt::IgnoreAction;
    }
    QDropEvent drop(QPointF(at), offered, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

} // namespace

// Files dragged from a file manager onto the list of source files open there;
// a name that is gone and a folder without a DVD in it are passed over.
TEST(ConverterJourney, FilesDroppedFromOutsideOntoTheListOpen)
{
    CJourneyApp app;
    const QString first = app.UserClip("clip.mp4", "beach.mp4");
    const QString second = app.UserClip("clip.avi", "party.avi");
    const QString plainFolder = app.Home() + QStringLiteral("/Videos/plain");
    ASSERT_TRUE(QDir().mkpath(plainFolder));
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        CReportViewEx* list = window.ConverterPage()->FileList();
        ASSERT_TRUE(list && list->isVisible());
        const QList<QUrl> urls{QUrl::fromLocalFile(first), QUrl::fromLocalFile(app.Home() + QStringLiteral("/gone.mp4")),
                               QUrl::fromLocalFile(plainFolder), QUrl::fromLocalFile(second)};
        EXPECT_EQ(DropFromOutside(list, list->rect().center(), urls), Qt::CopyAction);
        ASSERT_TRUE(WaitFor([&] { return ItemCount(window) == 2; }));
        EXPECT_EQ(list->topLevelItemCount(), 2);
        EXPECT_TRUE(app.m_boxes.m_shown.isEmpty());
    }));
}

// "Open files" with nothing that opens keeps the list, its edits and the file
// shown; one that opens something puts the new files in place of the old and
// shows the first of them.
TEST(ConverterJourney, OpenFilesKeepsTheListUntilSomethingNewIsIn)
{
    CJourneyApp app;
    const QString party = app.UserClip("clip.avi", "party.avi");
    const QString garden = app.UserClip("clip.mkv", "garden.mkv");
    const QString beach = app.UserClip("clip.mp4", "beach.mp4");
    const QString broken = app.Home() + QStringLiteral("/Videos/broken.mp4");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no media in here");
    }
    app.m_files.Choose({party, garden});
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        CConverterPage* page = window.ConverterPage();
        auto* list = qobject_cast<QTreeWidget*>(page->Control(1311));
        auto* output = qobject_cast<QLineEdit*>(page->Control(1021));
        auto* audio = page->AudioTrackCombo();
        QTreeWidget* audioInfo = page->InfoPanel()->AudioList();
        // What the page shows of the current file: its output name, its
        // sound track and the input column of the information panel.
        const auto shown = [&] {
            QStringList seen{output->text(), audio->currentText(), QString::number(list->currentIndex().row())};
            for (int r = 0; r < audioInfo->topLevelItemCount(); ++r)
                seen << audioInfo->topLevelItem(r)->text(CInfoPanel::kInputColumn);
            return seen;
        };
        const auto current = [&] { return MediaItemOf(window.ProfileManager()->GetCurrentItem()); };

        ASSERT_TRUE(OpenFiles(window, 2));
        ASSERT_TRUE(ClickRow(list, list->model()->index(1, 0)));
        ASSERT_TRUE(WaitFor([&] { return window.ProfileManager()->GetCurrentIndex() == 1; }));
        CMediaItem* kept = current();
        ASSERT_NE(kept, nullptr);
        const QStringList before = shown();
        EXPECT_TRUE(before[0].contains(QStringLiteral("garden_New"))) << before[0].toStdString();
        // The preview paused past the middle of the file.
        CPreviewPage* preview = PreviewOf(window);
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(WaitFor([&] { return preview->ShownIndex() == 1 && preview->Player(); }));
        CSliderEx2* seek = preview->SeekSlider();
        ASSERT_TRUE(Click(seek, QPoint(seek->width() * 7 / 10, seek->height() / 2)));
        ASSERT_TRUE(WaitFor([&] { return preview->Player()->GetPosition() >= 1000.0; }))
            << preview->Player()->GetPosition();
        ASSERT_TRUE(WaitFor([&] { return seek->GetPos() > 0 && !preview->TimeText()->text().startsWith(QStringLiteral("00:00/")); }));
        const int place = seek->GetPos();
        const QString time = preview->TimeText()->text();

        app.m_files.Choose({broken});
        ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kOpenFiles));
        ASSERT_TRUE(WaitFor([&] { return !app.m_boxes.m_shown.isEmpty() && !page->IsOpening(); }));
        EXPECT_EQ(app.m_boxes.m_shown.last().content, QStringLiteral("Error during opening file!\n") + broken);
        ASSERT_EQ(ItemCount(window), 2);
        EXPECT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(MediaItemOf(window.ProfileManager()->Items()[1].get()), kept);
        EXPECT_EQ(current(), kept);
        EXPECT_EQ(shown(), before);
        // It stays where it was, not back at the start.
        EXPECT_EQ(preview->ShownIndex(), 1);
        ASSERT_NE(preview->Player(), nullptr);
        EXPECT_NE(preview->Player()->GetState(), kPlayerPlaying);
        EXPECT_EQ(seek->GetPos(), place);
        EXPECT_EQ(preview->TimeText()->text(), time);
        Shot(&window, QStringLiteral("open-files-nothing-opened"));

        app.m_files.Choose({broken, beach});
        ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kOpenFiles));
        ASSERT_TRUE(WaitFor([&] { return app.m_boxes.m_shown.size() == 2 && !page->IsOpening(); }));
        ASSERT_EQ(ItemCount(window), 1);
        EXPECT_EQ(list->topLevelItemCount(), 1);
        ASSERT_NE(current(), nullptr);
        EXPECT_EQ(current()->SourcePath(), beach);
        const QStringList after = shown();
        EXPECT_TRUE(after[0].contains(QStringLiteral("beach_New"))) << after[0].toStdString();
        EXPECT_EQ(after[2], QStringLiteral("0"));
        const auto values = CInfoPanel::ItemValues(current());
        for (int r = 0; r < CInfoPanel::kAudioRows; ++r)
            EXPECT_EQ(after[3 + r], values[std::size_t(CInfoPanel::kVideoRows + r)]);
    }));
}

// "Information" on a file's own menu and "File's information" on the ribbon
// show the report of the file they are about, each in the dialog that its
// Close button ends.
TEST(ConverterJourney, FileInformationReportsTheChosenFile)
{
    CJourneyApp app;
    const QString party = app.UserClip("clip.avi", "party.avi");
    const QString garden = app.UserClip("clip.mkv", "garden.mkv");
    app.m_files.Choose({party, garden});
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(OpenFiles(window, 2));
        auto* list = qobject_cast<QTreeWidget*>(window.ConverterPage()->Control(1311));
        const auto report = [&](const std::function<void()>& open, const QString& path) {
            EXPECT_TRUE(InDialog(
                "CFileInfo", open,
                [&](QWidget* dialog) {
                    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("File information"));
                    auto* box = dialog->findChild<QPlainTextEdit*>();
                    ASSERT_NE(box, nullptr);
                    EXPECT_TRUE(box->isReadOnly());
                    const QString text = box->toPlainText();
                    EXPECT_TRUE(text.startsWith(QStringLiteral("File name:\t") + path)) << text.toStdString();
                    EXPECT_TRUE(text.contains(QStringLiteral("Video track:\t1/1"))) << text.toStdString();
                    EXPECT_TRUE(text.contains(QStringLiteral("Audio track:\t1/1"))) << text.toStdString();
                    QPushButton* close = nullptr;
                    for (QPushButton* button : dialog->findChildren<QPushButton*>())
                        close = button->text() == QStringLiteral("Close") ? button : close;
                    ASSERT_NE(close, nullptr);
                    Click(close);
                }))
                << path.toStdString();
        };

        // The file's own menu: the right-clicked file becomes the one reported.
        report(
            [&] {
                WithMenu([&] { RightClickRow(list, list->model()->index(1, 0)); },
                         [&](QMenu* menu) { ClickMenuEntry(menu, QStringLiteral("Information")); });
            },
            garden);
        EXPECT_EQ(window.ProfileManager()->GetCurrentIndex(), 1);

        ASSERT_TRUE(ClickRow(list, list->model()->index(0, 0)));
        ASSERT_TRUE(WaitFor([&] { return window.ProfileManager()->GetCurrentIndex() == 0; }));
        report([&] { CJourneyApp::ClickCommand(window, cmd::kFileInfo); }, party);
    }));
}

// A file handed over by a second start of the program while a folder is
// being opened joins the list once, after the folder's own files, and the
// walk goes on to the folder's last file.
TEST(ConverterJourney, AFileHandedOverDuringAFolderWalkOpensAfterIt)
{
    CJourneyApp app;
    const QString handed = app.UserClip("clip.mp4", "handed.mp4");
    const QString folder = app.Home() + QStringLiteral("/Videos/trip");
    ASSERT_TRUE(QDir().mkpath(folder));
    constexpr int kInFolder = 5;
    QStringList expected;
    for (int i = 0; i < kInFolder; ++i) {
        expected << folder + QStringLiteral("/day%1.mp4").arg(i);
        ASSERT_TRUE(QFile::copy(handed, expected.last()));
    }
    expected << handed;
    app.m_files.Choose({folder});
    bool handedHalfWay = false;
    QStringList listed;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        auto* during = new QTimer(&window);
        QObject::connect(during, &QTimer::timeout, &window, [&window, &handed, &handedHalfWay, during] {
            if (ItemCount(window) < 2 || ItemCount(window) >= kInFolder)
                return;
            during->stop();
            // The second start, as a file manager starts it: taken before the walk goes on.
            std::atomic<int> taken{-1};
            std::thread second([&] { 
                taken = CProductInstance(CConverterApp::Instance()->InstancePath()).HandOver(handed) ==
                        CProductInstance::HandOverResult::Taken;
            });
            const bool ended = WaitFor([&] { return taken >= 0; }, 10000);
            second.join();
            handedHalfWay = ended && taken == 1 && ItemCount(window) < kInFolder;
        });
        during->start(0);
        ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kAddFolder));
        ASSERT_TRUE(WaitFor([&] { return ItemCount(window) == kInFolder + 1; }));
        QCoreApplication::processEvents();
        for (const auto& entry : window.ProfileManager()->Items())
            if (auto* source = dynamic_cast<IMediaSource*>(entry.get()))
                listed << source->GetSourcePath();
    }));
    EXPECT_TRUE(handedHalfWay);
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(app.m_boxes.m_shown.isEmpty());
}

// While a folder is being opened the list is not yet the user's: Start
// conversion, Close all files and the Editor tab wait for the last file,
// instead of converting half the folder or emptying the list under the walk.
TEST(ConverterJourney, AFolderBeingOpenedIsNeitherConvertedNorClosedHalfWay)
{
    CJourneyApp app;
    const QString first = app.UserClip("clip.mp4", "first.mp4");
    const QString folder = app.Home() + QStringLiteral("/Videos/trip");
    ASSERT_TRUE(QDir().mkpath(folder));
    constexpr int kInFolder = 6;
    for (int i = 0; i < kInFolder; ++i)
        ASSERT_TRUE(QFile::copy(first, folder + QStringLiteral("/day%1.mp4").arg(i)));
    app.m_files.Choose({first});
    app.m_files.Choose({folder});
    bool triedHalfWay = false;
    QStringList offered;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(OpenFiles(window, 1));
        if (!CJourneyApp::RibbonControl(window, cmd::kStartConversion))
            CJourneyApp::ClickTab(window, QStringLiteral("Conversion"));
        auto* during = new QTimer(&window);
        QObject::connect(during, &QTimer::timeout, &window, [&window, &triedHalfWay, &offered, during] {
            if (ItemCount(window) < 3 || ItemCount(window) > kInFolder)
                return;
            during->stop();
            triedHalfWay = true;
            if (window.Parts().tabs[CRibbonParts::kEditor]->IsEnabled())
                offered << QStringLiteral("Editor");
            // What the user can click there, the user clicks.
            for (int command : {cmd::kStartConversion, cmd::kCloseAllFiles}) {
                QWidget* control = CJourneyApp::RibbonControl(window, command);
                if (control && control->isEnabled()) {
                    offered << QString::number(command);
                    Click(control);
                }
            }
        });
        during->start(0);
        ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kAddFolder));
        ASSERT_TRUE(WaitFor([&] { return ItemCount(window) == 1 + kInFolder; }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(window.IsConverting());
        // Once the folder is in, the list is the user's again.
        EXPECT_TRUE(CJourneyApp::RibbonControl(window, cmd::kStartConversion)->isEnabled());
        EXPECT_TRUE(window.Parts().tabs[CRibbonParts::kEditor]->IsEnabled());
    }));
    EXPECT_TRUE(triedHalfWay);
    EXPECT_TRUE(offered.isEmpty()) << offered.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(app.m_boxes.m_shown.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(app.Home() + QStringLiteral("/Videos/first_New.mp4")));
}

// A file cut whole in the editor, among others with their own outputs: the
// run leaves it out, converts the others and ends as completed; nothing is
// written for the file the user wanted none of.
TEST(ConverterJourney, AFileCutWholeIsLeftOutAndTheOthersConvert)
{
    CJourneyApp app;
    const QString videos = app.Home() + QStringLiteral("/Videos/");
    app.m_files.Choose({app.UserClip("clip.avi", "party.avi"), app.UserClip("clip.mkv", "garden.mkv")});
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(OpenFiles(window, 2));
        ASSERT_TRUE(WaitFor([&] { return window.ProfileManager()->GetCurrentIndex() == 0; }));
        EXPECT_TRUE(InEditorTab(window, [&](CVideoEditor& editor) {
            CTimeLine& timeLine = editor.TimeLine();
            const double whole = timeLine.GetDuration();
            ASSERT_TRUE(Drag(&timeLine, RulerPoint(timeLine, 0.0), RulerPoint(timeLine, whole + 0.5)));
            EXPECT_NEAR(timeLine.GetSelectionStart(), 0.0, 1e-6);
            EXPECT_NEAR(timeLine.GetSelectionEnd(), whole, 1e-6);
            ASSERT_TRUE(Click(editor.Button(kEditorCut)));
            EXPECT_EQ(editor.DelZonesPage()->List()->count(), 1);
            EXPECT_NEAR(editor.Duration(), 0.0, 1.0);
        }));

        ASSERT_TRUE(ConvertList(window, 120000));
    }));
    const QStringList told = Told(app);
    EXPECT_FALSE(told.contains(QStringLiteral("Error during conversion. Conversion isn't completed!")));
    EXPECT_TRUE(told.contains(QStringLiteral("Conversion is completed!")));
    EXPECT_EQ(QDir(videos).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("garden.mkv"), QStringLiteral("garden_New.mp4"), QStringLiteral("party.avi")}));
    const FileProbe probe = Probe(videos + QStringLiteral("garden_New.mp4"));
    ASSERT_TRUE(probe.opened);
    EXPECT_NEAR(probe.videoSeconds, 2.0, 0.15);
}

// The only file of the list cut whole in the editor: the run has nothing to
// make, says so as a run that did not complete, and writes nothing.
TEST(ConverterJourney, AListCutWholeSaysThereIsNothingToConvert)
{
    CJourneyApp app;
    const QString videos = app.Home() + QStringLiteral("/Videos/");
    app.m_files.Choose({app.UserClip("clip.avi", "party.avi")});
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(OpenFiles(window, 1));
        ASSERT_TRUE(WaitFor([&] { return window.ProfileManager()->GetCurrentIndex() == 0; }));
        EXPECT_TRUE(InEditorTab(window, [&](CVideoEditor& editor) {
            ASSERT_TRUE(CutSpan(editor, 0.0, editor.TimeLine().GetDuration() + 0.5));
            EXPECT_NEAR(editor.Duration(), 0.0, 1.0);
        }));
        ASSERT_TRUE(ConvertList(window, 120000));
        EXPECT_TRUE(CJourneyApp::RibbonControl(window, cmd::kStartConversion));
    }));
    const QStringList told = Told(app);
    EXPECT_TRUE(told.contains(QStringLiteral("Error during conversion. Conversion isn't completed!\n\n"
                                             "Everything is cut away in the editor: there is nothing to convert.")))
        << told.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("Conversion is completed!")));
    EXPECT_EQ(QDir(videos).entryList(QDir::Files, QDir::Name), QStringList{QStringLiteral("party.avi")});
}

// A span cut in the editor and applied: the ribbon's duration lines tell the
// length the file will have, as the information panel does, at once and not
// only when the run starts.
TEST(ConverterJourney, TheRibbonsDurationsFollowTheEditorsCutAtOnce)
{
    CJourneyApp app;
    app.m_files.Choose({app.UserClip("long.mp4", "holiday.mp4")});
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(OpenFiles(window, 1));
        ASSERT_TRUE(WaitFor([&] { return window.ProfileManager()->GetCurrentIndex() == 0; }));
        const auto line = [&](int i) { return window.Parts().conversionLabels[std::size_t(i)]->text(); };
        const auto panelDuration = [&] {
            QTreeWidget* video = window.ConverterPage()->InfoPanel()->VideoList();
            return video->topLevelItem(CInfoPanel::kVideoRows - 1)->text(CInfoPanel::kOutputColumn).left(8);
        };
        EXPECT_EQ(line(1), QStringLiteral("Total duration: 00:00:10/00:00:10"));
        EXPECT_EQ(panelDuration(), QStringLiteral("00:00:10"));

        EXPECT_TRUE(InEditorTab(window, [&](CVideoEditor& editor) {
            ASSERT_TRUE(CutSpan(editor, 2.0, 5.0));
            EXPECT_NEAR(editor.Duration(), 7000.0, 100.0);
        }));
        EXPECT_EQ(panelDuration(), QStringLiteral("00:00:07"));
        EXPECT_EQ(line(1), QStringLiteral("Total duration: 00:00:07/00:00:07"));
        EXPECT_EQ(line(2), QStringLiteral("File duration: 00:00:07/00:00:07"));
        Shot(&window, QStringLiteral("converter-after-cut"));

        // Joined, the file goes whole into the joined output, which was not cut.
        ASSERT_TRUE(ClickCheck(qobject_cast<QCheckBox*>(window.ConverterPage()->Control(1034))));
        EXPECT_EQ(panelDuration(), QStringLiteral("00:00:10"));
        EXPECT_EQ(line(1), QStringLiteral("Total duration: 00:00:10/00:00:10"));
        EXPECT_EQ(line(2), QStringLiteral("File duration: 00:00:10/00:00:10"));
    }));
}
