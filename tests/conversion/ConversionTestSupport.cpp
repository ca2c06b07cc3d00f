/*
 * Test helpers for the conversion runner. ShippedPspProfile loads the PSP profile file installed
 * beside the test binary and hands back a clone of one entry. CRecordingCallback logs each
 * callback as a text line and sends each event name through the m_cancelAt hook, which can ask for
 * a cancel. GetOutputFileName hands out names from m_names, then from a numbered pattern, and
 * keeps every name it gave in m_given.
 */
#include "ConversionTestSupport.h"

#include "engine/ConversionInterfaces.h"
#include "engine/ProfileComponents.h"

#include <QCoreApplication>

std::shared_ptr<IProfile> ShippedPspProfile(int index)
{
    const auto collection = CreateProfileCollectionComponent();
    const QString path =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/pallendo/Profiles/PSP_MP4Profile.xml");
    // A missing component, a failed load or an index past the count all give nullptr rather than
    // failing the test here.
    if (!collection || FAILED(collection->Load(path)) || index >= collection->GetCount())
        return nullptr;
    // Cloning lets a test change the profile without touching the loaded collection.
    return CloneProfile(*collection->Get(index));
}

int CRecordingCallback::Note(const QString& event, std::int16_t* cancel)
{
    m_events << event;
    if (m_cancelAt && m_cancelAt(event))
        *cancel = -1;
    return 0;
}

int CRecordingCallback::OnItemFinished(int* result, std::int16_t* cancel)
{
    m_events << QStringLiteral("item %1").arg(*result);
    // The hook is asked with plain "item", not with the recorded "item <n>" text, so one rule can
    // cancel after any item.
    if (m_cancelAt && m_cancelAt(QStringLiteral("item")))
        *cancel = -1;
    return 0;
}

int CRecordingCallback::GetOutputFileName(QString* name, std::int16_t* cancel)
{
    if (!m_names.isEmpty())
        *name = m_names.takeFirst();
    else
        *name = m_folder + QStringLiteral("/out_%1.psp").arg(m_given.size());
    m_given << *name;
    return Note(QStringLiteral("name"), cancel);
}

int CRecordingCallback::OnProgress(double segmentWritten, double runDone, double taskDuration, double runTotal, int,
                                   int, int* action, std::int16_t* cancel)
{
    m_progress.append({segmentWritten, runDone, taskDuration, runTotal});
    if (m_progressAction)
        *action = m_progressAction(int(m_progress.size()) - 1);
    return Note(QStringLiteral("progress"), cancel);
}

int CRecordingCallback::OnError(int code, int value, std::int16_t* cancel)
{
    m_errors.append({code, value});
    return Note(QStringLiteral("error %1").arg(code), cancel);
}
