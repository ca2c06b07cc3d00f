/*
 * Maps a video site to its row in a fixed built-in catalogue, by display name, by id or by an
 * address's host name. A host is first tried against each row's host fragment in table order. Only
 * when no fragment matches is one label of the host looked up as a display name, letter case
 * aside. Numeric hosts match nothing. Every lookup is a linear scan that returns the first
 * matching row, so where two rows share an id or could match the same host, the earlier row wins.
 */
#include "web/ServiceTable.h"

#include <QRegularExpression>
#include <QStringList>

// Row order matters, because lookups stop at the first match. Ids are not row positions: some
// numbers are skipped, one id has two rows with different host fragments, and one higher id sits
// among lower ones, so a row is found by scanning and never by indexing with its id. Host
// fragments are compared with a host already turned to lower case, so a fragment with an
// upper-case letter would never match.
const CServiceInfo ServiceTable[kServiceTableSize] = {
    {1, u"123Video", 2, 2, u"", nullptr},
    {2, u"5min", 2, 2, u"", nullptr},
    {3, u"aBum", 2, 2, u"", nullptr},
    {4, u"Afrik", 2, 2, u"", nullptr},
    {5, u"AfriVille", 2, 2, u"", nullptr},
    {6, u"AllAboutSP", 2, 2, u"", nullptr},
    {7, u"AniBoom", 2, 2, u"", nullptr},
    {8, u"AnimeEpisodes", 2, 2, u"", nullptr},
    {9, u"Animoto", 2, 2, u"", nullptr},
    {10, u"AOL", 2, 2, u"", nullptr},
    {11, u"BBoyTube", 2, 2, u"", nullptr},
    {12, u"Bebo", 2, 2, u"", nullptr},
    {13, u"BestOfGoogleVideo", 2, 2, u"", nullptr},
    {14, u"Blennus", 2, 2, u"", nullptr},
    {15, u"BlipTV", 2, 2, u"", nullptr},
    {16, u"Bolt", 2, 2, u"", nullptr},
    {17, u"BoredNet", 2, 2, u"", nullptr},
    {18, u"Break", 2, 2, u"", nullptr},
    {19, u"Broadcaster", 2, 2, u"", nullptr},
    {20, u"Bubblare", 2, 2, u"", nullptr},
    {21, u"BVEntertainment", 2, 2, u"", nullptr},
    {22, u"CastPost", 2, 2, u"", nullptr},
    {23, u"CaughtOnVideo", 2, 2, u"", nullptr},
    {24, u"ChilloutZone", 2, 2, u"", nullptr},
    {25, u"ChillPocket", 2, 2, u"", nullptr},
    {26, u"Clip4e", 2, 2, u"", nullptr},
    {27, u"ClipFish", 2, 2, u"", nullptr},
    {28, u"Clips4", 2, 2, u"", nullptr},
    {29, u"ClipStr", 2, 2, u"", nullptr},
    {30, u"CollegeHumor", 2, 2, u"", nullptr},
    {31, u"DailyMotion", 2, 2, u"dailymotion.com", nullptr},
    {32, u"DalealPlay", 2, 2, u"", nullptr},
    {33, u"DaNerd", 2, 2, u"", nullptr},
    {34, u"DeletedYouTube", 2, 2, u"", nullptr},
    {35, u"DevilDucky", 2, 2, u"", nullptr},
    {36, u"DiscloseTV", 2, 2, u"", nullptr},
    {37, u"Dissacration", 2, 2, u"", nullptr},
    {38, u"DotSub", 2, 2, u"", nullptr},
    {39, u"DumpALink", 2, 2, u"", nullptr},
    {40, u"eBaumsWorld", 2, 2, u"", nullptr},
    {41, u"eefoof", 2, 2, u"", nullptr},
    {42, u"EJB", 2, 2, u"", nullptr},
    {43, u"ESnips", 2, 2, u"", nullptr},
    {44, u"EvilChili", 2, 2, u"", nullptr},
    {45, u"EVTV1", 2, 2, u"", nullptr},
    {46, u"ExpertVillage", 2, 2, u"", nullptr},
    {47, u"Fark", 2, 2, u"", nullptr},
    {48, u"FileCabi", 2, 2, u"", nullptr},
    {49, u"FlickLife", 2, 2, u"", nullptr},
    {52, u"FlowGo", 2, 2, u"", nullptr},
    {53, u"Flurl", 2, 2, u"", nullptr},
    {54, u"Fugly", 2, 2, u"", nullptr},
    {55, u"FunPic", 2, 2, u"", nullptr},
    {56, u"FunnyOrDie", 2, 2, u"", nullptr},
    {57, u"Futebol", 2, 2, u"", nullptr},
    {58, u"GarageTV", 2, 2, u"", nullptr},
    {59, u"Genspot", 2, 2, u"", nullptr},
    {60, u"Glumbert", 2, 2, u"", nullptr},
    {61, u"GoalVideoz", 2, 2, u"", nullptr},
    {62, u"GodTube", 2, 2, u"godtube.com", nullptr},
    {62, u"GodTube", 2, 2, u"www.godtube.com", nullptr},
    {63, u"GoFish", 2, 2, u"", nullptr},
    {64, u"Gooclip", 2, 2, u"", nullptr},
    {65, u"GoogleVideo", 2, 2, u"video.google.", nullptr},
    {66, u"GreekClips", 2, 2, u"", nullptr},
    {67, u"Grouper", 2, 2, u"", nullptr},
    {68, u"GUBA", 2, 2, u"", nullptr},
    {69, u"Heavy", 2, 2, u"", nullptr},
    {70, u"Heep", 2, 2, u"", nullptr},
    {71, u"Hurriyet", 2, 2, u"", nullptr},
    {72, u"Imeem", 2, 2, u"", nullptr},
    {73, u"Interia", 2, 2, u"", nullptr},
    {74, u"JeuxVideo", 2, 2, u"", nullptr},
    {75, u"JibJab", 2, 2, u"", nullptr},
    {76, u"Jokeroo", 2, 2, u"", nullptr},
    {77, u"Jubito", 2, 2, u"", nullptr},
    {78, u"HI5", 2, 2, u"", nullptr},
    {79, u"iAsk", 2, 2, u"", nullptr},
    {80, u"iBloks", 2, 2, u"", nullptr},
    {81, u"IDoNothingAllDay", 2, 2, u"", nullptr},
    {82, u"Izlesene", 2, 2, u"", nullptr},
    {83, u"Kewego", 2, 2, u"", nullptr},
    {84, u"Layartancap", 2, 2, u"", nullptr},
    {85, u"LemonZoo", 2, 2, u"", nullptr},
    {86, u"LiberatedFilms", 2, 2, u"", nullptr},
    {87, u"LiveDigital", 2, 2, u"", nullptr},
    {88, u"LiveLeak", 2, 2, u"", nullptr},
    {89, u"LiveVideo", 2, 2, u"", nullptr},
    {90, u"Lizo", 2, 2, u"", nullptr},
    {91, u"LoadupRU", 2, 2, u"", nullptr},
    {92, u"LuluTV", 2, 2, u"", nullptr},
    {93, u"Lynda", 2, 2, u"", nullptr},
    {94, u"MediaBum", 2, 2, u"", nullptr},
    {95, u"MentalFunk", 2, 2, u"", nullptr},
    {96, u"MetaCafe", 2, 2, u"", nullptr},
    {97, u"MilkAndCookies", 2, 2, u"", nullptr},
    {98, u"MP3Tube", 1, 1, u"", nullptr},
    {99, u"MSN", 2, 2, u"video.msn.", nullptr},
    {100, u"MSNSoapBox", 2, 2, u"soapbox.msn.", nullptr},
    {101, u"MuchoSucko", 2, 2, u"", nullptr},
    {102, u"Multiply", 2, 2, u"", nullptr},
    {103, u"MySpace", 2, 2, u"", nullptr},
    {104, u"MyVideo", 2, 2, u"", nullptr},
    {105, u"NothingToxic", 2, 2, u"", nullptr},
    {106, u"Operator11", 2, 2, u"", nullptr},
    {107, u"ParaglideTV", 2, 2, u"", nullptr},
    {108, u"PeekVid", 2, 2, u"", nullptr},
    {109, u"PhotoBucket", 2, 2, u"", nullptr},
    {110, u"Pickle", 2, 2, u"", nullptr},
    {111, u"PiknikTube", 2, 2, u"", nullptr},
    {112, u"Plsthx", 2, 2, u"", nullptr},
    {113, u"Porkolt", 2, 2, u"", nullptr},
    {114, u"ProbeTV", 2, 2, u"", nullptr},
    {115, u"PutFile", 2, 2, u"", nullptr},
    {116, u"RadioActifTV", 2, 2, u"", nullptr},
    {117, u"RedBalcony", 2, 2, u"", nullptr},
    {118, u"Revision3", 2, 2, u"", nullptr},
    {119, u"Revver", 2, 2, u"", nullptr},
    {120, u"RuTube", 2, 2, u"", nullptr},
    {121, u"SevenLoad", 2, 2, u"", nullptr},
    {122, u"ShoutFile", 2, 2, u"", nullptr},
    {123, u"SmartVideoChannel", 2, 2, u"", nullptr},
    {124, u"SmitHappens", 2, 2, u"", nullptr},
    {125, u"Smog", 2, 2, u"", nullptr},
    {126, u"SpikedHumor", 2, 2, u"", nullptr},
    {127, u"SplodeTV", 2, 2, u"", nullptr},
    {128, u"Stage6", 2, 2, u"", nullptr},
    {129, u"StopDesi", 2, 2, u"", nullptr},
    {130, u"StreetFire", 2, 2, u"", nullptr},
    {131, u"StupidVideos", 2, 2, u"", nullptr},
    {132, u"SuperDeluxe", 2, 2, u"", nullptr},
    {133, u"Tappies", 2, 2, u"", nullptr},
    {134, u"TasteLikePizza", 2, 2, u"", nullptr},
    {135, u"TetesaclaquesTV", 2, 2, u"", nullptr},
    {136, u"ThatLiteVideoSite", 2, 2, u"", nullptr},
    {137, u"ThatVideoSite", 2, 2, u"", nullptr},
    {138, u"TheStreamTV", 2, 2, u"", nullptr},
    {139, u"TinyPic", 2, 2, u"", nullptr},
    {140, u"TonClip", 2, 2, u"", nullptr},
    {141, u"Tontuyau", 2, 2, u"", nullptr},
    {142, u"TotallyCrap", 2, 2, u"", nullptr},
    {143, u"TV", 2, 2, u"", nullptr},
    {144, u"TvaCanoe", 2, 2, u"", nullptr},
    {145, u"Tudou", 2, 2, u"", nullptr},
    {146, u"Uccc", 2, 2, u"", nullptr},
    {147, u"UOnline", 2, 2, u"", nullptr},
    {148, u"Uploaded", 2, 2, u"", nullptr},
    {149, u"VBox7", 2, 2, u"", nullptr},
    {150, u"VideoMail", 2, 2, u"", nullptr},
    {151, u"Veoh", 2, 2, u"", nullptr},
    {152, u"VeryFunnyAds", 2, 2, u"", nullptr},
    {153, u"VH1Classic", 2, 2, u"", nullptr},
    {154, u"Videa", 2, 2, u"", nullptr},
    {155, u"VideoI", 2, 2, u"", nullptr},
    {156, u"VideoClipsDump", 2, 2, u"", nullptr},
    {157, u"VideoJug", 2, 2, u"", nullptr},
    {158, u"VideoLog", 2, 2, u"", nullptr},
    {159, u"VideoRigolo", 2, 2, u"", nullptr},
    {160, u"VidFan", 2, 2, u"", nullptr},
    {161, u"VidiLife", 2, 2, u"", nullptr},
    {162, u"VidKing", 2, 2, u"", nullptr},
    {163, u"VidMax", 2, 2, u"", nullptr},
    {164, u"Vimeo", 2, 2, u"vimeo.com", nullptr},
    {165, u"VMix", 2, 2, u"", nullptr},
    {166, u"VSocial", 2, 2, u"", nullptr},
    {167, u"VodCars", 2, 2, u"", nullptr},
    {168, u"WatTV", 2, 2, u"", nullptr},
    {169, u"WeakGame", 2, 2, u"", nullptr},
    {170, u"WebTV", 2, 2, u"", nullptr},
    {171, u"WestindianTube", 2, 2, u"", nullptr},
    {172, u"Wideo", 2, 2, u"", nullptr},
    {173, u"Wrzuta", 2, 2, u"", nullptr},
    {174, u"YahooVideo", 2, 2, u"video.yahoo.", nullptr},
    {175, u"XPock", 2, 2, u"", nullptr},
    {176, u"Yikers", 2, 2, u"", nullptr},
    {177, u"YOUniversityTV", 2, 2, u"", nullptr},
    {178, u"YourFileHost", 2, 2, u"", nullptr},
    {179, u"Youku", 2, 2, u"", nullptr},
    {180, u"YouTube", 2, 2, u"youtube.com", u"https://www.youtube.com/signup"},
    {181, u"YouTubeIslam", 2, 2, u"", nullptr},
    {182, u"Yoyoing", 2, 2, u"", nullptr},
    {183, u"Zaable", 2, 2, u"", nullptr},
    {184, u"ZippyVideos", 2, 2, u"", nullptr},
    {185, u"ZShare", 2, 2, u"", nullptr},
    {218, u"CarsDiva", 2, 2, u"", nullptr},
    {186, u"AmateurPornDump", 2, 3, u"", nullptr},
    {187, u"ApnaTube", 2, 3, u"", nullptr},
    {188, u"BadJojo", 2, 3, u"", nullptr},
    {189, u"DesiSexTube", 2, 3, u"", nullptr},
    {190, u"DeviantClip", 2, 3, u"", nullptr},
    {191, u"HaPorn", 2, 3, u"", nullptr},
    {192, u"FootFetishTube", 2, 3, u"", nullptr},
    {193, u"FunnyInside", 2, 3, u"", nullptr},
    {194, u"KickAzzVideos", 2, 3, u"", nullptr},
    {195, u"Kinxxx", 2, 3, u"", nullptr},
    {196, u"KrazyTube", 2, 3, u"", nullptr},
    {197, u"NeedBang", 2, 3, u"", nullptr},
    {198, u"NetPorn", 2, 3, u"", nullptr},
    {199, u"PacoPorn", 2, 3, u"", nullptr},
    {200, u"Pornfo", 2, 3, u"", nullptr},
    {201, u"PornHost", 2, 3, u"", nullptr},
    {202, u"PornoTube", 2, 3, u"", nullptr},
    {203, u"RedTube", 2, 3, u"", nullptr},
    {204, u"SensualTube", 2, 3, u"", nullptr},
    {205, u"Shufuni", 2, 3, u"", nullptr},
    {206, u"TheYNC", 2, 3, u"", nullptr},
    {207, u"TimTube", 2, 3, u"", nullptr},
    {208, u"TNAFlix", 2, 3, u"", nullptr},
    {209, u"VideHoe", 2, 3, u"", nullptr},
    {210, u"YouPorn", 2, 3, u"", nullptr},
    {211, u"Yuvutu", 2, 3, u"", nullptr},
    {212, u"XNXX", 2, 3, u"", nullptr},
    {213, u"XTube", 2, 3, u"", u"https://www.xtube.com/signup"},
    {214, u"XVideos", 2, 3, u"", nullptr},
    {215, u"XXXStreams4Free", 2, 3, u"", nullptr},
    {216, u"XXXPorn", 2, 3, u"", nullptr},
    {217, u"XXXUploads", 2, 3, u"", nullptr},
};

namespace {

// Turns a row's UTF-16 text, read up to its terminating zero, into a QString. A null pointer, such
// as an absent sign-up address, gives a null QString instead of being read.
QString RowText(const char16_t* text)
{
    return text ? QString::fromUtf16(text) : QString();
}

// True when the host belongs to a row's fragment. A full fragment matches the host itself or any
// of its subdomains, but not a longer label ending in the same letters: "b.c" matches "b.c" and
// "a.b.c" but not "ab.c". A fragment ending with a dot names the host's leading labels: "v.b."
// matches "v.b.c" and "x.v.b.c" but not "xv.b.c".
bool MatchesFragment(const QString& host, const QString& fragment)
{
    // Rows with an empty fragment are left to the name lookup. Without this check, a host ending
    // with a dot would match the first such row through the endsWith test below.
    if (fragment.isEmpty())
        return false;
    // A fragment ending with a dot is the leading part of the host name.
    if (fragment.endsWith(QLatin1Char('.')))
        return host.startsWith(fragment) || host.contains(QLatin1Char('.') + fragment);
    // Putting the dot before the fragment keeps the match on label boundaries.
    return host == fragment || host.endsWith(QLatin1Char('.') + fragment);
}

// "www.break.com" gives "break", "www.site.co.uk" gives "site".
QString NameLabel(const QString& host)
{
    // SkipEmptyParts drops empty labels, so a trailing dot or doubled dots do not shift which
    // label is picked.
    const QStringList labels = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // A single label names no site. The empty result makes FindServiceId report nothing, and the
    // host then maps to 0.
    if (labels.size() < 2)
        return {};
    // The label just left of the last one: for the labels a, b, c it is b.
    int index = labels.size() - 2;
    static const QStringList kSecondLevel = {QStringLiteral("co"), QStringLiteral("com"), QStringLiteral("net"),
                                             QStringLiteral("org"), QStringLiteral("ac"), QStringLiteral("gov"),
                                             QStringLiteral("edu")};
    // With at least three labels and a generic second-level label in that place, the choice moves
    // one more step left: a, b, net, xy gives b. Two labels such as co, uk keep co, because
    // nothing lies further left.
    if (labels.size() >= 3 && kSecondLevel.contains(labels[index]))
        --index;
    return labels[index];
}

// Addresses by number name no site.
bool IsNumericHost(const QString& host)
{
    // Only digits and dots, as in a dotted IPv4 address; any letter fails the match.
    static const QRegularExpression kIpV4(QStringLiteral("^[0-9.]+$"));
    // A colon, as in an IPv6 address or a host still carrying a port, or a leading bracket also
    // counts as numeric. Such hosts go to neither the fragment lookup nor the name lookup.
    return host.contains(QLatin1Char(':')) || host.startsWith(QLatin1Char('[')) || kIpV4.match(host).hasMatch();
}

} // namespace

std::optional<int> FindServiceId(const QString& displayName)
{
    // An empty name, such as NameLabel gives for a host of fewer than two labels, ends the lookup
    // without a scan.
    if (displayName.isEmpty())
        return std::nullopt;
    for (const CServiceInfo& row : ServiceTable) {
        if (QString::compare(RowText(row.name), displayName, Qt::CaseInsensitive) == 0)
            return row.id;
    }
    return std::nullopt;
}

// The pointer refers into the static table, so it stays valid for the whole program. Ids that no
// row has, such as 0 or a skipped number, give nullptr.
const CServiceInfo* FindServiceById(int id)
{
    for (const CServiceInfo& row : ServiceTable) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

// Returns 0, an id that no row has, for a blank, numeric or unknown host.
int FindServiceByHost(const QString& hostText)
{
    // Trimming and lower-casing first lets the case-sensitive fragment comparison work for hosts
    // given in any case or with stray spaces.
    const QString host = hostText.trimmed().toLower();
    if (host.isEmpty() || IsNumericHost(host))
        return 0;
    // Fragments are tried before names, so a row whose fragment matches wins over a row whose
    // display name equals the host's label.
    for (const CServiceInfo& row : ServiceTable) {
        if (MatchesFragment(host, RowText(row.hostFragment)))
            return row.id;
    }
    // Fallback: one label of the host is taken as a display name, and rows with an empty fragment
    // are found only this way. An unknown label gives nullopt, which becomes 0.
    return FindServiceId(NameLabel(host)).value_or(0);
}
