#pragma once

// Answers message boxes without showing them. Installs itself for its
// lifetime and puts the previous runner back when it goes.

#include "framework/MessageBox.h"

#include <QList>

#include <functional>

class CFakeMessageBox {
public:
    // Boxes with no queued answer get defaultButton.
    explicit CFakeMessageBox(int defaultButton = IDOK);
    ~CFakeMessageBox();
    CFakeMessageBox(const CFakeMessageBox&) = delete;
    CFakeMessageBox& operator=(const CFakeMessageBox&) = delete;

    // Queues the answer to the next box, in order.
    void Answer(int button, bool verificationChecked = false);

    // Every box shown, in order.
    QList<MessageBoxRequest> m_shown;
    QList<MessageBoxAnswer> m_answers;
    int m_defaultButton;
    // When set, runs for every box (after it is recorded) and gives the answer;
    // lets a test act while a box would be open.
    std::function<MessageBoxAnswer(const MessageBoxRequest&)> m_responder;

private:
    MessageBoxHook m_previous;
};
