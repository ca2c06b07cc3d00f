/*
 * Checks LimitProfileToEditor on the shipped PSP profiles, read from the profile folder beside the
 * test binary. Every shipped profile must pass unchanged. Then one value at a time is pushed
 * beyond what the PSP editor can set, and the function must put it back to the first shipped
 * profile's value and report one replacement.
 */
#include "engine/ConversionInterfaces.h"
#include "engine/MediaEngine.h"
#include "engine/ProfileComponents.h"
#include "profiles/Catalogue.h"
#include "profiles/ProfileLimits.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>

namespace {

std::shared_ptr<IProfileCollection> ShippedPsp()
{
    auto collection = CreateProfileCollectionComponent();
    const QString path =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/pallendo/Profiles/PSP_MP4Profile.xml");
    // EXPECT rather than ASSERT, so the helper still returns the collection and the caller's
    // ASSERT_GT on its count stops the test.
    EXPECT_TRUE(collection && SUCCEEDED(collection->Load(path))) << path.toStdString();
    return collection;
}

TEST(ProfileLimits, ShippedProfilesAreLeftAlone)
{
    const auto collection = ShippedPsp();
    ASSERT_GT(collection->GetCount(), 0);
    // The first shipped profile serves as the defaults; a count of 0 means the function replaced
    // nothing in that profile.
    const auto defaults = CloneProfile(*collection->Get(0));
    for (int i = 0; i < collection->GetCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(LimitProfileToEditor(*collection->Get(i), kFormatPsp, kDevicePsp, *defaults), 0);
    }
}

TEST(ProfileLimits, WhatTheEditorCannotSetBecomesTheDefault)
{
    const auto collection = ShippedPsp();
    ASSERT_GT(collection->GetCount(), 0);
    const auto defaults = CloneProfile(*collection->Get(0));
    const auto video = [](IProfile& p) { return p.GetVideoStream(0); };
    const auto audio = [](IProfile& p) { return p.GetAudioStream(0); };
    // Each case changes one value of a stream and stores the stream back with SetVideoStream or
    // SetAudioStream. Its check compares that value with the defaults' value, so it passes only
    // once the editor's limit has restored it.
    const struct {
        const char* what;
        std::function<void(IProfile&)> change;
        std::function<bool(IProfile&)> restored;
    } cases[] = {
        {"0 x 272, the source's width", [&](IProfile& p) { auto v = video(p); v->SetWidth(0); p.SetVideoStream(0, v); },
         [&](IProfile& p) { return video(p)->GetWidth() == defaults->GetVideoStream(0)->GetWidth(); }},
        {"2 x 272", [&](IProfile& p) { auto v = video(p); v->SetWidth(2); p.SetVideoStream(0, v); },
         [&](IProfile& p) { return video(p)->GetWidth() == defaults->GetVideoStream(0)->GetWidth(); }},
        {"16384 x 272", [&](IProfile& p) { auto v = video(p); v->SetWidth(16384); p.SetVideoStream(0, v); },
         [&](IProfile& p) { return video(p)->GetWidth() == defaults->GetVideoStream(0)->GetWidth(); }},
        {"1000 frames a second", [&](IProfile& p) { auto v = video(p); v->SetFrameRate(1000.0); p.SetVideoStream(0, v); },
         [&](IProfile& p) { return video(p)->GetFrameRate() == defaults->GetVideoStream(0)->GetFrameRate(); }},
        {"0.001 frames a second", [&](IProfile& p) { auto v = video(p); v->SetFrameRate(0.001); p.SetVideoStream(0, v); },
         [&](IProfile& p) { return video(p)->GetFrameRate() == defaults->GetVideoStream(0)->GetFrameRate(); }},
        {"96 kHz", [&](IProfile& p) { auto a = audio(p); a->SetSampleRate(96000); p.SetAudioStream(0, a); },
         [&](IProfile& p) { return audio(p)->GetSampleRate() == defaults->GetAudioStream(0)->GetSampleRate(); }},
        {"8 channels", [&](IProfile& p) { auto a = audio(p); a->SetChannels(8); p.SetAudioStream(0, a); },
         [&](IProfile& p) { return audio(p)->GetChannels() == defaults->GetAudioStream(0)->GetChannels(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh clone of the defaults for every case, so no case sees another's change; the
        // return value 1 counts the one value replaced.
        const auto profile = CloneProfile(*defaults);
        c.change(*profile);
        EXPECT_EQ(LimitProfileToEditor(*profile, kFormatPsp, kDevicePsp, *defaults), 1);
        EXPECT_TRUE(c.restored(*profile));
    }
}

} // namespace
