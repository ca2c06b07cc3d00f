#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// One video site the downloader knows.
struct CServiceInfo {
    std::int32_t id;
    const char16_t* name;
    std::int32_t mediaKind;       // 2 video, 1 music
    std::int32_t category;        // 2 general video, 3 adult video, 1 music
    const char16_t* hostFragment; // host name, or its leading part ending with a dot; may be empty
    const char16_t* signUpUrl;    // nullptr when the site has none
};

// The built-in catalogue of video sites, in its fixed order. Service ids are
// the ones the analyser reports and the queue file stores.
constexpr int kServiceTableSize = 217;
extern const CServiceInfo ServiceTable[kServiceTableSize];

// The id of the first row whose display name equals the text, letter case
// aside; nothing when no row has that name.
std::optional<int> FindServiceId(const QString& displayName);
// The row of an id (the first one for an id with two rows), or nullptr.
const CServiceInfo* FindServiceById(int id);
// The site an address's host belongs to: a row's host fragment, else the
// host's own name label against the display names. 0 when none matches.
int FindServiceByHost(const QString& host);
