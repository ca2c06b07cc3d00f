/*
 * Builds every output path the converter uses, from a source or from a stored path. ForSource
 * proposes a default beside the source, or in the videos folder for an optical drive; ForFormat
 * and Numbered reshape a path for a format or a numbered variant, and FitName cuts the stem so the
 * name and its ending fit kFileNameBytes. Exists and AskWhileTaken decide whether a name clashes
 * with one on disk and settle the clash. Proposed and Store read and write the names kept on the
 * profile manager's items; a joined output's name lives on the join item, and its folder is pushed
 * onto every item. A DVD output is a folder, so several methods add or strip one trailing slash
 * for it.
 */
#include "conversion/OutputName.h"

#include "framework/MessageBox.h"
#include "platform/DriveInfoSource.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "profiles/Catalogue.h"
#include "profiles/ProfileManager.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Container ids that ForSource checks. On an optical drive both take the volume label; off a drive
// only the DVD one gets the VIDEO_TS handling.
constexpr std::int32_t kNameSourceVcd = 111;
constexpr std::int32_t kNameSourceDvd = 112;

const QChar kNameSlash = QLatin1Char('/');

struct NameParts {
    QString folder;    // with its trailing slash, or empty
    QString name;
    QString extension; // with its dot, or empty
};

// Splits at the last slash and then at the last dot of what follows, so a dot in a folder name is
// never taken for an extension. "/a.b/c.tar.gz" gives "/a.b/", "c.tar" and ".gz". With no slash,
// lastIndexOf gives -1, so left(0) leaves the folder empty. "/a/" gives an empty name.
NameParts SplitName(const QString& path)
{
    NameParts parts;
    const qsizetype slash = path.lastIndexOf(kNameSlash);
    parts.folder = path.left(slash + 1);
    const QString file = path.mid(slash + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        parts.name = file;
    } else {
        parts.name = file.left(dot);
        parts.extension = file.mid(dot);
    }
    return parts;
}

QString WithoutTrailingSlash(QString path)
{
    if (path.endsWith(kNameSlash))
        path.chop(1);
    return path;
}

// Lowers the whole text and raises only its first character, so "FILM TITLE" becomes "Film title".
QString FirstUpperRestLower(const QString& text)
{
    QString result = text.toLower();
    if (!result.isEmpty())
        result[0] = result[0].toUpper();
    return result;
}

// A volume label as a file name: characters a file name cannot hold become
// look-alikes.
QString LabelToName(const QString& label)
{
    // Trimmed before the case change, so the first letter is raised rather than a leading space.
    QString name = FirstUpperRestLower(label.trimmed());
    for (QChar& c : name) {
        switch (c.unicode()) {
        case '\\': case '/': case ':': case '*': case '?': case '|': c = QLatin1Char('_'); break;
        case '"': c = QLatin1Char('\''); break;
        case '<': c = QLatin1Char('['); break;
        case '>': c = QLatin1Char(']'); break;
        default: break;
        }
    }
    return name;
}

QString FormatExtension(int formatId) { return QString::fromUtf8(FormatAt(formatId).extension); }

// A name cut on a letter so that it fits in one file name with its ending;
// a long source name with "_New", a number and another extension would not.
QString FitName(const QString& stem, const QString& ending)
{
    // The room left for the stem is counted in UTF-8 bytes, not characters. With an ending
    // "_2.mp4" of 6 bytes, the stem gets kFileNameBytes - 6 bytes.
    return CutToBytes(stem, kFileNameBytes - ending.toUtf8().size()) + ending;
}

} // namespace

const COutputName& COutputName::Instance()
{
    // A function-local static, built on the first call and shared by every later one.
    static const COutputName namer;
    return namer;
}

COutputName::Default COutputName::ForSource(const QString& sourcePath, std::int32_t containerId)
{
    const QFileInfo source(sourcePath);
    Default result;
    // The default before any disc rule is the source's folder, its complete base name (everything
    // before the last dot) and its own extension, so "/v/clip.part.avi" becomes
    // "/v/clip.part_New.avi".
    QString folder = WithTrailingSlash(source.path());
    QString name = source.completeBaseName();
    const QString suffix = source.suffix();
    const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    bool appendNew = true;

    // On an optical drive the output moves to the videos folder when one is known. When none is
    // known, the folder and name stay as taken from the source.
    result.onCdDrive = DriveInfoSource().IsOpticalDrive(sourcePath);
    if (result.onCdDrive) {
        const QString videos = Folders().Get(StandardFolder::Videos, true);
        if (!videos.isEmpty()) {
            folder = WithTrailingSlash(videos);
            if (containerId == kNameSourceDvd || containerId == kNameSourceVcd) {
                QString label;
                // A usable label names the output without "_New". A missing or blank label falls
                // back to "DVDVideo", which still gets "_New".
                if (DriveInfoSource().GetVolumeLabel(sourcePath, label) && !label.trimmed().isEmpty()) {
                    name = LabelToName(label);
                    appendNew = false;
                } else {
                    name = QStringLiteral("DVDVideo");
                }
            }
        }
    } else if (containerId == kNameSourceDvd) {
        // For "/m/Film/VIDEO_TS/VTS_01_0.IFO", parentPath is "/m/Film" and parentName is "Film",
        // so the folder becomes "/m/" and the path "/m/Film_New.IFO".
        QDir videoTs(source.path());
        const QString parentPath = QFileInfo(videoTs.absolutePath()).path();
        const QString parentName = QFileInfo(parentPath).fileName();
        // Applies only when the folder is VIDEO_TS in any case and has a named parent. A VIDEO_TS
        // at the root has an empty parent name and keeps the source-based default.
        if (videoTs.dirName().compare(QLatin1String("VIDEO_TS"), Qt::CaseInsensitive) == 0 && !parentName.isEmpty()) {
            folder = WithTrailingSlash(QFileInfo(parentPath).path());
            name = FirstUpperRestLower(parentName);
        }
    }
    result.folder = folder;
    result.path = folder + name + (appendNew ? QStringLiteral("_New") : QString()) + extension;
    return result;
}

bool COutputName::IsFolder(int formatId) { return formatId == kFormatDvd; }

// Drops the last extension. A folder output then ends in one slash; a file output takes the
// format's extension.
QString COutputName::ForFormat(const QString& path, int formatId)
{
    const NameParts parts = SplitName(path);
    const QString result = parts.folder + parts.name;
    if (IsFolder(formatId))
        return result.endsWith(kNameSlash) ? result : result + kNameSlash;
    // The second split first removes a trailing slash, so a folder path "/o/Film/" becomes
    // "/o/Film" plus the format extension. Name and extension are joined again, so "a.b" stays
    // whole instead of losing ".b" a second time.
    const NameParts file = SplitName(WithoutTrailingSlash(result));
    return file.folder + FitName(file.name + file.extension, FormatExtension(formatId));
}

QString COutputName::Numbered(const QString& name, int formatId, int n)
{
    // An n of 0 adds nothing, so the first name is the name itself. An n of 2 adds "_2". For a
    // folder, cleanPath first drops the slash, so "/o/Film/" gives "/o/Film_2/".
    const QString number = n > 0 ? QLatin1Char('_') + QString::number(n) : QString();
    if (IsFolder(formatId))
        return QDir::cleanPath(name) + number + kNameSlash;
    const QFileInfo info(name);
    const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // The number goes before the extension, and the stem is cut so "_2.mp4" still fits:
    // "/o/clip.mp4" gives "/o/clip_2.mp4". A name without a folder gets path ".", so "clip.mp4"
    // gives "./clip_2.mp4".
    return info.path() + kNameSlash + FitName(info.completeBaseName(), number + extension);
}

bool COutputName::Exists(int formatId, const QString& path)
{
    if (!IsFolder(formatId))
        return QFileInfo::exists(path);
    // An existing DVD folder that is empty, or holds only other files, counts as free. Hidden and
    // system entries count as content.
    for (const char* sub : {"VIDEO_TS", "AUDIO_TS"}) {
        const QDir dir(QDir(path).filePath(QString::fromLatin1(sub)));
        if (dir.exists() && !dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                                 .isEmpty())
            return true;
    }
    return false;
}

COutputName::Settled COutputName::AskWhileTaken(const std::function<int()>& ask,
                                                const std::function<Choice(QString& name)>& choose, QString& name)
{
    // Loops only while the answer is IDNO and choose returns AskAgain. choose may rewrite name in
    // place, and the caller reads it back on Chosen.
    for (;;) {
        const int answer = ask();
        if (answer == IDYES)
            return Settled::Replace;
        if (answer != IDNO)
            return Settled::Stop; // Cancel, or the box closed without an answer
        switch (choose(name)) {
        case Choice::Chosen: return Settled::Chosen;
        case Choice::Stop: return Settled::Stop;
        case Choice::AskAgain: break;
        }
    }
}

QString COutputName::WithExtension(const QString& path, const QString& extension)
{
    // An empty path stays empty instead of becoming the bare extension.
    if (path.isEmpty())
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // A name that is only a dot and a suffix, such as ".profile", counts as having no extension,
    // so ".mp4" is appended: ".profile.mp4". The -1 below also strips the old dot, so the
    // extension given must carry its own dot: "/o/a.avi" gives "/o/a.mp4".
    if (suffix.isEmpty() || info.fileName() == QLatin1Char('.') + suffix)
        return path + extension;
    return path.left(path.size() - suffix.size() - 1) + extension;
}

COutputName::DialogStart COutputName::ForDialog(const QString& proposed, int formatId)
{
    DialogStart start;
    if (IsFolder(formatId)) {
        const QString folder = WithoutTrailingSlash(proposed) + kNameSlash;
        // The dialog opens in the folder itself when it exists, otherwise in its parent: a missing
        // "/o/Film" opens at "/o/".
        start.folder = QFileInfo::exists(folder) ? folder
                                                 : QFileInfo(QDir::cleanPath(folder)).absolutePath() + kNameSlash;
        return start;
    }
    start.folder = QFileInfo(proposed).absolutePath();
    // For a file, the dialog opens in the proposed path's folder, with the base name given the
    // format's extension.
    start.file = QFileInfo(proposed).completeBaseName() + FormatExtension(formatId);
    return start;
}

QString COutputName::EmptyListName(int formatId)
{
    // Falls back to the home folder when no videos folder is known. "Video_New" is then shaped for
    // the format like any other path.
    QString videos = Folders().Get(StandardFolder::Videos, true);
    if (videos.isEmpty())
        videos = QDir::homePath();
    return ForFormat(QDir(videos).filePath(QStringLiteral("Video_New")), formatId);
}

// cleanPath drops any trailing slash, so exactly one is added back.
QString COutputName::FromFolder(const QString& chosen) { return QDir::cleanPath(chosen) + kNameSlash; }

// Returns an empty string for an empty list. kCurrent and kCurrentOwn resolve to the manager's
// current index. The item at that index is used only when items are separate or kCurrentOwn is
// asked; otherwise, or when the index is out of range, the first item is used.
QString COutputName::Proposed(const CProfileManager& manager, int index) const
{
    const ProfileManagerItems& items = manager.Items();
    if (items.empty())
        return {};
    const bool separate = manager.GetSeparateFiles() != 0;
    const int resolved = index == kCurrent || index == kCurrentOwn ? manager.GetCurrentIndex() : index;
    const IProfileManagerItem* item = items.front().get();
    if ((separate || index == kCurrentOwn) && resolved >= 0 && resolved < static_cast<int>(items.size()))
        item = items[static_cast<size_t>(resolved)].get();
    // Joined, the one output is named after the first item unless the user named it.
    QString path = item->GetOutputPath();
    const IProfileManagerItem* join = manager.GetJoinItem();
    // kCurrentOwn never takes the join item's name, even while items are joined.
    if (!separate && index != kCurrentOwn && join && !join->GetOutputPath().isEmpty())
        path = join->GetOutputPath();
    return ForFormat(path, manager.GetFormat());
}

void COutputName::Store(CProfileManager& manager, int index, const QString& path) const
{
    // Only kCurrent is resolved. Any other negative index, or one past the list, stores nothing. A
    // folder output is stored with exactly one trailing slash.
    if (index == kCurrent)
        index = manager.GetCurrentIndex();
    ProfileManagerItems& items = manager.Items();
    if (index < 0 || index >= static_cast<int>(items.size()))
        return;
    const int formatId = manager.GetFormat();
    const QString stored = IsFolder(formatId) ? WithoutTrailingSlash(path) + kNameSlash : path;

    if (manager.GetSeparateFiles() != 0) {
        IProfileManagerItem* item = items[static_cast<size_t>(index)].get();
        item->SetOutputPath(stored);
        return;
    }

    // Joined: the path names the joined output; the items keep their names
    // and move to its folder. Storing back the name proposed already is no
    // choice: the output keeps following the first item then.
    IProfileManagerItem* join = manager.GetJoinItem();
    if (join && path != Proposed(manager, index))
        join->SetOutputPath(stored);
    // Every item moves into the chosen path's folder, keeping its own name with the format's
    // extension: choosing "/n/All.mp4" moves "/o/a.avi" to "/n/a.mp4".
    const QString folder = SplitName(WithoutTrailingSlash(path)).folder;
    for (const auto& item : items) {
        const QString old = item->GetOutputPath();
        const NameParts parts = SplitName(WithoutTrailingSlash(old));
        // An item stored as a folder keeps its whole last part as its name, so "/o/Film.x/" keeps
        // "Film.x" rather than losing ".x".
        const QString name = old.endsWith(kNameSlash) ? parts.name + parts.extension : parts.name;
        const QString moved = folder + name + FormatExtension(formatId);
        item->SetOutputPath(IsFolder(formatId) ? moved + kNameSlash : moved);
    }
}
