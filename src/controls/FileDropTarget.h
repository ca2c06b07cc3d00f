#pragma once

#include "controls/FileDropHandler.h"

#include <QObject>
#include <QPointer>

class QWidget;

// Accepts drags over one window and turns each drag event into a call of its
// handler; on a drop the handler gets the dropped files' paths.
class CFileDropTarget final : public QObject {
    Q_OBJECT
public:
    CFileDropTarget() = default;
    ~CFileDropTarget() override;

    // Gives up an earlier window first. False for no window; the handler is not
    // owned and must stay valid while registered.
    bool Register(QWidget* window, IFileDropHandler* handler);
    void Revoke();
    QWidget* Window() const { return m_window; }

    static unsigned KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    IFileDropHandler* m_handler = nullptr;
    bool m_windowAcceptedDrops = false;
};
