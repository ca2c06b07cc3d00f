#pragma once

#include "engine/ProfileInterfaces.h"

#include <vector>

class QIODevice;

// The profile file: XML, root element "PallendoProfiles" with a version.
// Profiles hold their texts as elements and each stream as one "Video" or
// "Audio" element whose attributes are the format's properties.
constexpr int kProfileFileVersion = 1;

// The longest text of a profile (group, name, description, note) that the
// file keeps: what the profile editor's boxes take, so that a text saved is
// the text read back.
constexpr int kMaxProfileText = 32767;

// The most profiles one file holds: the reader stops there, so the writer
// refuses more rather than save profiles that would not come back.
constexpr int kMaxProfiles = 4096;

// Reads the whole device. False with the reason for a damaged or foreign
// file; profiles then hold the whole profiles that came before the damage
// (none for a foreign file), or, where values are damaged (a stream of a
// kind we do not know, a value that is no number, a property name its kind
// does not have), every profile but those.
// A number out of its range keeps the component's default; elements we do
// not know are skipped.
bool ReadProfileFile(QIODevice& device, std::vector<std::shared_ptr<IProfile>>& profiles, QString& error);
// False when the device cannot take it all, or when the file would be larger
// or hold more profiles than ReadProfileFile takes.
bool WriteProfileFile(QIODevice& device, const std::vector<std::shared_ptr<IProfile>>& profiles);
