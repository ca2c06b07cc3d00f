#include "conversion/RunController.h"

#include "conversion/ConversionRunner.h"
#include "engine/RunInterrupt.h"
#include "framework/LogFile.h"
#include "framework/MessageBox.h"
#include "platform/Clock.h"
#include "platform/DiskSpace.h"
#include "profiles/Catalogue.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

namespace {

constexpr qint64 kLowDiskBytes = 0x500000;

std::int64_t NowSeconds() { return Clock().Now().toSecsSinceEpoch(); }

} // namespace

bool CRunController::OutputExists(int formatId, const QString& path)
{
    if (formatId != kFormatDvd)
        return QFileInfo::exists(path);
    for (const char* sub : {"VIDEO_TS", "AUDIO_TS"}) {
        const QDir dir(QDir(path).filePath(QString::fromLatin1(sub)));
        if (dir.exists() && !dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                                 .isEmpty())
            return true;
    }
    return false;
}

CRunController::CRunController(IRunView& view) : m_view(view) {}

CRunController::~CRunController()
{
    if (m_pauseLoop)
        m_pauseLoop->quit();
}

bool CRunController::IsActive() const
{
    return m_state == RunState::Running || m_state == RunState::Paused || m_state == RunState::Stopping;
}

void CRunController::Begin()
{
    m_state = RunState::Running;
    m_stopAsked = false;
    m_error = false;
    m_firstError = 0;
    m_errorText.clear();
    m_madeNames.clear();
    m_outputName.clear();
    m_pausedSeconds = 0;
    m_startTime = NowSeconds();
    m_interrupt = std::make_shared<CRunInterrupt>();
}

void CRunController::Finish(HRESULT result)
{
    if (m_pauseLoop)
        m_pauseLoop->quit();
    m_state = (m_firstError != 0 || FAILED(result)) ? RunState::Failed : RunState::Done;
    m_madeNames.clear();
}

HRESULT CRunController::Run(const std::shared_ptr<IComponent>& jobOrTask)
{
    if (IsActive())
        return E_UNEXPECTED;
    Begin();
    CConversionRunner runner;
    runner.SetCallback(this);
    runner.SetInterrupt(m_interrupt);
    m_runner = &runner;
    const HRESULT result = runner.Convert(jobOrTask);
    m_runner = nullptr;
    Finish(result);
    return result;
}

void CRunController::Pause()
{
    if (m_state == RunState::Running)
        m_state = RunState::Paused;
}

void CRunController::Resume()
{
    if (m_state != RunState::Paused)
        return;
    m_state = RunState::Running;
    if (m_pauseLoop)
        m_pauseLoop->quit();
}

void CRunController::Stop()
{
    if (!IsActive())
        return;
    m_state = RunState::Stopping;
    m_stopAsked = true;
    if (m_interrupt)
        m_interrupt->RequestStop();
    if (m_pauseLoop)
        m_pauseLoop->quit();
}

void CRunController::StopFrom(std::int16_t* cancel)
{
    if (cancel)
        *cancel = -1;
    Stop();
}

std::int64_t CRunController::ElapsedSeconds() const
{
    return NowSeconds() - m_startTime - m_pausedSeconds;
}

void CRunController::WaitWhilePaused()
{
    if (m_state != RunState::Paused || m_pauseLoop)
        return;
    const std::int64_t pauseStart = NowSeconds();
    // The window goes on answering; Resume and Stop end the wait.
    QEventLoop loop;
    m_pauseLoop = &loop;
    while (m_state == RunState::Paused)
        loop.exec();
    m_pauseLoop = nullptr;
    m_pausedSeconds += NowSeconds() - pauseStart;
}

void CRunController::Idle(std::int16_t* cancel)
{
    m_view.PumpRunMessages();
    if (m_view.WindowAsksStop())
        Stop();
    if (cancel && *cancel == 0) {
        if (m_state == RunState::Stopping)
            *cancel = -1;
        if (*cancel == 0 && m_state == RunState::Paused) {
            WaitWhilePaused();
            if (m_state == RunState::Stopping)
                *cancel = -1;
        }
    }
}

int CRunController::OnIdle(std::int16_t* cancel)
{
    Idle(cancel);
    return 0;
}

// ---- the runner's reports ----

int CRunController::OnSegmentStarted(std::int16_t* cancel)
{
    m_view.OnRunSegmentStarted();
    if (m_error && cancel)
        *cancel = -1;
    return 0;
}

int CRunController::OnItemFinished(int*, std::int16_t* cancel)
{
    m_view.OnRunItemFinished();
    if (m_error && cancel)
        *cancel = -1;
    return 0;
}

int CRunController::OnWriterConfigured(std::int16_t*)
{
    m_view.OnRunWriterConfigured();
    return 0;
}

int CRunController::OnBeforeFinish(std::int16_t*)
{
    m_view.OnRunBeforeFinish();
    return 0;
}

int CRunController::OnFinished(std::int16_t*)
{
    m_view.OnRunFinished();
    return 0;
}

int CRunController::OnProgress(double itemPos, double totalDone, double itemDuration, double totalDuration, int, int,
                               int*, std::int16_t* cancel)
{
    m_view.ShowRunProgress(itemPos, totalDone, itemDuration, totalDuration, ElapsedSeconds());
    Idle(cancel);
    return 0;
}

int CRunController::OnError(int code, int value, std::int16_t* cancel)
{
    AppLog("conversion error %d (%d)\n", code, value);
    if (code >= 1 && code <= 7) {
        m_error = true;
        if (cancel)
            *cancel = -1;
    } else if (code == ConversionErrorLowDiskSpace) {
        const auto ask = [this] { return m_view.RunMessage(23032, 20002, kMbYes | kMbNo | kMbIconInformation); };
        if (value > 5) {
            if (ask() == IDYES)
                StopFrom(cancel);
        } else {
            for (;;) {
                if (ask() == IDYES) {
                    StopFrom(cancel);
                    break;
                }
                qint64 free = 0;
                // The output's own folder: there are no drive letters here.
                const QString folder = QFileInfo(m_outputName).absolutePath();
                if (!DiskSpace().FreeBytes(folder, free) || free >= kLowDiskBytes)
                    break;
            }
        }
    }
    if (m_firstError == 0 && m_error)
        m_firstError = code;
    if (m_error && m_errorText.isEmpty() && m_runner)
        m_errorText = m_runner->ErrorText();
    return 0;
}

// ---- output names ----

int CRunController::GetOutputFileName(QString* name, std::int16_t* cancel)
{
    if (!name)
        return 0;
    const int index = m_view.CurrentOutputIndex();
    if (index < 0)
        return 0;
    const int formatId = m_view.OutputFormat();
    const QString base = m_view.OutputBase(index);
    const QFileInfo baseInfo(base);
    const bool dvd = formatId == kFormatDvd;
    // A DVD output is a folder whose name ends in a separator.
    const QString folder = dvd ? QString() : baseInfo.path() + QLatin1Char('/');
    const QString stem = dvd ? QDir::cleanPath(base) : baseInfo.completeBaseName();
    const QString extension = dvd ? QStringLiteral("/") : (baseInfo.suffix().isEmpty() ? QString()
                                                                                       : QLatin1Char('.') + baseInfo.suffix());

    QString candidate;
    bool replace = true; // false: shown only, after Cancel
    for (int n = 0;; ++n) {
        candidate = folder + stem + (n > 0 ? QLatin1Char('_') + QString::number(n) : QString()) + extension;
        const bool source = m_view.IsRunSource(candidate);
        const bool taken = source || OutputExists(formatId, candidate) || m_madeNames.contains(candidate);
        if (!taken)
            break;
        if (m_view.IsSplitting() && (n > 0 || !m_madeNames.isEmpty()))
            continue;
        // The question, until an answer settles the name.
        bool settled = false;
        while (!settled) {
            int answer = IDNO;
            if (source) {
                // One of the run's own sources is never replaced: the user picks another name.
                m_view.RunMessage(23038, 20002, kMbOk | kMbIconWarning);
            } else {
                answer = m_view.RunMessage(23028, 20002, kMbYes | kMbNo | kMbCancel | kMbIconInformation);
            }
            if (answer == IDYES) {
                settled = true;
            } else if (answer != IDNO) {
                // Cancel, or the box closed without an answer.
                StopFrom(cancel);
                replace = false;
                settled = true;
            } else {
                bool accepted = false;
                const QString chosen = m_view.AskForName(index, accepted);
                if (accepted) {
                    if (m_view.IsRunSource(chosen))
                        continue;
                    candidate = chosen;
                    m_view.SetOutputPath(index, candidate);
                    settled = true;
                } else if (source) {
                    // Without another name the source stays safe: the run stops.
                    StopFrom(cancel);
                    replace = false;
                    settled = true;
                }
            }
        }
        break;
    }

    m_view.ShowOutputName(candidate);
    m_outputName = candidate;
    // The file already there stays until the new one is whole: the writer puts it in place.
    if (replace && (!cancel || *cancel == 0))
        m_madeNames << candidate;
    *name = candidate;
    return 0;
}
