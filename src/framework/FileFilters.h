#pragma once

#include <QString>
#include <QStringList>

// The open-file filter of every video file the program reads, as
// "label|patterns|...||".
QString GetVideoFileFilter();
// The filter of playlist files, in the same form.
QString GetPlaylistFileFilter();

// A "label|patterns|...||" filter in Qt's "Label (*.a *.B);;..." form. Each
// pattern is also given in upper case: names such as VIDEO_TS.IFO or
// CLIP.MTS are common on discs and cameras, and the file dialog matches case.
QStringList ToQtNameFilters(const QString& filter);
