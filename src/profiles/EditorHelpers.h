#pragma once

// Small helpers shared by the profile editors.

#include "controls/NamedWidget.h"
#include "framework/ProductApp.h"
#include "profiles/Catalogue.h"

#include <QString>

class QComboBox;
class QGridLayout;
class QWidget;

namespace editors {

// The item data of the selected entry as a table row; -1 without a selection.
int SelectedRow(const QComboBox* combo);
// Selects the entry whose item data is the row, else the first entry.
void SelectRow(QComboBox* combo, int row);
// Selects a position when the combo has it, else the first entry.
void SelectPosition(QComboBox* combo, int position);

// Table rows that may come from a profile: out-of-range rows read as row 0.
const FrameRateRow& FrameRateAt(int row);
const AudioBitrateRow& AudioBitrateAt(int row);
const ValueRow& SampleRateAt(int row);
const ValueRow& ChannelsAt(int row);
const AspectRow& AspectAt(int row);

// The lists the generic and the other sub-editors fill alike.
void FillResolutions(QComboBox* combo, const CDeviceValueList* sizes);
void FillFrameRates(QComboBox* combo, const CDeviceValueList* rates);
void FillAspects(QComboBox* combo, const CDeviceValueList* aspects);
void FillAudioCodecs(QComboBox* combo, const CDeviceValueList* codecs);

// Frame size n of a list; false outside it.
bool FrameSizeAt(const CDeviceValueList* sizes, int index, int& width, int& height);
int FrameSizeCount(const CDeviceValueList* sizes);
// The first frame size from firstEntry on that equals the size, else the last entry (Custom).
int MatchResolution(const CDeviceValueList* sizes, int firstEntry, int width, int height);
// A value from 1 to 15 becomes 16; others go down to a multiple of step.
int RoundFrameSide(int value, int step);

// Adds "label" and the control to a row of a grid.
void AddRow(QGridLayout* grid, int row, int column, unsigned labelId, QWidget* control, int labelIdForName = 0);

} // namespace editors
