// Page analysis speed: "PageBench KIND KB COUNT" reads COUNT pages of KB
// kilobytes each through the analyser a download task uses (handed over in
// 1 KB pieces as they arrive, then asked for the file, the links and the
// title, which runs the page rules), nine rounds, and prints the median time
// of one round in milliseconds. The kinds are pages made to cost their
// reader ("titles": titles that never end, "jsonld": JSON-LD scripts that
// never end, "iframes": player frames, each another) and an ordinary page
// ("plain": paragraphs and links).
#include "web/WebVideoService.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr qsizetype kPieceChars = 1024;

QString MakePage(const char* kind, qsizetype bytes)
{
    QString page = QStringLiteral("<html><head>");
    page.reserve(bytes + 256);
    for (int n = 0; page.size() < bytes; ++n) {
        if (std::strcmp(kind, "titles") == 0)
            page += QStringLiteral("<title>x");
        else if (std::strcmp(kind, "jsonld") == 0)
            page += QStringLiteral(R"(<script type="application/ld+json">{"@type":"VideoObject","name":")");
        else if (std::strcmp(kind, "iframes") == 0)
            page += QStringLiteral(R"(<iframe src="https://player.example/embed/%1"></iframe>)").arg(n);
        else
            page += QStringLiteral(R"(<p>Paragraph %1 of the page, with <a href="/page/%1.html">a link</a>.</p>)").arg(n);
    }
    return page;
}

// One page as the page analysis hands it to the analyser.
void ReadPage(CWebVideoService& service, const QString& address, const QString& page)
{
    QString fetch;
    int id = 0;
    service.AnalyzeUrl(address, fetch, id);
    service.SetContentType(fetch, QStringLiteral("text/html"), QString());
    // The text so far grows piece by piece, as the reader's does.
    QString text;
    bool done = false;
    for (qsizetype at = 0; at < page.size() && !done; at += kPieceChars) {
        text += QStringView(page).mid(at, kPieceChars);
        service.AnalyzePage(fetch, text, done);
    }
    int links = 0;
    service.GetLinkCount(links);
    QString file;
    bool further = false;
    bool found = false;
    service.GetFileUrl(&file, &further, &found);
    QString title;
    service.GetTitle(title);
}

} // namespace

int main(int argc, char** argv)
{
    // Memory freed by one round serves the next, whatever the size of its
    // pieces: the time measured is the reading's, not the system's first
    // touch of fresh pages.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    QCoreApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s titles|jsonld|iframes|plain KB COUNT\n", argv[0]);
        return 2;
    }
    const QString page = MakePage(argv[1], qsizetype(std::atoi(argv[2])) * 1024);
    const int count = std::atoi(argv[3]);
    // No site program: the page rules alone answer.
    CWebVideoService service(nullptr);
    std::vector<double> rounds;
    for (int round = 0; round < 9; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < count; ++i)
            ReadPage(service, QStringLiteral("http://videos.example/watch/%1.html").arg(i), page);
        rounds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(rounds.begin(), rounds.end());
    std::printf("%.2f\n", rounds[rounds.size() / 2]);
    return 0;
}
