#include "web/WebQueue.h"

#include "web/ServiceTable.h"
#include "web/WebTask.h"
#include "web/WebVideoAnalyzer.h"

#include "framework/FileSize.h"
#include "framework/ProductApp.h"
#include "framework/XmlDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVariant>

namespace {

const QString kRoot = QStringLiteral("WebTasks");

std::function<void()>& WriteHook()
{
    static std::function<void()> hook;
    return hook;
}

QString TaskPath(int index) { return kRoot + QStringLiteral("\\Task-") + QString::number(index); }

bool GetInt64(const CXmlDocument& document, const QString& element, const QString& child, qint64& out)
{
    QString text;
    return document.GetString(element, child, text) && ParseXmlInt64(text, out);
}

void SetInt64(CXmlDocument& document, const QString& element, const QString& child, qint64 value)
{
    document.SetString(element, child, QString::number(value));
}

void HandQualityToAnalyzer(const CWebTask& task)
{
    if (const std::shared_ptr<IWebVideoAnalyzer>& analyzer = task.Analyzer())
        analyzer->SetOption(kWebOptionHighQuality, QVariant::fromValue<short>(task.HDVideo() != 0 ? -1 : 0));
}

// Writes the bytes beside the file and puts them in its place when whole.
bool WriteAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const qsizetype half = bytes.size() / 2;
    if (file.write(bytes.constData(), half) != half)
        return false;
    if (WriteHook())
        WriteHook()();
    if (file.write(bytes.constData() + half, bytes.size() - half) != bytes.size() - half)
        return false;
    return file.commit();
}

} // namespace

void SetWebQueueWriteHook(std::function<void()> hook) { WriteHook() = std::move(hook); }

QString WebQueuePath()
{
    QString folder;
    if (CProductApp* app = CProductApp::Instance())
        folder = app->UserDataFolder();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QDir().mkpath(folder);
    return folder + QStringLiteral("weblinks.xml");
}

bool SaveWebQueue(const QString& path, const QList<CWebTask*>& tasks)
{
    CXmlDocument document;
    document.SetInt(kRoot, QStringLiteral("Count"), int(tasks.size()));
    for (int i = 0; i < tasks.size(); ++i) {
        const CWebTask* task = tasks.at(i);
        if (!task)
            continue;
        const QString element = TaskPath(i);
        document.SetInt(element, QStringLiteral("Mode"), task->GetState());
        document.SetInt(element, QStringLiteral("Service"), task->Service());
        document.SetString(element, QStringLiteral("ServiceName"), task->ServiceName());
        document.SetInt(element, QStringLiteral("NeedPassword"), task->NeedPassword());
        document.SetInt(element, QStringLiteral("StreamType"), task->StreamType());
        document.SetInt(element, QStringLiteral("HDVideo"), task->HDVideo());
        document.SetString(element, QStringLiteral("VideoURL"), task->VideoURL());
        document.SetString(element, QStringLiteral("ThumbnailURL"), task->ThumbnailURL());
        document.SetString(element, QStringLiteral("FileURL"), task->FileURL());
        document.SetString(element, QStringLiteral("Title"), task->Title());
        SetInt64(document, element, QStringLiteral("FileSize"), task->FileSize());
        document.SetInt(element, QStringLiteral("Duration"), task->Duration());
        document.SetInt(element, QStringLiteral("Width"), task->Width());
        document.SetInt(element, QStringLiteral("Height"), task->Height());
        SetInt64(document, element, QStringLiteral("DownloadedSize"), task->DownloadedSize());
        document.SetString(element, QStringLiteral("DstFileName"), task->DstFileName());
        document.SetString(element, QStringLiteral("DstThumbnailFileName"), task->DstThumbnailFileName());
        HandQualityToAnalyzer(*task);
    }
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    return WriteAtomically(path, document.Document().toByteArray(2));
}

QList<CWebTask*> LoadWebQueue(const QString& path, CProfileManager* profileManager)
{
    QList<CWebTask*> tasks;
    const CXmlDocument document(path, false);
    int count = 0;
    if (!document.GetInt(kRoot, QStringLiteral("Count"), count) || count <= 0)
        return tasks;
    // A damaged count must not make millions of empty rows.
    count = std::min(count, kMaxQueuedTasks);

    std::shared_ptr<IWebServiceInfo> serviceInfo;
    bool serviceInfoTried = false;
    tasks.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString element = TaskPath(i);
        auto* task = new CWebTask(profileManager);
        int number = 0;
        qint64 size = 0;
        QString text;
        auto readInt = [&](const char* name, void (CWebTask::*set)(int), int fallback) {
            number = fallback;
            document.GetInt(element, QString::fromLatin1(name), number);
            (task->*set)(number);
        };
        readInt("Mode", &CWebTask::SetState, task->GetState());
        readInt("Service", &CWebTask::SetService, task->Service());
        readInt("NeedPassword", &CWebTask::SetNeedPassword, task->NeedPassword());
        readInt("StreamType", &CWebTask::SetStreamType, task->StreamType());
        readInt("HDVideo", &CWebTask::SetHDVideo, task->HDVideo());
        readInt("Duration", &CWebTask::SetDuration, task->Duration());
        readInt("Width", &CWebTask::SetWidth, task->Width());
        readInt("Height", &CWebTask::SetHeight, task->Height());
        if (GetInt64(document, element, QStringLiteral("FileSize"), size))
            task->SetFileSize(size);
        if (GetInt64(document, element, QStringLiteral("DownloadedSize"), size))
            task->SetDownloadedSize(size);
        auto readText = [&](const char* name, void (CWebTask::*set)(const QString&)) {
            text.clear();
            const bool present = document.GetString(element, QString::fromLatin1(name), text);
            if (present)
                (task->*set)(text);
            return present;
        };
        const bool hasServiceName = readText("ServiceName", &CWebTask::SetServiceName);
        readText("VideoURL", &CWebTask::SetVideoURL);
        readText("ThumbnailURL", &CWebTask::SetThumbnailURL);
        readText("FileURL", &CWebTask::SetFileURL);
        readText("Title", &CWebTask::SetTitle);
        readText("DstFileName", &CWebTask::SetDstFileName);
        readText("DstThumbnailFileName", &CWebTask::SetDstThumbnailFileName);

        if (hasServiceName) {
            if (const std::optional<int> id = FindServiceId(task->ServiceName()))
                task->SetService(*id);
        } else {
            if (!serviceInfoTried) {
                serviceInfo = CreateWebServiceInfo();
                serviceInfoTried = true;
            }
            if (serviceInfo) {
                QString name;
                serviceInfo->GetServiceName(task->Service(), name);
                task->SetServiceName(name);
            }
        }

        // Nothing runs after a restart, and the file on disk says how far it came.
        if (task->GetState() == kWebTaskDownloading || task->GetState() == kWebTaskWaiting)
            task->SetState(kWebTaskStopped);
        const QString destination = task->DstFileName();
        if (!destination.isEmpty() && QFileInfo(destination).isFile()) {
            task->SetDownloadedSize(QueryFileSize(destination));
        } else {
            task->SetDownloadedSize(0);
            task->SetState(kWebTaskStopped);
        }
        HandQualityToAnalyzer(*task);
        tasks.append(task);
    }
    return tasks;
}
