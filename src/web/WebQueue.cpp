#include "web/WebQueue.h"

#include "web/FileStamp.h"
#include "web/ServiceTable.h"
#include "web/WebTask.h"
#include "web/WebVideoAnalyzer.h"

#include "platform/ParseInteger.h"
#include "framework/ProductApp.h"
#include "framework/XmlDocument.h"
#include "platform/Folders.h"
#include "platform/WholeFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringConverter>
#include <QVariant>
#include <QXmlStreamReader>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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
    const auto write = [&bytes](QIODevice& file) {
        const qsizetype half = bytes.size() / 2;
        if (file.write(bytes.constData(), half) != half)
            return false;
        if (WriteHook())
            WriteHook()();
        return file.write(bytes.constData() + half, bytes.size() - half) == bytes.size() - half;
    };
    return WriteWholeFile(path, write, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

void SetWebQueueWriteHook(std::function<void()> hook) { WriteHook() = std::move(hook); }

QString WebQueuePath()
{
    static const QString kName = QStringLiteral("weblinks.xml");
    // The maker's data folder holds the downloader's own, "Kestrune", beside
    // the program's: ~/.local/share/OrvoMedia/Kestrune/.
    const QString own = Folders().Get(StandardFolder::LocalData, true);
    if (own.isEmpty()) {
        const CProductApp* app = CProductApp::Instance();
        const QString program = app ? app->ProgramFolder() : QString();
        return WithTrailingSlash(program.isEmpty() ? QCoreApplication::applicationDirPath() : program) + kName;
    }
    const QString folder = WithTrailingSlash(QDir::cleanPath(own + QStringLiteral("/../Kestrune")));
    QDir().mkpath(folder);
    const QString path = folder + kName;
    // Earlier versions kept the queue in the program's own data folder: it
    // moves over once, and stays where it is when it cannot.
    const QString earlier = own + kName;
    if (!QFileInfo::exists(path) && QFileInfo::exists(earlier) && !QFile::rename(earlier, path))
        return earlier;
    return path;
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
            // Beyond the seventeen, written only when they say something; a
            // reader that does not know them passes them by.
            if (const std::string validator = task->FileValidator(); !validator.empty())
                text("FileValidator", QString::fromLatin1(validator));
            if (task->StartsOver())
                number("StartOver", 1);
            if (const FileStamp stamp = task->DestinationStamp(); stamp.IsValid()) {
                element("FileDevice", QByteArray::number(stamp.id.device));
                element("FileInode", QByteArray::number(stamp.id.inode));
                number("FileBytes", stamp.size);
                number("FileTime", stamp.modifiedNs);
                if (stamp.writing)
                    number("FileWriting", 1);
            }
        }
        out += "  </" + name + ">\n";
    }
    out += "</WebTasks>\n";
    return out;
}

QByteArray PrepareWebQueueSave(const QList<CWebTask*>& tasks)
{
    QByteArray bytes = WebQueueBytes(tasks);
    for (const CWebTask* task : tasks)
        if (task)
            HandQualityToAnalyzer(*task);
    return bytes;
}

bool SaveWebQueue(const QString& path, const QList<CWebTask*>& tasks)
{
    const QByteArray bytes = PrepareWebQueueSave(tasks);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return WriteAtomically(path, bytes);
}

struct CWebQueueWriter::State {
    std::function<void(bool, const QString&)> done;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::pair<QString, QByteArray>> pending;
    bool writing = false;
    bool ending = false;
    bool lastOk = true;
    std::thread thread;

    void Run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return pending.has_value() || ending; });
            if (!pending)
                return;
            const auto [path, bytes] = std::move(*pending);
            pending.reset();
            writing = true;
            lock.unlock();
            QDir().mkpath(QFileInfo(path).absolutePath());
            const bool ok = WriteAtomically(path, bytes);
            if (done)
                done(ok, path);
            lock.lock();
            writing = false;
            lastOk = ok;
            changed.notify_all();
        }
    }
};

CWebQueueWriter::CWebQueueWriter(std::function<void(bool ok, const QString& path)> done)
    : m_state(std::make_shared<State>())
{
    m_state->done = std::move(done);
    m_state->thread = std::thread([state = m_state] { state->Run(); });
}

CWebQueueWriter::~CWebQueueWriter()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->ending = true;
        m_state->changed.notify_all();
    }
    // The pending save is written before the thread ends.
    m_state->thread.join();
}

void CWebQueueWriter::Write(const QString& path, const QByteArray& bytes)
{
    std::lock_guard lock(m_state->mutex);
    m_state->pending.emplace(path, bytes);
    m_state->changed.notify_all();
}

bool CWebQueueWriter::Wait()
{
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [this] { return !m_state->pending && !m_state->writing; });
    return m_state->lastOk;
}

namespace {

// One task element as the file holds it: each child's text by its name, the
// first of a name counting. A score of children looked up by name: a list
// serves them faster than a hash, and the names the program writes are not
// copied again for every task of a long queue.
class TaskElement {
public:
    // The name as kept: one the program writes is shared, not copied.
    static QString Name(QStringView name);
    void Add(const QString& name, QString text)
    {
        if (!Find(name))
            m_children.emplace_back(name, std::move(text));
    }
    template <class Text>
    const QString* Find(const Text& name) const
    {
        for (const auto& [key, text] : m_children)
            if (key == name)
                return &text;
        return nullptr;
    }

private:
    std::vector<std::pair<QString, QString>> m_children;
};

QString TaskElement::Name(QStringView name)
{
    static const QString kKnown[] = {
        QStringLiteral("Mode"), QStringLiteral("Service"), QStringLiteral("ServiceName"),
        QStringLiteral("NeedPassword"), QStringLiteral("StreamType"), QStringLiteral("HDVideo"),
        QStringLiteral("VideoURL"), QStringLiteral("ThumbnailURL"), QStringLiteral("FileURL"),
        QStringLiteral("Title"), QStringLiteral("FileSize"), QStringLiteral("Duration"), QStringLiteral("Width"),
        QStringLiteral("Height"), QStringLiteral("DownloadedSize"), QStringLiteral("DstFileName"),
        QStringLiteral("DstThumbnailFileName"), QStringLiteral("FileValidator"), QStringLiteral("StartOver"),
        QStringLiteral("FileDevice"), QStringLiteral("FileInode"), QStringLiteral("FileBytes"),
        QStringLiteral("FileTime"), QStringLiteral("FileWriting")};
    for (const QString& known : kKnown)
        if (known == name)
            return known;
    return name.toString();
}

struct StoredTask {
    QString index; // the digits of "Task-N"
    TaskElement element;
};

struct QueueFile {
    std::vector<StoredTask> tasks; // in the order of their indices
    std::optional<qint64> count;
    bool whole = true;
    QString reason;
};

// The digits N of "Task-N", written as the program writes them (no sign, no
// leading zero); empty for any other name. Any length: the order of tasks
// is the order of their numbers, whatever their size.
QString TaskIndexDigits(QStringView name)
{
    if (!name.startsWith(u"Task-"))
        return {};
    const QStringView digits = name.mid(5);
    if (digits.isEmpty() || (digits.size() > 1 && digits.front() == u'0'))
        return {};
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return {};
    return digits.toString();
}

bool TaskIndexLess(const QString& a, const QString& b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The file's bytes as the XML reader gets them: in UTF-8 each byte that is
// not UTF-8 becomes U+FFFD, and badAt says where those stand in the text
// (in UTF-16 units, as the reader counts its offsets).
struct QueueBytes {
    QByteArray bytes;
    std::vector<qint64> badAt;
};

// The length of the UTF-8 sequence at data[i], 0 when it is not one.
int Utf8SequenceLength(const unsigned char* data, qsizetype size, qsizetype i)
{
    const unsigned char lead = data[i];
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (i + length > size || data[i + 1] < low || data[i + 1] > high)
        return 0;
    for (int k = 2; k < length; ++k)
        if (data[i + k] < 0x80 || data[i + k] > 0xBF)
            return 0;
    return length;
}

bool DeclaresOtherEncodingThanUtf8(const QByteArray& bytes)
{
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes))
        return *marked != QStringConverter::Utf8;
    static const QRegularExpression kDeclared(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    const QRegularExpressionMatch declared = kDeclared.match(QString::fromLatin1(bytes.left(256)));
    return declared.hasMatch() && declared.captured(1).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0;
}

QueueBytes CleanQueueBytes(const QByteArray& bytes)
{
    // Another encoding is the reader's own to decode.
    if (DeclaresOtherEncodingThanUtf8(bytes))
        return {bytes, {}};
    QueueBytes cleaned;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0; // the reader skips the mark
    qsizetype copiedFrom = 0;
    qint64 units = 0;
    while (i < size) {
        if (data[i] < 0x80) {
            ++units;
            ++i;
            continue;
        }
        const int length = Utf8SequenceLength(data, size, i);
        if (length > 0) {
            units += length == 4 ? 2 : 1;
            i += length;
            continue;
        }
        cleaned.bytes += QByteArrayView(bytes).sliced(copiedFrom, i - copiedFrom);
        cleaned.bytes += "\xEF\xBF\xBD";
        cleaned.badAt.push_back(units);
        ++units;
        ++i;
        copiedFrom = i;
    }
    if (cleaned.badAt.empty())
        return {bytes, {}};
    cleaned.bytes += QByteArrayView(bytes).sliced(copiedFrom);
    return cleaned;
}

void ReadTask(QXmlStreamReader& xml, TaskElement& element)
{
    while (xml.readNextStartElement()) {
        // The name is taken before the text: reading on leaves it behind.
        const QString name = TaskElement::Name(xml.name());
        element.Add(name, xml.readElementText(QXmlStreamReader::IncludeChildElements));
    }
}

QueueFile ReadQueueFile(const QByteArray& bytes)
{
    QueueFile queue;
    const QueueBytes decoded = CleanQueueBytes(bytes);
    // Whether a byte that was not UTF-8 stands between two offsets.
    const auto damagedBetween = [&decoded](qint64 from, qint64 to) {
        const auto bad = std::lower_bound(decoded.badAt.begin(), decoded.badAt.end(), from);
        return bad != decoded.badAt.end() && *bad < to;
    };
    QXmlStreamReader xml(decoded.bytes);
    if (!xml.readNextStartElement() || xml.name() != kRoot) {
        queue.whole = false;
        queue.reason = xml.hasError() ? xml.errorString() : QStringLiteral("not a download queue");
        return queue;
    }
    std::optional<QString> countText; // the first "Count"
    qint64 taskElements = 0;
    qint64 damagedTasks = 0;
    qint64 before = xml.characterOffset();
    while (xml.readNextStartElement()) {
        if (xml.name() == u"Count") {
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (!countText && !xml.hasError())
                countText = text;
            before = xml.characterOffset();
            continue;
        }
        QString index = TaskIndexDigits(xml.name());
        if (index.isEmpty()) {
            xml.skipCurrentElement();
            before = xml.characterOffset();
            continue;
        }
        StoredTask task{std::move(index), {}};
        ReadTask(xml, task.element);
        // A task cut off by the end of a damaged file is not one the file holds.
        if (xml.hasError())
            break;
        ++taskElements;
        // Nor is one that holds a byte that is not text: every other task is.
        if (damagedBetween(before, xml.characterOffset()))
            ++damagedTasks;
        else
            queue.tasks.push_back(std::move(task));
        before = xml.characterOffset();
    }
    if (qint64 count = 0; countText && ParseInteger(*countText, count))
        queue.count = count;
    std::stable_sort(queue.tasks.begin(), queue.tasks.end(),
                     [](const StoredTask& a, const StoredTask& b) { return TaskIndexLess(a.index, b.index); });
    // Whole: the tasks Task-0 to Task-(Count - 1), each once, and nothing damaged.
    bool numbered = true;
    for (std::size_t i = 0; i < queue.tasks.size() && numbered; ++i)
        numbered = queue.tasks[i].index == QString::number(i);
    if (xml.hasError()) {
        queue.whole = false;
        queue.reason = QStringLiteral("%1 at line %2").arg(xml.errorString()).arg(xml.lineNumber());
    } else if (!decoded.badAt.empty()) {
        queue.whole = false;
        queue.reason = QStringLiteral("%1 bytes that are not UTF-8, %2 tasks left out")
                           .arg(decoded.badAt.size())
                           .arg(damagedTasks);
    } else if (!queue.count) {
        queue.whole = false;
        queue.reason = countText ? QStringLiteral("a damaged task count \"%1\"").arg(*countText)
                                 : QStringLiteral("no task count");
    } else if (*queue.count != taskElements || !numbered) {
        queue.whole = false;
        queue.reason = QStringLiteral("a count of %1 for %2 tasks").arg(*queue.count).arg(taskElements);
    }
    return queue;
}

// The service's id from the name stored with it; an older file names none,
// and its number is looked up in the service list instead.
void NameService(CWebTask& task, bool hasServiceName, std::shared_ptr<IWebServiceInfo>& serviceInfo,
                 bool& serviceInfoTried)
{
    if (hasServiceName) {
        if (const std::optional<int> id = FindServiceId(task.ServiceName()))
            task.SetService(*id);
        return;
    }
    if (!serviceInfoTried) {
        serviceInfo = CreateWebServiceInfo();
        serviceInfoTried = true;
    }
    if (serviceInfo) {
        QString name;
        serviceInfo->GetServiceName(task.Service(), name);
        task.SetServiceName(name);
    }
}

// A number of a task element into value; false when it is not there, or is
// not a whole one of value's size: that is damage, and its name goes to damaged.
template <class T>
bool StoredNumber(const TaskElement& element, const char* name, T& value, QStringList& damaged)
{
    const QString* found = element.Find(QLatin1String(name));
    if (!found)
        return false;
    if (ParseInteger(*found, value))
        return true;
    damaged << QString::fromLatin1(name);
    return false;
}

// The stamp the task's transfers left on its destination; none when the
// element holds none (an older build wrote it) or when any of its fields is
// damaged: the file is then proved to be the task's, never taken for
// another on the word of a damaged field.
FileStamp StoredStamp(const TaskElement& element, QStringList& damaged)
{
    FileStamp stamp;
    qint64 size = -1;
    int writing = 0;
    const qsizetype damagedBefore = damaged.size();
    // Each element read, so that every damaged one is named.
    const bool read = StoredNumber(element, "FileDevice", stamp.id.device, damaged) &
                      StoredNumber(element, "FileInode", stamp.id.inode, damaged) &
                      StoredNumber(element, "FileBytes", size, damaged) &
                      StoredNumber(element, "FileTime", stamp.modifiedNs, damaged);
    StoredNumber(element, "FileWriting", writing, damaged);
    // Numbers no file on a disk has are damage too.
    if (read && stamp.id.inode == 0)
        damaged << QStringLiteral("FileInode");
    if (read && size < 0)
        damaged << QStringLiteral("FileBytes");
    if (!read || damaged.size() != damagedBefore)
        return {};
    stamp.size = size;
    stamp.writing = writing != 0;
    return stamp;
}

// Reads the stored fields of a task element into the task. A number that is
// not a whole one of its field's size is damage: its field keeps the task's
// default, and its name goes to damaged. Whether "ServiceName" was there.
bool ReadStoredFields(const TaskElement& element, CWebTask& task, QStringList& damaged)
{
    const auto number = [&](const char* name, auto& value) { return StoredNumber(element, name, value, damaged); };
    // The setter's type is the field's size.
    const auto readNumber = [&]<class T>(const char* name, void (CWebTask::*set)(T)) {
        T value = 0;
        if (number(name, value))
            (task.*set)(value);
    };
    const auto readText = [&](const char* name, void (CWebTask::*set)(const QString&)) {
        const QString* found = element.Find(QLatin1String(name));
        if (!found)
            return false;
        (task.*set)(*found);
        return true;
    };
    int mode = 0;
    if (number("Mode", mode))
        task.SetState(StateFromStored(mode));
    readNumber("Service", &CWebTask::SetService);
    readNumber("NeedPassword", &CWebTask::SetNeedPassword);
    readNumber("StreamType", &CWebTask::SetStreamType);
    readNumber("HDVideo", &CWebTask::SetHDVideo);
    readNumber("Duration", &CWebTask::SetDuration);
    readNumber("Width", &CWebTask::SetWidth);
    readNumber("Height", &CWebTask::SetHeight);
    readNumber("FileSize", &CWebTask::SetFileSize);
    readNumber("DownloadedSize", &CWebTask::SetDownloadedSize);
    const bool hasServiceName = readText("ServiceName", &CWebTask::SetServiceName);
    readText("VideoURL", &CWebTask::SetVideoURL);
    readText("ThumbnailURL", &CWebTask::SetThumbnailURL);
    readText("FileURL", &CWebTask::SetFileURL);
    readText("Title", &CWebTask::SetTitle);
    readText("DstFileName", &CWebTask::SetDstFileName);
    readText("DstThumbnailFileName", &CWebTask::SetDstThumbnailFileName);
    if (const QString* found = element.Find(QLatin1String("FileValidator")))
        task.SetFileValidator(found->toLatin1().toStdString());
    int startOver = 0;
    task.SetStartsOver(number("StartOver", startOver) && startOver != 0);
    task.SetDestinationStamp(StoredStamp(element, damaged));
    return hasServiceName;
}

CRefPtr<CWebTask> MakeTask(const TaskElement& element, CProfileManager* profileManager,
                           std::shared_ptr<IWebServiceInfo>& serviceInfo, bool& serviceInfoTried,
                           QStringList& damaged, FileStamp& found)
{
    CRefPtr<CWebTask> made = AdoptRef(new CWebTask(profileManager));
    CWebTask* const task = made.Get();
    const bool hasServiceName = ReadStoredFields(element, *task, damaged);

    NameService(*task, hasServiceName, serviceInfo, serviceInfoTried);

    // Nothing runs after a restart. The task's bytes are those its downloads
    // wrote, as the file still holds them: an old file it replaces, or one
    // put there since (its stamp tells), is none of its progress.
    if (task->State() == WebTaskState::Downloading || task->State() == WebTaskState::Waiting)
        task->SetState(WebTaskState::Stopped);
    found = StampOf(task->DstFileName());
    if (found.IsValid()) {
        // A file the user asked to download anew counts for nothing.
        const bool counted =
            !task->StartsOver() && ClaimOn(task->DestinationStamp(), found) != FileClaim::Foreign;
        task->SetDownloadedSize(counted ? std::clamp<qint64>(task->DownloadedSize(), 0, found.size) : 0);
    } else {
        task->SetDownloadedSize(0);
        task->SetState(WebTaskState::Stopped);
    }
    HandQualityToAnalyzer(*task);
    return made;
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
    const QueueFile queue = ReadQueueFile(file.readAll());
    load.whole = queue.whole;
    load.reason = queue.reason;
    // One row for each task element the file holds, in the order of their numbers.
    std::shared_ptr<IWebServiceInfo> serviceInfo;
    bool serviceInfoTried = false;
    load.tasks.reserve(qsizetype(queue.tasks.size()));
    load.found.reserve(qsizetype(queue.tasks.size()));
    for (const StoredTask& task : queue.tasks) {
        QStringList damaged;
        FileStamp found;
        load.tasks.append(MakeTask(task.element, profileManager, serviceInfo, serviceInfoTried, damaged, found));
        load.found.append(found);
        // A number that is no number is damage like any other: the file is kept.
        if (damaged.isEmpty())
            continue;
        if (load.whole)
            load.reason = QStringLiteral("damaged numbers in Task-%1: %2").arg(task.index, damaged.join(u", "));
        load.whole = false;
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
    if (QFile::copy(path, copy)) {
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return copy;
    }
    // A file that cannot even be read (another user's, left by a run with
    // other rights) is moved aside whole instead: the next save would
    // otherwise put the queue read of it, an empty one, in its place.
    return QFile::rename(path, copy) ? copy : QString();
}
