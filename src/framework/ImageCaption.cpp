/*
 * Sets a button's icon from the program's resources, its caption and the caption's boldness.
 */
#include "framework/ImageCaption.h"

#include <QAbstractButton>
#include <QFile>
#include <QIcon>

void SetImageCaption(QAbstractButton* button, const QString& imageName, const QString& caption, bool bold)
{
    if (!button)
        return;
    // Tries .png, then .svg, then the bare name; the first that exists is used, and if none does
    // the icon stays unchanged.
    for (const char* suffix : {".png", ".svg", ""}) {
        const QString path = QStringLiteral(":/images/") + imageName + QLatin1String(suffix);
        if (QFile::exists(path)) {
            button->setIcon(QIcon(path));
            break;
        }
    }
    button->setText(caption);
    QFont font = button->font();
    font.setBold(bold);
    button->setFont(font);
}
