// Exports the sound of one file through the "Export audio" dialog's own
// export (the runner it drives), and prints the wall time in seconds.
#include "conversion/MediaItem.h"
#include "conversion/OutputJob.h"
#include "conversion/SoundExport.h"
#include "editor/AudioExport.h"
#include "framework/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QRadioButton>

#include <cstdio>

namespace {

// Selects the last entry whose text starts with prefix, since the loop does not stop at a match;
// with no match the list keeps its current entry.
void Select(QComboBox* list, const QString& prefix)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemText(i).startsWith(prefix))
            list->setCurrentIndex(i);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList args = application.arguments().mid(1);
    // Any first argument but "m4a" gives format 1, and anything other than "mp3" is then rejected
    // below.
    const int format = args.value(0) == QLatin1String("m4a") ? 2 : 1;
    if (args.size() != 4 || (args[0] != QLatin1String("mp3") && args[0] != QLatin1String("m4a"))) {
        std::fprintf(stderr, "usage: pallendo-export-bench mp3|m4a kbps input output\n");
        return 2;
    }
    int errors = 0;
    // Every message box is answered with OK so nothing waits for a user; only error-icon boxes are
    // printed and counted, and they decide the exit status.
    SetMessageBoxHook([&errors](const MessageBoxRequest& request) {
        if ((request.flags & kMbIconMask) == kMbIconError) {
            std::fprintf(stderr, "%s\n", qPrintable(request.content));
            ++errors;
        }
        return MessageBoxAnswer{IDOK, false};
    });

    QElapsedTimer timer;
    timer.start();
    CMediaItem item(nullptr);
    if (item.Open(false, args[2]) != 0) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(args[2]));
        return 1;
    }
    COutputJob job(nullptr);
    job.Sources().push_back(&item);
    CAudioExport dialog;
    dialog.SetSound(SoundOf(job));
    dialog.SetOutputFileName(args[3]);
    dialog.OnInitDialog();
    dialog.FormatRadio(format)->click();
    // Set again after the format click, so the given path is the one in place when Export runs.
    dialog.SetOutputFileName(args[3]);
    // The trailing space keeps a rate from matching a longer one: "32 " does not select an entry
    // starting "320 ".
    Select(dialog.BitrateList(), args[1] + QLatin1Char(' '));
    Select(dialog.SampleRateList(), QStringLiteral("48000 "));
    Select(dialog.ChannelList(), QStringLiteral("Stereo"));
    dialog.Export();
    // The time includes opening the file and setting up the dialog, not just the export.
    std::printf("seconds: %.4f\n", timer.nsecsElapsed() / 1e9);
    return errors == 0 ? 0 : 1;
}
