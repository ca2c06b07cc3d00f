#include "app/MainDlg.h"

#include "app/RibbonFrame.h"

#include "framework/BuildConfig.h"
#include "framework/ProductApp.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

CMainDlg::CMainDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CMainDlg"));
    setWindowTitle(QStringLiteral(PALLENDO_PRODUCT_TITLE));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral(PALLENDO_PRODUCT_TITLE), this);
    label->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label, 1);
    (new CRibbonFrame(this))->Build(layout);
    resize(800, 600);
}

void CMainDlg::closeEvent(QCloseEvent* event)
{
    if (auto* app = CProductApp::Instance())
        app->SetClosing(true);
    QDialog::closeEvent(event);
}

void CMainDlg::reject()
{
    if (auto* app = CProductApp::Instance())
        app->SetClosing(true);
    QDialog::reject();
}
