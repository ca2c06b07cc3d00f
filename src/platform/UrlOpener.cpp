/*
 * OpenUrl passes only addresses that IsOpenableUrl accepts to the installed opener, which is the
 * desktop's unless SetUrlOpener replaced it.
 */
#include "platform/UrlOpener.h"

#include <QDesktopServices>

namespace {

class CDesktopUrlOpener final : public IUrlOpener {
public:
    bool Open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

CDesktopUrlOpener s_desktopOpener;
IUrlOpener* s_opener = nullptr;

} // namespace

IUrlOpener& UrlOpener() { return s_opener ? *s_opener : s_desktopOpener; }

void SetUrlOpener(IUrlOpener* opener) { s_opener = opener; }

bool IsOpenableUrl(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return true;
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool OpenUrl(const QUrl& url)
{
    if (!IsOpenableUrl(url))
        return false;
    return UrlOpener().Open(url);
}
