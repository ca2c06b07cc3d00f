#include "framework/LargeFileDialog.h"

#include "framework/FileFilters.h"
#include "framework/MessageBox.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

FileDialogHook s_fileDialogHook;

// Callers give the default extension as a pattern ("*.avi") or with its dot;
// the dialog takes the bare suffix, or it would name a file "clip.*.avi".
QString BareSuffix(const QString& extension)
{
    QString suffix = extension.trimmed();
    while (suffix.startsWith(QLatin1Char('*')) || suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    // Only a plain suffix is one: "*.*" or "*.a;*.b" leave the name as typed.
    for (const QChar c : suffix) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char('-'))
            return QString();
    }
    return suffix;
}

// A name typed without an extension gets the default one, whichever dialog
// answered: not every desktop's own dialog adds it.
QString WithDefaultSuffix(const QString& path, const QString& suffix)
{
    if (suffix.isEmpty() || path.isEmpty())
        return path;
    const QFileInfo info(path);
    if (info.isDir() || info.fileName().contains(QLatin1Char('.')))
        return path;
    return path + QLatin1Char('.') + suffix;
}

// The names typed into the dialog's name box, in their order: one name, or
// several in double quotes. Qt's own dialog answers with the listed files it
// selected as the names were typed, and leaves out a typed name that its
// filter does not list; a desktop's own dialog has no such box.
QStringList TypedNames(const QFileDialog& dialog)
{
    const auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString text = edit ? edit->text().trimmed() : QString();
    if (text.isEmpty())
        return {};
    QStringList names;
    if (!text.contains(QLatin1Char('"'))) {
        names << text;
    } else {
        const QStringList tokens = text.split(QLatin1Char('"'));
        for (qsizetype i = 1; i < tokens.size(); i += 2) {
            if (!tokens[i].isEmpty())
                names << tokens[i];
        }
    }
    const QDir folder = dialog.directory();
    for (QString& name : names) {
        if (name == QLatin1String("~") || name.startsWith(QLatin1String("~/")))
            name.replace(0, 1, QDir::homePath());
        name = QDir::cleanPath(folder.absoluteFilePath(name));
    }
    return names;
}

// Qt's own dialog greys its Open button while a typed name is one its filter
// does not list, though it takes the name on Enter: the button takes it too
// when every typed name is an existing file, as it would whatever the filter.
void KeepOpenForTypedFiles(QFileDialog& dialog)
{
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!edit || !buttons)
        return;
    // Connected after the dialog's own handlers, so it has the last word.
    QObject::connect(edit, &QLineEdit::textChanged, &dialog, [&dialog, buttons] {
        QPushButton* open = buttons->button(QDialogButtonBox::Open);
        if (!open || open->isEnabled())
            return;
        const QStringList typed = TypedNames(dialog);
        const bool files = !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](const QString& name) {
            return QFileInfo(name).isFile();
        });
        if (files)
            open->setEnabled(true);
    });
}

FileDialogAnswer RunFileDialog(const FileDialogRequest& request)
{
    QFileDialog dialog(request.parent, request.title);
    if (request.chooseFolder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (!request.folder.isEmpty())
            dialog.setDirectory(request.folder);
        FileDialogAnswer answer;
        answer.accepted = dialog.exec() == QDialog::Accepted;
        if (answer.accepted)
            answer.files = dialog.selectedFiles();
        return answer;
    }
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (request.open) {
        if (request.flags & kOfnAllowMultiSelect)
            dialog.setFileMode(QFileDialog::ExistingFiles);
        else if (request.flags & kOfnFileMustExist)
            dialog.setFileMode(QFileDialog::ExistingFile);
        else
            dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!(request.flags & kOfnOverwritePrompt))
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    if (!request.defaultExtension.isEmpty())
        dialog.setDefaultSuffix(request.defaultExtension);
    if (!request.nameFilters.isEmpty()) {
        dialog.setNameFilters(request.nameFilters);
        const int index = request.filterIndex > 0 ? request.filterIndex - 1 : 0;
        if (index < request.nameFilters.size())
            dialog.selectNameFilter(request.nameFilters[index]);
    }
    if (!request.folder.isEmpty())
        dialog.setDirectory(request.folder);
    if (!request.fileName.isEmpty()) {
        const QFileInfo info(request.fileName);
        if (request.folder.isEmpty() && info.path() != QLatin1String("."))
            dialog.setDirectory(info.path());
        dialog.selectFile(info.fileName());
    }
    if (request.open)
        KeepOpenForTypedFiles(dialog);

    FileDialogAnswer answer;
    answer.accepted = dialog.exec() == QDialog::Accepted;
    if (answer.accepted) {
        answer.files = dialog.selectedFiles();
        if (request.open && dialog.fileMode() == QFileDialog::ExistingFiles) {
            QStringList files = TypedNames(dialog);
            for (const QString& selected : std::as_const(answer.files)) {
                if (!files.contains(QDir::cleanPath(selected)))
                    files << selected;
            }
            answer.files = files;
        }
        answer.filterIndex = int(request.nameFilters.indexOf(dialog.selectedNameFilter())) + 1;
    }
    return answer;
}

} // namespace

FileDialogHook SetFileDialogHook(FileDialogHook hook)
{
    FileDialogHook previous = std::move(s_fileDialogHook);
    s_fileDialogHook = std::move(hook);
    return previous;
}

QString BrowseForFolder(QWidget* parent, const QString& title, const QString& start)
{
    FileDialogRequest request;
    request.chooseFolder = true;
    request.title = title;
    request.folder = start;
    request.parent = parent;
    const FileDialogAnswer answer = s_fileDialogHook ? s_fileDialogHook(request) : RunFileDialog(request);
    return answer.accepted ? answer.files.value(0) : QString();
}

CLargeFileDialog::CLargeFileDialog(bool openDialog, const QString& defaultExtension, const QString& fileName,
                                   unsigned flags, const QString& filter, QWidget* parent)
{
    m_request.open = openDialog;
    m_request.defaultExtension = BareSuffix(defaultExtension);
    m_request.fileName = fileName;
    m_request.flags = flags;
    m_request.nameFilters = ToQtNameFilters(filter);
    m_request.parent = parent;
}

int CLargeFileDialog::DoModal()
{
    const FileDialogAnswer answer = s_fileDialogHook ? s_fileDialogHook(m_request) : RunFileDialog(m_request);
    m_files.clear();
    m_filterIndex = 0;
    if (!answer.accepted || answer.files.isEmpty())
        return IDCANCEL;
    m_files = answer.files;
    if (!m_request.open) {
        for (QString& file : m_files)
            file = WithDefaultSuffix(file, m_request.defaultExtension);
    }
    m_filterIndex = answer.filterIndex;
    return IDOK;
}
