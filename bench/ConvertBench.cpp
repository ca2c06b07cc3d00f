// Converts one file to the PSP's default profile through the same runner the
// converter page uses, and prints the wall time in seconds. With --two-pass
// the profile encodes in two passes. With --page it converts through the
// page's run controller, passes the event loop as the page does, and also
// prints the longest gap between two passes of the event loop.
#include "conversion/ConversionRunner.h"
#include "conversion/MediaItem.h"
#include "conversion/OutputJob.h"
#include "conversion/RunController.h"
#include "engine/CodecMap.h"
#include "engine/ProfileComponents.h"
#include "framework/MessageBox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

#include <cstdio>

namespace {

class CBenchCallback final : public IConversionCallback {
public:
    explicit CBenchCallback(QString output) : m_output(std::move(output)) {}
    int GetOutputFileName(QString* name, std::int16_t*) override
    {
        *name = m_output;
        return 0;
    }
    int OnError(int code, int value, std::int16_t*) override
    {
        std::fprintf(stderr, "error %d (%d)\n", code, value);
        ++m_errors;
        return 0;
    }
    int m_errors = 0;

private:
    QString m_output;
};

// The page's side of a run, without widgets: it names the output, lets the
// event loop run when asked and answers every question with Yes.
class CBenchView final : public IRunView {
public:
    explicit CBenchView(QString output) : m_output(std::move(output)) {}
    int RunMessage(int, int, unsigned) override { return IDYES; }
    void PumpRunMessages() override { QCoreApplication::processEvents(); }
    int OutputFormat() override { return 0; }
    QString OutputBase(int) override { return m_output; }
    QString AskForName(int, bool& accepted) override
    {
        accepted = false;
        return QString();
    }
    void SetOutputPath(int, const QString&) override {}
    void ShowOutputName(const QString&) override {}
    void ShowRunProgress(double, double, double, double, std::int64_t) override {}

private:
    QString m_output;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList args = application.arguments().mid(1);
    const bool twoPass = args.removeAll(QStringLiteral("--two-pass")) > 0;
    const bool page = args.removeAll(QStringLiteral("--page")) > 0;
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: pallendo-convert-bench [--two-pass] [--page] profiles.xml input output\n");
        return 2;
    }
    const auto collection = CreateProfileCollectionComponent();
    if (!collection || FAILED(collection->Load(args[0])) || collection->GetCount() == 0) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(args[0]));
        return 1;
    }
    const std::shared_ptr<IProfile> profile = CloneProfile(*collection->Get(0));
    if (twoPass) {
        if (auto h264 = std::dynamic_pointer_cast<IH264EncoderSettings>(profile->GetVideoStream(0)))
            h264->SetPassMode(2);
    }

    QElapsedTimer timer;
    timer.start();
    CMediaItem item(nullptr);
    if (item.Open(false, args[1]) != 0) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(args[1]));
        return 1;
    }
    // The item's own job, as the page's list has it.
    item.SetOutputJob(std::make_shared<COutputJob>(nullptr));
    COutputJob& job = *item.OutputJob();
    job.Sources().push_back(&item);
    if (FAILED(job.Rebuild(false, true, true, profile, kContainerPsp))) {
        std::fprintf(stderr, "cannot build the job\n");
        return 1;
    }
    if (page) {
        // Every pass of the event loop fires the timer once.
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.elapsed();
        qint64 longest = 0;
        QTimer pass;
        pass.setInterval(0);
        QObject::connect(&pass, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        pass.start();
        QCoreApplication::processEvents();
        CBenchView view(args[2]);
        CRunController run(view);
        run.Begin();
        run.Plan().PlanList({&item}, nullptr, RunOptions());
        run.Finish(run.Convert());
        QCoreApplication::processEvents();
        std::printf("seconds: %.4f\n", timer.nsecsElapsed() / 1e9);
        std::printf("longest event-loop gap: %lld ms\n", static_cast<long long>(longest));
        return run.State() == RunState::Done ? 0 : 1;
    }
    CBenchCallback callback(args[2]);
    CConversionRunner runner;
    runner.SetCallback(&callback);
    runner.Convert(job.Task());
    std::printf("seconds: %.4f\n", timer.nsecsElapsed() / 1e9);
    return callback.m_errors == 0 ? 0 : 1;
}
