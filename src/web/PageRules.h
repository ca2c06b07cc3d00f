#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

// What our own rules find in a page's text, for any site.
struct CPageMedia {
    QString fileUrl;       // the video file, or one more page to read when further
    bool further = false;
    int streamType = 0;    // a WebStreamType for a file
    QString title;
    QString thumbnailUrl;
    QStringList links;     // player pages of further videos, when the page has no file of its own
};

// The stream type of an address by its extension (query and fragment left
// out); false when the extension is not one of a file we can keep.
bool StreamTypeFromUrl(const QString& url, int& streamType);
// The stream type of a media Content-Type; false for any other type.
bool StreamTypeFromContentType(const QString& contentType, int& streamType);
// True for an absolute http or https address; nothing else is ever used.
bool IsWebAddress(const QString& url);
// The title of a media file downloaded from its own address: the last path
// segment, percent-decoded, without its extension; empty when there is none.
QString TitleFromFileAddress(const QString& url);
// The same from a file name as a server gives it: any folders before it
// dropped, without its extension.
QString TitleFromFileName(const QString& name);
// The file name a Content-Disposition header gives (filename*, else
// filename); empty when it gives none.
QString FileNameFromDisposition(const QString& disposition);

// Reads the page: the file is, in this order, the page's declared video
// (og:video:secure_url, og:video:url, og:video), its <video> element, a
// <source> of one, a JSON-LD contentUrl, then any link to a media file;
// the first of each kind in page order. A declared video that is a player
// page rather than a file is read as a further page. Relative addresses are
// taken against the page's address; only http and https ones are kept.
// The time it takes grows with the page's length and no faster, whatever
// the page holds; a stop flag that is set ends it, with nothing found.
CPageMedia FindPageMedia(const QString& pageUrl, const QString& text, const std::atomic<bool>* stop = nullptr);
