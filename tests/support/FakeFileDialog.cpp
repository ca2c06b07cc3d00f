/*
 * Records every file-dialog request and answers it with the next queued answer, or a default
 * answer when none is queued. The previous hook is restored on destruction.
 */
#include "support/FakeFileDialog.h"

CFakeFileDialog::CFakeFileDialog()
{
    m_previous = SetFileDialogHook([this](const FileDialogRequest& request) {
        m_shown << request;
        return m_answers.isEmpty() ? FileDialogAnswer{} : m_answers.takeFirst();
    });
}

CFakeFileDialog::~CFakeFileDialog()
{
    SetFileDialogHook(std::move(m_previous));
}

void CFakeFileDialog::Choose(const QStringList& files, int filterIndex)
{
    m_answers << FileDialogAnswer{!files.isEmpty(), files, filterIndex};
}
