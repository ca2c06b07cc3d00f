/*
 * Dialog that chooses the folder and image format for screenshots. The constructor loads both from
 * the application settings (or defaults when there are none). The Create button writes them back,
 * saves them and ends the dialog with kScreenShotCreate. Close ends it with IDOK and Escape with
 * IDCANCEL, neither saving. RunScreenShotManager shows the dialog with exec unless
 * SetScreenShotManagerRunner has installed a runner, which is then called in its place and gives
 * the result.
 */
#include "editor/ScreenShotManager.h"

#include "framework/AppSettings.h"
#include "framework/LargeFileDialog.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {


ScreenShotManagerRunner& Runner()
{
    // Created on first use and empty until a runner is set.
    static ScreenShotManagerRunner runner;
    return runner;
}

// Radio ids by format.
constexpr int kFormatRadioIds[4] = {1149, 1150, 1152, 1151};
// Caption ids in format order. The radios sit two to a row, at row format / 2 and column format %
// 2.
constexpr unsigned kRadioTexts[4] = {40564, 40565, 40566, 40567};

QPushButton* MakeButton(QWidget* parent, int id, unsigned textId)
{
    auto* button = new QPushButton(Text(textId), parent);
    // The numeric id becomes the object name, so the control can be found by that name.
    button->setObjectName(QString::number(id));
    // With autoDefault off, Enter goes only to the Close button, which is made the default below.
    button->setAutoDefault(false);
    return button;
}

} // namespace

CScreenShotManager::CScreenShotManager(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CScreenShotManager"));
    setWindowTitle(Text(40560));

    auto* root = new QVBoxLayout(this);
    auto* hint = new QLabel(Text(40561), this);
    hint->setObjectName(QStringLiteral("1249"));
    hint->setWordWrap(true);
    root->addWidget(hint);

    auto* folderLabel = new QLabel(Text(40562), this);
    folderLabel->setObjectName(QStringLiteral("1250"));
    root->addWidget(folderLabel);
    auto* folderRow = new QHBoxLayout;
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("1148"));
    m_folder->setReadOnly(true);
    m_folder->setMinimumWidth(260);
    folderLabel->setBuddy(m_folder);
    folderRow->addWidget(m_folder, 1);
    QPushButton* browse = MakeButton(this, 1000, 40568);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    folderRow->addWidget(browse);
    root->addLayout(folderRow);

    auto* group = new QGroupBox(Text(40563), this);
    group->setObjectName(QStringLiteral("1251"));
    auto* radios = new QGridLayout(group);
    for (int format = 0; format < 4; ++format) {
        m_radios[format] = new QRadioButton(Text(kRadioTexts[format]), group);
        m_radios[format]->setObjectName(QString::number(kFormatRadioIds[format]));
        radios->addWidget(m_radios[format], format / 2, format % 2);
    }
    root->addWidget(group);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* create = MakeButton(this, 1153, 40569);
    connect(create, &QPushButton::clicked, this, [this] { OnCreateScreenshot(); });
    buttons->addWidget(create);
    QPushButton* close = MakeButton(this, 1, 40570);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, [this] { OnClose(); });
    buttons->addWidget(close);
    root->addLayout(buttons);
    // The dialog is kept at its layout's size.
    root->setSizeConstraint(QLayout::SetFixedSize);

    const CAppSettings defaults;
    const CAppSettings& settings = AppSettings() ? *AppSettings() : defaults;
    m_folder->setText(settings.ScreenShotFolder);
    const int format = settings.ScreenShotFormat;
    // A stored format outside 1 to 3 checks the first radio.
    m_radios[format >= 1 && format <= 3 ? format : 0]->setChecked(true);
}

QString CScreenShotManager::Folder() const { return m_folder->text(); }

QRadioButton* CScreenShotManager::FormatRadio(int format) const
{
    return format >= 0 && format < 4 ? m_radios[format] : nullptr;
}

int CScreenShotManager::CheckedFormat() const
{
    // The last checked radio wins, and 0 is returned when none is checked.
    int format = 0;
    for (int candidate = 0; candidate < 4; ++candidate)
        if (m_radios[candidate]->isChecked())
            format = candidate;
    return format;
}

void CScreenShotManager::OnBrowse()
{
    // Browsing starts from the saved folder, not from the text shown in the box.
    const QString start = AppSettings() ? AppSettings()->ScreenShotFolder : QString();
    QString chosen = BrowseForFolder(this, Text(20502), start);
    if (chosen.isEmpty())
        return;
    // The file names are glued to the folder, so it keeps its separator; the root has its own.
    if (!chosen.endsWith(QLatin1Char('/')))
        chosen += QLatin1Char('/');
    m_folder->setText(chosen);
}

void CScreenShotManager::OnCreateScreenshot()
{
    if (CProductApp* app = CProductApp::Instance()) {
        // Saved only when the application instance exists. The dialog still ends with
        // kScreenShotCreate.
        app->Settings().ScreenShotFormat = CheckedFormat();
        app->Settings().ScreenShotFolder = m_folder->text();
        app->SaveSettings();
    }
    done(kScreenShotCreate);
}

void CScreenShotManager::OnClose() { done(IDOK); }

void CScreenShotManager::reject() { done(IDCANCEL); }

ScreenShotManagerRunner SetScreenShotManagerRunner(ScreenShotManagerRunner runner)
{
    // The previous runner is handed back so the caller can restore it. Setting an empty runner
    // brings back exec.
    ScreenShotManagerRunner previous = std::move(Runner());
    Runner() = std::move(runner);
    return previous;
}

int RunScreenShotManager(CScreenShotManager& dialog)
{
    if (Runner())
        return Runner()(dialog);
    return dialog.exec();
}
