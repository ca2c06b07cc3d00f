/*
 * Serves the program's licence and credits texts from built-in raw string literals, looked up by
 * id as resources of type "TXT". LoadTextResource copies the chosen text into a QByteArray and
 * gives an empty one for any other id or type, so callers can test for emptiness instead of an
 * error.
 */
#include "app/TextResources.h"

#include <cstring>

namespace {

// Paragraphs are single lines: the pane wraps them to its width.
const char kLicense[] = R"(END-USER LICENCE AGREEMENT

Orvo Pallendo
Copyright (C) 2011 OrvoMedia. All rights reserved.

Please read this agreement before you use the program. By installing or using Orvo Pallendo you accept it.

1. You may install and use the program on any number of computers, and you may give unchanged copies of its installation package to others free of charge.

2. You may not sell the program, nor rent or lease it, nor pass it off as your own work.

3. The program converts, plays and downloads media files. You are responsible for having the right to use the media you open with it and the files it makes from them.

4. The program is provided "as is", without warranty of any kind, express or implied, including the warranties of merchantability and fitness for a particular purpose. In no event shall OrvoMedia be liable for any damages arising from the use of, or the inability to use, the program.

5. The program contains components made by others, each under its own licence; the credits name them. Nothing in this agreement limits the rights that those licences give you.
)";

// Each project line gives its name, what it is used for and its licence in parentheses, one line
// per project.
const char kCredits[] = R"(Orvo Pallendo is made by OrvoMedia.

It is built on the work of these projects, each under its own licence:

Qt - the user interface (GNU LGPL v3)
FFmpeg - decoding, encoding and containers (GNU LGPL v2.1 or later; GNU GPL v2 or later with the encoders below)
x264 - H.264 encoding (GNU GPL v2 or later)
Xvid - MPEG-4 encoding (GNU GPL v2)
LAME - MP3 encoding (GNU LGPL v2)
libdvdread and libdvdnav - DVD-Video discs and folders (GNU GPL v2 or later)
libcurl - web access (curl licence)
libpng and zlib - images (their own permissive licences)

Thanks to everyone who reported problems and suggested improvements.
)";

} // namespace

QByteArray LoadTextResource(unsigned id, const char* type)
{
    // The comparison is exact and case-sensitive, so "txt" or a null type gives an empty array.
    if (!type || std::strcmp(type, "TXT") != 0)
        return {};
    switch (id) {
    // The const char* constructor stops at the terminating zero, so the array holds the text
    // without it.
    case kTextLicense: return QByteArray(kLicense);
    case kTextCredits: return QByteArray(kCredits);
    default: return {};
    }
}
