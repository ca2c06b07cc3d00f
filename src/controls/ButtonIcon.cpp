#include "controls/ButtonIcon.h"

#include "controls/ResourceImage.h"

#include <QAbstractButton>
#include <QIcon>

int SetButtonIcon(QAbstractButton* button, int width, int height, const QString& resourceName, bool redraw)
{
    if (!button)
        return 0;
    const QPixmap image = LoadResourceImage(resourceName);
    if (image.isNull())
        return 0;
    const QIcon icon(image);
    if (icon.isNull())
        return 0;
    button->setIcon(icon);
    button->setIconSize(width > 0 && height > 0 ? QSize(width, height) : image.size());
    if (redraw)
        button->update();
    return 1;
}
