#include "web/WMInstaller.h"

#include "framework/ProductApp.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr unsigned kIdsCaption = 41300;
constexpr unsigned kIdsCodecsMissing = 41301;

} // namespace

CWMInstaller::CWMInstaller(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CWMInstaller"));
    setWindowTitle(CProductApp::GetString(kIdsCaption));
    auto* layout = new QVBoxLayout(this);
    // Says why the format was not taken; there is no runtime to fetch, so no
    // button offers to install one.
    auto* text = new QLabel(CProductApp::GetString(kIdsCodecsMissing), this);
    text->setObjectName(QStringLiteral("CodecsMissing"));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
