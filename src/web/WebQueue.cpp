#include "web/WebQueue.h"

#include "web/ServiceTable.h"
#include "web/WebTask.h"
#include "web/WebVideoAnalyzer.h"

#include "framework/FileSize.h"
#include "framework/ProductApp.h"
#include "framework/XmlDocument.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVariant>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <optional>

namespace {

const QString kRoot = QStringLiteral("WebTasks");

std::function<void()>& WriteHook()
{
    static std::function<void()> hook;
    return hook;
}

// The file's numbers of a task's state. A number it does not know is a
// task that is not under way.
int StoredState(WebTaskState state)
{
    switch (state) {
    case WebTaskState::Downloading: return 0;
    case WebTaskState::Waiting: return 1;
    case WebTaskState::Stopped: return 2;
    case WebTaskState::Done: return 3;
    }
    return 2;
}

WebTaskState StateFromStored(int mode)
{
    switch (mode) {
    case 0: return WebTaskState::Downloading;
    case 1: return WebTaskState::Waiting;
    case 3: return WebTaskState::Done;
    default: return WebTaskState::Stopped;
    }
}

// Markup characters as references; a carriage return too, which a reader
// would otherwise turn into a line feed.
QByteArray EscapeXmlText(const QByteArray& text)
{
    QByteArray escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '\r': escaped += "&#13;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

void HandQualityToAnalyzer(const CWebTask& task)
{
    if (const std::shared_ptr<IWebVideoAnalyzer>& analyzer = task.Analyzer())
        analyzer->SetOption(kWebOptionHighQuality, QVariant::fromValue<short>(task.HDVideo() != 0 ? -1 : 0));
}

// Writes the bytes beside the file and puts them in its place when whole,
// readable by the user alone.
bool WriteAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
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

QByteArray WebQueueBytes(const QList<CWebTask*>& tasks)
{
    // Written by hand: the tree is fixed and only texts need escaping, and a
    // general writer spends most of a large queue's save encoding piece by piece.
    QByteArray out;
    out.reserve(64 + tasks.size() * 1024);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<WebTasks>\n  <Count>";
    out += QByteArray::number(tasks.size());
    out += "</Count>\n";
    const auto element = [&out](const char* name, const QByteArray& escaped) {
        out += "    <";
        out += name;
        out += '>';
        out += escaped;
        out += "</";
        out += name;
        out += ">\n";
    };
    const auto number = [&element](const char* name, qint64 value) { element(name, QByteArray::number(value)); };
    const auto text = [&element](const char* name, const QString& value) {
        element(name, EscapeXmlText(StripInvalidXmlChars(value).toUtf8()));
    };
    for (int i = 0; i < tasks.size(); ++i) {
        const CWebTask* task = tasks.at(i);
        const QByteArray name = "Task-" + QByteArray::number(i);
        out += "  <" + name + ">\n";
        if (task) {
            number("Mode", StoredState(task->State()));
            number("Service", task->Service());
            text("ServiceName", task->ServiceName());
            number("NeedPassword", task->NeedPassword());
            number("StreamType", task->StreamType());
            number("HDVideo", task->HDVideo());
            text("VideoURL", task->VideoURL());
            text("ThumbnailURL", task->ThumbnailURL());
            text("FileURL", task->FileURL());
            text("Title", task->Title());
            number("FileSize", task->FileSize());
            number("Duration", task->Duration());
            number("Width", task->Width());
            number("Height", task->Height());
            number("DownloadedSize", task->DownloadedSize());
            text("DstFileName", task->DstFileName());
            text("DstThumbnailFileName", task->DstThumbnailFileName());
        }
        out += "  </" + name + ">\n";
    }
    out += "</WebTasks>\n";
    return out;
}

bool SaveWebQueue(const QString& path, const QList<CWebTask*>& tasks)
{
    const QByteArray bytes = WebQueueBytes(tasks);
    for (const CWebTask* task : tasks)
        if (task)
            HandQualityToAnalyzer(*task);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return WriteAtomically(path, bytes);
}

namespace {

// One task element as the file holds it: each child's text by its name, the
// first of a name counting.
using TaskElement = QHash<QString, QString>;

struct QueueFile {
    std::map<int, TaskElement> tasks; // by index
    std::optional<qint64> count;
    bool whole = true;
    QString reason;
};

// "Task-N" with N written as the program writes it; -1 for any other name.
int TaskIndex(QStringView name)
{
    if (!name.startsWith(u"Task-"))
        return -1;
    const QStringView digits = name.mid(5);
    bool ok = false;
    const int index = digits.toInt(&ok);
    return ok && index >= 0 && QString::number(index) == digits ? index : -1;
}

void ReadTask(QXmlStreamReader& xml, TaskElement& element)
{
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (!element.contains(name))
            element.insert(name, text);
    }
}

QueueFile ReadQueueFile(QFile& file)
{
    QueueFile queue;
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != kRoot) {
        queue.whole = false;
        queue.reason = xml.hasError() ? xml.errorString() : QStringLiteral("not a download queue");
        return queue;
    }
    while (xml.readNextStartElement()) {
        if (xml.name() == u"Count") {
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            qint64 count = 0;
            if (!queue.count && !xml.hasError() && ParseXmlInt64(text, count))
                queue.count = count;
            continue;
        }
        const int index = TaskIndex(xml.name());
        if (index < 0) {
            xml.skipCurrentElement();
            continue;
        }
        TaskElement element;
        ReadTask(xml, element);
        // A task cut off by the end of a damaged file is not one the file holds.
        if (xml.hasError())
            break;
        queue.tasks.emplace(index, std::move(element));
    }
    if (xml.hasError()) {
        queue.whole = false;
        queue.reason = QStringLiteral("%1 at line %2").arg(xml.errorString()).arg(xml.lineNumber());
    } else if (!queue.count) {
        queue.whole = false;
        queue.reason = QStringLiteral("no task count");
    } else if (qint64(queue.tasks.size()) < *queue.count) {
        queue.whole = false;
        queue.reason = QStringLiteral("%1 of %2 tasks").arg(queue.tasks.size()).arg(*queue.count);
    }
    return queue;
}

CWebTask* MakeTask(const TaskElement& element, CProfileManager* profileManager,
                   std::shared_ptr<IWebServiceInfo>& serviceInfo, bool& serviceInfoTried)
{
    auto* task = new CWebTask(profileManager);
    const auto readInt = [&](const char* name, void (CWebTask::*set)(int)) {
        int number = 0;
        const auto found = element.constFind(QString::fromLatin1(name));
        if (found != element.cend() && ParseXmlInt(*found, number))
            (task->*set)(number);
    };
    const auto readInt64 = [&](const char* name, void (CWebTask::*set)(qint64)) {
        qint64 number = 0;
        const auto found = element.constFind(QString::fromLatin1(name));
        if (found != element.cend() && ParseXmlInt64(*found, number))
            (task->*set)(number);
    };
    const auto readText = [&](const char* name, void (CWebTask::*set)(const QString&)) {
        const auto found = element.constFind(QString::fromLatin1(name));
        if (found == element.cend())
            return false;
        (task->*set)(*found);
        return true;
    };
    if (const auto found = element.constFind(QStringLiteral("Mode")); found != element.cend()) {
        int mode = 0;
        if (ParseXmlInt(*found, mode))
            task->SetState(StateFromStored(mode));
    }
    readInt("Service", &CWebTask::SetService);
    readInt("NeedPassword", &CWebTask::SetNeedPassword);
    readInt("StreamType", &CWebTask::SetStreamType);
    readInt("HDVideo", &CWebTask::SetHDVideo);
    readInt("Duration", &CWebTask::SetDuration);
    readInt("Width", &CWebTask::SetWidth);
    readInt("Height", &CWebTask::SetHeight);
    readInt64("FileSize", &CWebTask::SetFileSize);
    readInt64("DownloadedSize", &CWebTask::SetDownloadedSize);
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
    if (task->State() == WebTaskState::Downloading || task->State() == WebTaskState::Waiting)
        task->SetState(WebTaskState::Stopped);
    const QString destination = task->DstFileName();
    if (!destination.isEmpty() && QFileInfo(destination).isFile()) {
        task->SetDownloadedSize(QueryFileSize(destination));
    } else {
        task->SetDownloadedSize(0);
        task->SetState(WebTaskState::Stopped);
    }
    HandQualityToAnalyzer(*task);
    return task;
}

} // namespace

WebQueueLoad LoadWebQueue(const QString& path, CProfileManager* profileManager)
{
    WebQueueLoad load;
    QFile file(path);
    if (!file.exists())
        return load;
    if (!file.open(QIODevice::ReadOnly)) {
        load.whole = false;
        load.reason = file.errorString();
        return load;
    }
    const QueueFile queue = ReadQueueFile(file);
    load.whole = queue.whole;
    load.reason = queue.reason;
    if (queue.tasks.empty())
        return load;
    // Up to the last task element the file holds, and no further than its count.
    qint64 rows = qint64(queue.tasks.rbegin()->first) + 1;
    if (queue.count)
        rows = std::clamp<qint64>(*queue.count, 0, rows);
    std::shared_ptr<IWebServiceInfo> serviceInfo;
    bool serviceInfoTried = false;
    const TaskElement missing;
    load.tasks.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const auto found = queue.tasks.find(i);
        load.tasks.append(
            MakeTask(found != queue.tasks.end() ? found->second : missing, profileManager, serviceInfo, serviceInfoTried));
    }
    return load;
}

QString KeepDamagedWebQueue(const QString& path)
{
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".damaged-") +
                   stamp + QStringLiteral(".xml");
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".damaged-") + stamp +
               QLatin1Char('-') + QString::number(n) + QStringLiteral(".xml");
    if (!QFile::copy(path, copy))
        return {};
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return copy;
}
