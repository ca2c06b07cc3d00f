#pragma once

// Answers file dialogs without showing them. Installs itself for its lifetime
// and puts the previous runner back when it goes.

#include "framework/LargeFileDialog.h"

#include <QList>

class CFakeFileDialog {
public:
    CFakeFileDialog();
    ~CFakeFileDialog();
    CFakeFileDialog(const CFakeFileDialog&) = delete;
    CFakeFileDialog& operator=(const CFakeFileDialog&) = delete;

    // Queues the files chosen in the next dialog; an empty list cancels it.
    void Choose(const QStringList& files, int filterIndex = 1);

    // Every dialog shown, in order. Dialogs with no queued answer are cancelled.
    QList<FileDialogRequest> m_shown;
    QList<FileDialogAnswer> m_answers;

private:
    FileDialogHook m_previous;
};
