/*
 * Answers every message box without showing it: each request is recorded, then answered by the
 * test's responder if set, else by the next queued answer, else by the default button. The hook it
 * replaced is put back on destruction.
 */
#include "support/FakeMessageBox.h"

CFakeMessageBox::CFakeMessageBox(int defaultButton) : m_defaultButton(defaultButton)
{
    m_previous = SetMessageBoxHook([this](const MessageBoxRequest& request) {
        m_shown << request;
        if (m_responder)
            return m_responder(request);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        MessageBoxAnswer answer;
        answer.button = m_defaultButton;
        return answer;
    });
}

CFakeMessageBox::~CFakeMessageBox()
{
    SetMessageBoxHook(std::move(m_previous));
}

void CFakeMessageBox::Answer(int button, bool verificationChecked)
{
    m_answers << MessageBoxAnswer{button, verificationChecked};
}
