#include "editor/AudioExport.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

CAudioExport::CAudioExport(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CAudioExport"));
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
