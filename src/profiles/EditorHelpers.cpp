/*
 * Fills and reads the profile editors' combo boxes, whose item data holds a catalogue table row,
 * and reads frame-size lists stored as flat width and height pairs. The Fill functions only
 * append; SelectRow and SelectPosition fall back to the first entry, and SetPicture writes a
 * chosen size and rate back to a video format.
 */
#include "profiles/EditorHelpers.h"

#include "framework/ProductApp.h"
#include "engine/ProfileInterfaces.h"
#include "profiles/EditorStrings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

namespace editors {

// Gives -1 for a null combo, no selection, or item data that is not an int. FillResolutions adds
// entries without data, so resolution combos must be read by position instead.
int SelectedRow(const QComboBox* combo)
{
    if (!combo || combo->currentIndex() < 0)
        return -1;
    bool ok = false;
    const int row = combo->currentData().toInt(&ok);
    return ok ? row : -1;
}

// The combo must not be null; with an empty combo the selection is cleared to -1.
void SelectRow(QComboBox* combo, int row)
{
    const int position = combo->findData(row);
    combo->setCurrentIndex(position >= 0 ? position : (combo->count() > 0 ? 0 : -1));
}

void SelectPosition(QComboBox* combo, int position)
{
    if (position >= 0 && position < combo->count())
        combo->setCurrentIndex(position);
    else
        combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

// Zero for a null list or a null values pointer, so the callers need no null checks.
int FrameSizeCount(const CDeviceValueList* sizes) { return sizes && sizes->values ? sizes->count : 0; }

// Entry n is values[2n] and values[2n+1], e.g. index 1 reads values[2] and values[3].
bool FrameSizeAt(const CDeviceValueList* sizes, int index, int& width, int& height)
{
    if (index < 0 || index >= FrameSizeCount(sizes))
        return false;
    width = sizes->values[2 * index];
    height = sizes->values[2 * index + 1];
    return true;
}

// A 0 x 0 pair shows as "Original". The "Custom..." entry always comes last, at position
// FrameSizeCount, which is the same position that MatchResolution returns when nothing matches.
void FillResolutions(QComboBox* combo, const CDeviceValueList* sizes)
{
    for (int i = 0; i < FrameSizeCount(sizes); ++i) {
        int width = 0;
        int height = 0;
        FrameSizeAt(sizes, i, width, height);
        if (width == 0 && height == 0)
            combo->addItem(Text(kIdsOriginal));
        else
            combo->addItem(QStringLiteral("%1 x %2").arg(width).arg(height));
    }
    combo->addItem(Text(kIdsCustom) + QStringLiteral("..."));
}

void FillFrameRates(QComboBox* combo, const CDeviceValueList* rates)
{
    for (int i = 0; rates && i < rates->count; ++i) {
        const int row = rates->values[i];
        const QString text = QString::fromUtf8(FrameRateAt(row).text);
        // Row 0 ("Original") gets no fps suffix.
        combo->addItem(row == 0 ? text : text + QLatin1Char(' ') + Text(kIdsFps), row);
    }
}

void FillAspects(QComboBox* combo, const CDeviceValueList* aspects)
{
    for (int i = 0; aspects && i < aspects->count; ++i) {
        const int row = aspects->values[i];
        // The table stores the string id minus 20000.
        combo->addItem(Text(static_cast<unsigned>(AspectAt(row).textId + 20000)), row);
    }
}

void FillAudioCodecs(QComboBox* combo, const CDeviceValueList* codecs)
{
    for (int i = 0; codecs && i < codecs->count; ++i) {
        const int row = codecs->values[i];
        combo->addItem(QString::fromUtf8(AudioCodecAt(row).name), row);
    }
}

// Returns count, the Custom position, when nothing matches or firstEntry is at or past the end.
int MatchResolution(const CDeviceValueList* sizes, int firstEntry, int width, int height)
{
    const int count = FrameSizeCount(sizes);
    for (int i = firstEntry; i < count; ++i) {
        int w = 0;
        int h = 0;
        FrameSizeAt(sizes, i, w, h);
        if (w == width && h == height)
            return i;
    }
    return count;
}

// The label sits in the given column and the control in the next one; a labelIdForName of 0 leaves
// the label's object name unset.
void AddRow(QGridLayout* grid, int row, int column, unsigned labelId, QWidget* control, int labelIdForName)
{
    auto* label = new QLabel(Text(labelId));
    if (labelIdForName)
        label->setObjectName(QString::number(labelIdForName));
    label->setBuddy(control);
    grid->addWidget(label, row, column);
    grid->addWidget(control, row, column + 1);
}

void SetPicture(IVideoFormat& video, int width, int height, const QComboBox* frameRate)
{
    video.SetWidth(width);
    video.SetHeight(height);
    // Without a selection the row is -1, so the format keeps its frame rate.
    const int rateRow = SelectedRow(frameRate);
    if (rateRow >= 0)
        video.SetFrameRate(FrameRateAt(rateRow).rate);
}

} // namespace editors
