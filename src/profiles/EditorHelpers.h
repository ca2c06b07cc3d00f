#pragma once

// Small helpers shared by the profile editors.

#include "controls/NamedWidget.h"
#include "framework/ProductApp.h"
#include "profiles/Catalogue.h"

#include <QString>

class IVideoFormat;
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

// Adds "label" and the control to a row of a grid.
void AddRow(QGridLayout* grid, int row, int column, unsigned labelId, QWidget* control, int labelIdForName = 0);

// The picture's size and, when the list has a row chosen, its frame rate
// (without a frame-rate list the format keeps its rate).
void SetPicture(IVideoFormat& video, int width, int height, const QComboBox* frameRate);

} // namespace editors
