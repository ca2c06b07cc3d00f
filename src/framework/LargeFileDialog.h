#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Flags of the open and save dialog, with the values callers store and pass.
enum FileDialogFlag : unsigned {
    kOfnOverwritePrompt = 0x2,
    kOfnAllowMultiSelect = 0x200,
    kOfnPathMustExist = 0x800,
    kOfnFileMustExist = 0x1000,
    kOfnOpenFlags = kOfnAllowMultiSelect | kOfnPathMustExist | kOfnFileMustExist,
    kOfnSaveFlags = kOfnOverwritePrompt | kOfnPathMustExist,
};

// Everything one file dialog asks.
struct FileDialogRequest {
    bool open = true;
    // A folder browser: folder is where it starts, the answer's one file the folder chosen.
    bool chooseFolder = false;
    QString title;
    QString folder;
    QString fileName;
    // The bare suffix ("avi") added to a name saved without one.
    QString defaultExtension;
    unsigned flags = 0;
    // In the dialog's own form: "Label (*.a *.A)".
    QStringList nameFilters;
    int filterIndex = 0;
    QWidget* parent = nullptr;
};

struct FileDialogAnswer {
    bool accepted = false;
    // Full paths, in the order chosen.
    QStringList files;
    int filterIndex = 0;
};

// The dialog runner. Tests install their own so that no dialog ever blocks.
using FileDialogHook = std::function<FileDialogAnswer(const FileDialogRequest&)>;
// Installs a hook and returns the one it replaces; an empty hook restores the real dialog.
FileDialogHook SetFileDialogHook(FileDialogHook hook);

// The folder browser, through the same runner; an empty result is a cancel.
QString BrowseForFolder(QWidget* parent, const QString& title, const QString& start = QString());

// The open and save dialog. The default extension may come as "*.avi",
// ".avi" or "avi". Filters come as "label|patterns|...||"; each
// pattern also matches upper-case names (VIDEO_TS.IFO, CLIP.MTS), which the
// dialog would otherwise hide. A multiple selection has no size limit.
class CLargeFileDialog {
public:
    CLargeFileDialog(bool openDialog, const QString& defaultExtension = QString(),
                     const QString& fileName = QString(), unsigned flags = 0, const QString& filter = QString(),
                     QWidget* parent = nullptr);

    void SetTitle(const QString& title) { m_request.title = title; }
    void SetInitialFolder(const QString& folder) { m_request.folder = folder; }
    // 1-based, as the filter is counted by its callers; 0 keeps the first.
    void SetFilterIndex(int index) { m_request.filterIndex = index; }

    // IDOK when files were chosen, IDCANCEL otherwise.
    int DoModal();

    const FileDialogRequest& Request() const { return m_request; }
    // The chosen files as full paths; empty until DoModal accepts.
    const QStringList& GetPathNames() const { return m_files; }
    QString GetPathName() const { return m_files.value(0); }
    int GetFilterIndex() const { return m_filterIndex; }

private:
    FileDialogRequest m_request;
    QStringList m_files;
    int m_filterIndex = 0;
};
