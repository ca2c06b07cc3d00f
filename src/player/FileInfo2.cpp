#include "player/FileInfo2.h"

#include "conversion/FileInfo.h"
#include "conversion/MediaItem.h"
#include "framework/FileSize.h"
#include "framework/ProductApp.h"
#include "player/PlayListItem.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr unsigned kIdsFileInformation = 23130;
constexpr unsigned kIdsClose = 23131;

} // namespace

CFileInfo2::CFileInfo2(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("156"));
    setWindowTitle(CProductApp::GetString(kIdsFileInformation));
    auto* layout = new QVBoxLayout(this);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("1227"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setTabStopDistance(QFontMetrics(m_text->font()).horizontalAdvance(QLatin1Char('x')) * 8);
    layout->addWidget(m_text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton(CProductApp::GetString(kIdsClose), this);
    close->setObjectName(QStringLiteral("1"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    layout->addLayout(row);
    resize(560, 300);
}

void CFileInfo2::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
    if (parentWidget())
        move(parentWidget()->window()->frameGeometry().center() - rect().center());
}

void CFileInfo2::OnInitDialog()
{
    m_initialised = true;
    if (!m_item)
        return;
    // The box shows lines, not the report's line ends.
    QString text = BuildReport(*m_item);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_text->setPlainText(text);
}

// The player's entries and the converter's items report the same way: the
// records are handed to the converter's report in its own record form.
QString CFileInfo2::BuildReport(const CPlayListItem& item)
{
    std::vector<std::unique_ptr<CVideoTrackInfo>> videos;
    for (const auto& track : item.VideoTracks()) {
        auto info = std::make_unique<CVideoTrackInfo>();
        info->m_codecName = track->m_codecName;
        info->m_bitrate = track->m_bitrate;
        info->m_duration = track->m_duration;
        info->m_width = track->m_width;
        info->m_height = track->m_height;
        info->m_frameRate = track->m_frameRate;
        info->m_aspectX = track->m_aspectX;
        info->m_aspectY = track->m_aspectY;
        videos.push_back(std::move(info));
    }
    std::vector<std::unique_ptr<CAudioTrackInfo>> audios;
    for (const auto& track : item.AudioTracks()) {
        auto info = std::make_unique<CAudioTrackInfo>();
        info->m_displayName = track->m_name;
        info->m_codecName = track->m_codecName;
        info->m_bitrate = track->m_bitrate;
        info->m_duration = track->m_duration;
        info->m_sampleRate = track->m_sampleRate;
        info->m_channels = track->m_channels;
        audios.push_back(std::move(info));
    }
    return CFileInfo::BuildReport(item.Path(), QueryFileSize(item.Path()), videos, audios, item.Tags().get());
}
