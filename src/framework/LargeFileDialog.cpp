#include "framework/LargeFileDialog.h"

#include "framework/FileFilters.h"
#include "framework/MessageBox.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

FileDialogHook s_fileDialogHook;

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

    FileDialogAnswer answer;
    answer.accepted = dialog.exec() == QDialog::Accepted;
    if (answer.accepted) {
        answer.files = dialog.selectedFiles();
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
    m_request.defaultExtension = defaultExtension;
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
    m_filterIndex = answer.filterIndex;
    return IDOK;
}
