#include "editor/VideoEditor.h"

#include "framework/MessageBox.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

CVideoEditor::CVideoEditor(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CVideoEditor"));
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(IDOK); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { Cancel(); });
}

void CVideoEditor::StopPlayer() {}

void CVideoEditor::Cancel() { done(IDCANCEL); }
