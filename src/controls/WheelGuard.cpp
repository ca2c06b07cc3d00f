#include "controls/WheelGuard.h"

#include <QEvent>
#include <QWidget>

namespace {

// Swallows the wheel of the box it belongs to while that box has no focus.
class CWheelGuard final : public QObject {
public:
    explicit CWheelGuard(QWidget* box) : QObject(box), m_box(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return watched == m_box && event->type() == QEvent::Wheel && !m_box->hasFocus();
    }

private:
    QWidget* m_box;
};

} // namespace

void TakeWheelOnlyWhenFocused(QWidget* box)
{
    box->setFocusPolicy(Qt::StrongFocus);
    box->installEventFilter(new CWheelGuard(box));
}
