#include "web/WMInstaller.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

CWMInstaller::CWMInstaller(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CWMInstaller"));
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
