#include "controls/ButtonIcon.h"

#include "controls/ResourceImage.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGradient>
#include <QIcon>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <optional>

namespace {

// Below this contrast against the face a single-colour picture all but
// vanishes; a coloured picture above it keeps its colour.
constexpr double kGlyphLeastContrast = 2.0;
// A disabled button's picture, in the text colour faded.
constexpr double kGlyphDisabledOpacity = 0.4;

double GlyphLuminance(const QColor& colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double GlyphContrast(const QColor& a, const QColor& b)
{
    const double la = GlyphLuminance(a);
    const double lb = GlyphLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour a button's face shows: a gradient face by the mean of its stops.
QColor ButtonFaceColour(const QBrush& brush)
{
    const QGradient* gradient = brush.gradient();
    if (!gradient || gradient->stops().isEmpty())
        return brush.color();
    double r = 0, g = 0, b = 0;
    for (const QGradientStop& stop : gradient->stops()) {
        r += stop.second.redF();
        g += stop.second.greenF();
        b += stop.second.blueF();
    }
    const double n = static_cast<double>(gradient->stops().size());
    return QColor::fromRgbF(static_cast<float>(r / n), static_cast<float>(g / n), static_cast<float>(b / n));
}

// The one colour a picture is drawn in; none when it has several.
std::optional<QColor> GlyphColour(const QPixmap& picture)
{
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    std::optional<QColor> found;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Faint edge pixels carry rounding, not colour.
            if (qAlpha(line[x]) < 96)
                continue;
            const QColor colour(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
            if (!found) {
                found = colour;
                continue;
            }
            if (std::abs(colour.red() - found->red()) > 12 || std::abs(colour.green() - found->green()) > 12 ||
                std::abs(colour.blue() - found->blue()) > 12)
                return std::nullopt;
        }
    }
    return found;
}

// The picture in another colour, its shape (alpha) kept.
QPixmap RecolouredGlyph(const QPixmap& picture, const QColor& colour, double opacity)
{
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    painter.end();
    if (opacity < 1.0) {
        QImage faded(image.size(), QImage::Format_ARGB32_Premultiplied);
        faded.fill(Qt::transparent);
        QPainter fade(&faded);
        fade.setOpacity(opacity);
        fade.drawImage(0, 0, image);
        fade.end();
        image = faded;
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(picture.devicePixelRatio());
    return result;
}

// Keeps a button's single-colour picture readable on whatever face a skin
// gives the button: in its own colour while that reads, else in the button's
// text colour. Follows every change of the button's palette or style.
class CButtonGlyph final : public QObject {
public:
    explicit CButtonGlyph(QAbstractButton* button)
        : QObject(button)
        , m_button(button)
    {
        setObjectName(QStringLiteral("ButtonGlyph"));
        button->installEventFilter(this);
    }

    void SetPicture(const QPixmap& picture)
    {
        m_picture = picture;
        m_glyph = GlyphColour(picture);
        m_shown = QColor();
        Apply(true);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A picture the button got elsewhere since is not ours to change.
        if (watched == m_button && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) &&
            m_button->icon().cacheKey() == m_iconKey)
            Apply(false);
        return false;
    }

private:
    void Apply(bool always)
    {
        QColor colour;
        if (m_glyph) {
            const QPalette& palette = m_button->palette();
            const QColor face = ButtonFaceColour(palette.brush(QPalette::Active, QPalette::Button));
            const QColor text = palette.color(QPalette::Active, QPalette::ButtonText);
            const double own = GlyphContrast(*m_glyph, face);
            if (own < kGlyphLeastContrast && GlyphContrast(text, face) > own)
                colour = text;
        }
        if (!always && colour == m_shown)
            return;
        m_shown = colour;
        QIcon icon(m_picture);
        if (colour.isValid()) {
            icon = QIcon();
            icon.addPixmap(RecolouredGlyph(m_picture, colour, 1.0), QIcon::Normal);
            icon.addPixmap(RecolouredGlyph(m_picture, colour, 1.0), QIcon::Active);
            icon.addPixmap(RecolouredGlyph(m_picture, colour, kGlyphDisabledOpacity), QIcon::Disabled);
        }
        m_button->setIcon(icon);
        m_iconKey = m_button->icon().cacheKey();
    }

    QAbstractButton* m_button;
    QPixmap m_picture;
    std::optional<QColor> m_glyph;
    QColor m_shown;
    qint64 m_iconKey = 0;
};

} // namespace

int SetButtonIcon(QAbstractButton* button, int width, int height, const QString& resourceName, bool redraw)
{
    if (!button)
        return 0;
    const QPixmap image = LoadResourceImage(resourceName);
    if (image.isNull())
        return 0;
    auto* glyph = button->findChild<CButtonGlyph*>(QStringLiteral("ButtonGlyph"), Qt::FindDirectChildrenOnly);
    if (!glyph)
        glyph = new CButtonGlyph(button);
    glyph->SetPicture(image);
    button->setIconSize(width > 0 && height > 0 ? QSize(width, height) : image.size());
    if (redraw)
        button->update();
    return 1;
}
