#pragma once

#include <QUrl>

// Opens an address with the desktop's handler.
class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;
    virtual bool Open(const QUrl& url) = 0;
};

IUrlOpener& UrlOpener();
// Replaces the opener; nullptr restores the desktop's. The caller keeps ownership.
void SetUrlOpener(IUrlOpener* opener);

// Only web pages and mail links are ever handed to the desktop: an address
// from a setting or a page must never start a local program.
bool IsOpenableUrl(const QUrl& url);
// Opens the address when IsOpenableUrl allows it; false otherwise.
bool OpenUrl(const QUrl& url);
