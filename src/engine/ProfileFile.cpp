/*
 * Reads and writes the profile file: an XML root carrying a version, holding Profile elements with
 * four text elements and one Video or Audio element per stream, each stream's settings kept as
 * attributes. Property tables pair an attribute name with a getter and setter on one interface,
 * and the templated Write and Read loops walk them, so a new setting is one table row. Writing
 * names a kind from the interfaces a format answers and writes the tables of each of them; reading
 * makes the named kind through the component factory and reads the tables that component answers.
 * Everything read is bounded, and damage (no number, unknown kind or attribute) drops a profile,
 * while an out-of-range value only keeps the default.
 */
#include "engine/ProfileFile.h"

#include "engine/AudioFormat.h"
#include "engine/ProfileComponents.h"
#include "platform/ParseInteger.h"
#include "platform/XmlText.h"

#include <QIODevice>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The file lies in a folder the user can write: everything read is bounded.
constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;
// Per kind and per profile: Video or Audio elements past this many are skipped without being
// reported.
constexpr int kMaxStreams = 16;
// Bounds for settings with no range of their own; checked in qint64, so "3000000000" is out of
// range and keeps the default.
constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();

// The first element must have this name, and its version attribute must lie between 1 and
// kProfileFileVersion.
const QString kRoot = QStringLiteral("PallendoProfiles");
const QString kVersion = QStringLiteral("version");
const QString kProfile = QStringLiteral("Profile");
const QString kVideo = QStringLiteral("Video");
const QString kAudio = QStringLiteral("Audio");
const QString kClass = QStringLiteral("class");

// Properties by interface: the attribute name, the accessors and the range a
// stored value must lie in.
template <class I>
struct IntProperty {
    const char* name;
    int (I::*get)() const;
    void (I::*set)(int);
    // Inclusive bounds used only on reading; writing puts out whatever the getter returns.
    int min;
    int max;
};

template <class I>
struct UIntProperty {
    // No range field: on reading any value from 0 to 4294967295 is taken.
    const char* name;
    std::uint32_t (I::*get)() const;
    void (I::*set)(std::uint32_t);
};

// Stored as -1 and 0.
template <class I>
struct BoolProperty {
    const char* name;
    bool (I::*get)() const;
    void (I::*set)(bool);
};

template <class I>
struct IndexedBoolProperty {
    // Only index 0 is written and read.
    const char* name;
    bool (I::*get)(int) const;
    HRESULT (I::*set)(int, bool);
};

template <class I>
struct DoubleProperty {
    const char* name;
    double (I::*get)() const;
    void (I::*set)(double);
    // Inclusive; a value read outside them, or one that is not finite, keeps the default.
    double min;
    double max;
};

template <class I>
struct TextProperty {
    // Written whole, cut to kMaxProfileText when read.
    const char* name;
    QString (I::*get)() const;
    void (I::*set)(const QString&);
};

using V = IVideoFormat;
// Width="20000" lies above 16384, so SetWidth is not called and the component's default stays;
// nothing is reported.
const IntProperty<V> kVideoInts[] = {
    {"CodecId", &V::GetCodecId, &V::SetCodecId, kIntMin, kIntMax},
    {"Bitrate", &V::GetBitrate, &V::SetBitrate, kIntMin, kIntMax},
    {"Quality", &V::GetQuality, &V::SetQuality, kIntMin, kIntMax},
    {"Width", &V::GetWidth, &V::SetWidth, 0, 16384},
    {"Height", &V::GetHeight, &V::SetHeight, 0, 16384},
    {"AspectX", &V::GetAspectX, &V::SetAspectX, 0, 1000000},
    {"AspectY", &V::GetAspectY, &V::SetAspectY, 0, 1000000},
};
// Written as decimal numbers like the ints, not as characters.
const UIntProperty<V> kVideoUInts[] = {
    {"FourCC", &V::GetFourCC, &V::SetFourCC},
    {"PixelFormat", &V::GetPixelFormat, &V::SetPixelFormat},
};
const DoubleProperty<V> kVideoDoubles[] = {
    {"FrameRate", &V::GetFrameRate, &V::SetFrameRate, 0.0, 1000.0},
};
const TextProperty<V> kVideoTexts[] = {
    {"CodecName", &V::GetCodecName, &V::SetCodecName},
};

using X = IXviDEncoderSettings;
// Each row is checked on its own: MinIQuant 20 with MaxIQuant 5 is taken as it stands.
const IntProperty<X> kXviDInts[] = {
    {"PassMode", &X::GetPassMode, &X::SetPassMode, 0, 2},
    {"TargetSize", &X::GetTargetSize, &X::SetTargetSize, 0, kIntMax},
    {"Quantizer", &X::GetQuantizer, &X::SetQuantizer, 100, 3100},
    {"ProfileLevel", &X::GetProfileLevel, &X::SetProfileLevel, -1, 255},
    {"QuantType", &X::GetQuantType, &X::SetQuantType, 0, 1},
    {"MaxBVops", &X::GetMaxBVops, &X::SetMaxBVops, 0, 5},
    {"BQuantRatio", &X::GetBQuantRatio, &X::SetBQuantRatio, 0, 10000},
    {"BQuantOffset", &X::GetBQuantOffset, &X::SetBQuantOffset, 0, 10000},
    {"MotionSearch", &X::GetMotionSearch, &X::SetMotionSearch, 0, 6},
    {"VhqMode", &X::GetVhqMode, &X::SetVhqMode, 0, 4},
    {"MaxKeyInterval", &X::GetMaxKeyInterval, &X::SetMaxKeyInterval, 0, 1000},
    {"FrameDropRatio", &X::GetFrameDropRatio, &X::SetFrameDropRatio, 0, 100},
    {"MinIQuant", &X::GetMinIQuant, &X::SetMinIQuant, 1, 31},
    {"MaxIQuant", &X::GetMaxIQuant, &X::SetMaxIQuant, 1, 31},
    {"MinPQuant", &X::GetMinPQuant, &X::SetMinPQuant, 1, 31},
    {"MaxPQuant", &X::GetMaxPQuant, &X::SetMaxPQuant, 1, 31},
    {"MinBQuant", &X::GetMinBQuant, &X::SetMinBQuant, 1, 31},
    {"MaxBQuant", &X::GetMaxBQuant, &X::SetMaxBQuant, 1, 31},
};
// Read back as true for any nonzero integer.
const BoolProperty<X> kXviDBools[] = {
    {"UseBitrate", &X::GetUseBitrate, &X::SetUseBitrate},
    {"LumiMasking", &X::GetLumiMasking, &X::SetLumiMasking},
    {"QuarterPel", &X::GetQuarterPel, &X::SetQuarterPel},
    {"GlobalMotion", &X::GetGlobalMotion, &X::SetGlobalMotion},
    {"UseBVops", &X::GetUseBVops, &X::SetUseBVops},
    {"ChromaMotion", &X::GetChromaMotion, &X::SetChromaMotion},
    {"TurboMode", &X::GetTurboMode, &X::SetTurboMode},
    {"Trellis", &X::GetTrellis, &X::SetTrellis},
};
const IndexedBoolProperty<X> kXviDIndexedBools[] = {
    {"Grayscale", &X::GetGrayscale, &X::SetGrayscale},
    {"ChromaOptimizer", &X::GetChromaOptimizer, &X::SetChromaOptimizer},
    {"CartoonMode", &X::GetCartoonMode, &X::SetCartoonMode},
};
const UIntProperty<X> kXviDUInts[] = {
    {"CpuFlags", &X::GetCpuFlags, &X::SetCpuFlags},
};

using H = IH264EncoderSettings;
// Trellis, Quantizer, PassMode and ChromaMotion are also XviD names: which setter an attribute
// reaches depends on the interfaces the stream's component answers.
const IntProperty<H> kH264Ints[] = {
    {"Threads", &H::GetThreads, &H::SetThreads, 1, 64},
    {"Level", &H::GetLevel, &H::SetLevel, -1, 51},
    {"MaxRefFrames", &H::GetMaxRefFrames, &H::SetMaxRefFrames, 0, 16},
    {"MaxIdrInterval", &H::GetMaxIdrInterval, &H::SetMaxIdrInterval, 0, 10000},
    {"MinIdrInterval", &H::GetMinIdrInterval, &H::SetMinIdrInterval, 0, 10000},
    {"SceneCutThreshold", &H::GetSceneCutThreshold, &H::SetSceneCutThreshold, -1, 100},
    {"MaxBFrames", &H::GetMaxBFrames, &H::SetMaxBFrames, 0, 16},
    {"BFrameBias", &H::GetBFrameBias, &H::SetBFrameBias, -100, 100},
    {"DeblockStrength", &H::GetDeblockStrength, &H::SetDeblockStrength, -6, 6},
    {"DeblockThreshold", &H::GetDeblockThreshold, &H::SetDeblockThreshold, -6, 6},
    {"DirectMode", &H::GetDirectMode, &H::SetDirectMode, 0, 3},
    {"MotionMethod", &H::GetMotionMethod, &H::SetMotionMethod, 0, 3},
    {"MotionRange", &H::GetMotionRange, &H::SetMotionRange, 0, 64},
    {"SubpelRefine", &H::GetSubpelRefine, &H::SetSubpelRefine, 0, 10},
    {"Trellis", &H::GetTrellis, &H::SetTrellis, 0, 2},
    {"NoiseReduction", &H::GetNoiseReduction, &H::SetNoiseReduction, 0, 10000},
    {"RateMode", &H::GetRateMode, &H::SetRateMode, 0, 2},
    {"Quantizer", &H::GetQuantizer, &H::SetQuantizer, 0, 51},
    {"MinQp", &H::GetMinQp, &H::SetMinQp, 0, 51},
    {"MaxQp", &H::GetMaxQp, &H::SetMaxQp, 0, 51},
    {"MaxQpStep", &H::GetMaxQpStep, &H::SetMaxQpStep, 0, 50},
    {"PassMode", &H::GetPassMode, &H::SetPassMode, 0, 3},
};
const BoolProperty<H> kH264Bools[] = {
    {"AdaptiveBFrames", &H::GetAdaptiveBFrames, &H::SetAdaptiveBFrames},
    {"BFrameReferences", &H::GetBFrameReferences, &H::SetBFrameReferences},
    {"Deblocking", &H::GetDeblocking, &H::SetDeblocking},
    {"Cabac", &H::GetCabac, &H::SetCabac},
    {"Transform8x8", &H::GetTransform8x8, &H::SetTransform8x8},
    {"WeightedBiPrediction", &H::GetWeightedBiPrediction, &H::SetWeightedBiPrediction},
    {"BidirectionalMotion", &H::GetBidirectionalMotion, &H::SetBidirectionalMotion},
    {"ChromaMotion", &H::GetChromaMotion, &H::SetChromaMotion},
    {"BFrameRdo", &H::GetBFrameRdo, &H::SetBFrameRdo},
    {"MixedRefs", &H::GetMixedRefs, &H::SetMixedRefs},
};
const UIntProperty<H> kH264UInts[] = {
    {"Partitions", &H::GetPartitions, &H::SetPartitions},
};
const DoubleProperty<H> kH264Doubles[] = {
    {"IpRatio", &H::GetIpRatio, &H::SetIpRatio, 0.0, 10.0},
    {"PbRatio", &H::GetPbRatio, &H::SetPbRatio, 0.0, 10.0},
    {"RateVariability", &H::GetRateVariability, &H::SetRateVariability, 0.0, 10.0},
};

using R = IRealVideoSettings;
const IntProperty<R> kRealVideoInts[] = {
    {"EncodingType", &R::GetEncodingType, &R::SetEncodingType, 0, 100},
    {"Complexity", &R::GetComplexity, &R::SetComplexity, 0, 100},
    {"VideoMode", &R::GetVideoMode, &R::SetVideoMode, 0, 100},
};

using M = IAmvVideoSettings;
const IntProperty<M> kAmvInts[] = {
    {"OptionA", &M::GetOptionA, &M::SetOptionA, 0, 255},
    {"OptionB", &M::GetOptionB, &M::SetOptionB, 0, 255},
};

using A = IAudioFormat;
// FormatId, BlockAlign and the like are bounded to 0..65535; CodecId and Option take any int.
const IntProperty<A> kAudioInts[] = {
    {"FormatId", &A::GetFormatId, &A::SetFormatId, 0, 65535},
    {"CodecId", &A::GetCodecId, &A::SetCodecId, kIntMin, kIntMax},
    {"Bitrate", &A::GetBitrate, &A::SetBitrate, 0, kIntMax},
    {"Channels", &A::GetChannels, &A::SetChannels, 0, 32},
    {"SampleRate", &A::GetSampleRate, &A::SetSampleRate, 0, 768000},
    {"BlockAlign", &A::GetBlockAlign, &A::SetBlockAlign, 0, 65535},
    {"BitsPerSample", &A::GetBitsPerSample, &A::SetBitsPerSample, 0, 64},
    {"Option", &A::GetOption, &A::SetOption, kIntMin, kIntMax},
};
const UIntProperty<A> kAudioUInts[] = {
    {"ChannelMask", &A::GetChannelMask, &A::SetChannelMask},
};
// The Description attribute carries the format description, not the profile's.
const TextProperty<A> kAudioTexts[] = {
    {"CodecName", &A::GetCodecName, &A::SetCodecName},
    {"Description", &A::GetFormatDescription, &A::SetFormatDescription},
};

using RA = IRealAudioSettings;
const IntProperty<RA> kRealAudioInts[] = {
    {"Flavor", &RA::GetFlavor, &RA::SetFlavor, 0, 1000},
    {"AudioMode", &RA::GetAudioMode, &RA::SetAudioMode, 0, 100},
    {"Complexity", &RA::GetComplexity, &RA::SetComplexity, 0, 100},
};

struct VideoClassName {
    VideoFormatClass cls;
    const char* name;
};
// The text of the class attribute; matched exactly on reading, so "h264" names no kind.
const VideoClassName kVideoClasses[] = {
    {VideoFormatClass::Video, "Video"}, {VideoFormatClass::RealVideo, "RealVideo"}, {VideoFormatClass::Vfw, "Vfw"},
    {VideoFormatClass::H264, "H264"},   {VideoFormatClass::XviD, "XviD"},
};

struct AudioClassName {
    AudioFormatClass cls;
    const char* name;
};
const AudioClassName kAudioClasses[] = {
    {AudioFormatClass::Audio, "Audio"},
    {AudioFormatClass::Mp3, "Mp3"},
    {AudioFormatClass::Aac, "Aac"},
    {AudioFormatClass::RealAudio, "RealAudio"},
};

// ---- writing ----


template <class I, class T, size_t N>
void WriteInts(QXmlStreamWriter& xml, const I& object, const T (&table)[N])
{
    // Serves int and unsigned tables alike: QString::number writes the getter's value in decimal.
    for (const auto& p : table)
        xml.writeAttribute(QLatin1String(p.name), QString::number((object.*p.get)()));
}

template <class I, size_t N>
void WriteBools(QXmlStreamWriter& xml, const I& object, const BoolProperty<I> (&table)[N])
{
    // True becomes -1, false 0.
    for (const auto& p : table)
        xml.writeAttribute(QLatin1String(p.name), (object.*p.get)() ? QStringLiteral("-1") : QStringLiteral("0"));
}

template <class I, size_t N>
void WriteIndexedBools(QXmlStreamWriter& xml, const I& object, const IndexedBoolProperty<I> (&table)[N])
{
    for (const auto& p : table)
        xml.writeAttribute(QLatin1String(p.name), (object.*p.get)(0) ? QStringLiteral("-1") : QStringLiteral("0"));
}

template <class I, size_t N>
void WriteDoubles(QXmlStreamWriter& xml, const I& object, const DoubleProperty<I> (&table)[N])
{
    // FloatingPointShortest gives the shortest text that reads back to the same double: 29.97 is
    // written as 29.97.
    for (const auto& p : table)
        xml.writeAttribute(QLatin1String(p.name), QString::number((object.*p.get)(), 'g', QLocale::FloatingPointShortest));
}

template <class I, size_t N>
void WriteTexts(QXmlStreamWriter& xml, const I& object, const TextProperty<I> (&table)[N])
{
    for (const auto& p : table)
        xml.writeAttribute(QLatin1String(p.name), StripInvalidXmlChars((object.*p.get)()));
}

// The kind is told by the interfaces a format answers, so a format made
// elsewhere is stored as the nearest kind of ours.
VideoFormatClass ClassOf(const IVideoFormat& format)
{
    // Checked from most specific; the first match wins, so a format answering both the H264 and
    // XviD interfaces is named H264.
    if (dynamic_cast<const IH264EncoderSettings*>(&format))
        return VideoFormatClass::H264;
    if (dynamic_cast<const IXviDEncoderSettings*>(&format))
        return VideoFormatClass::XviD;
    if (dynamic_cast<const IRealVideoSettings*>(&format))
        return VideoFormatClass::RealVideo;
    if (dynamic_cast<const IAmvVideoSettings*>(&format))
        return VideoFormatClass::Video;
    // Vfw adds no interface, so a format answering none of the four lands here.
    return VideoFormatClass::Vfw;
}

AudioFormatClass ClassOf(const IAudioFormat& format)
{
    if (dynamic_cast<const IRealAudioSettings*>(&format))
        return AudioFormatClass::RealAudio;
    if (dynamic_cast<const CMp3AudioFormat*>(&format))
        return AudioFormatClass::Mp3;
    if (dynamic_cast<const CAacAudioFormat*>(&format))
        return AudioFormatClass::Aac;
    return AudioFormatClass::Audio;
}

// Every enumerator has a row; an empty name comes back only for a value outside the enum.
QString NameOf(VideoFormatClass cls)
{
    for (const auto& entry : kVideoClasses) {
        if (entry.cls == cls)
            return QLatin1String(entry.name);
    }
    return {};
}

QString NameOf(AudioFormatClass cls)
{
    for (const auto& entry : kAudioClasses) {
        if (entry.cls == cls)
            return QLatin1String(entry.name);
    }
    return {};
}

void WriteVideo(QXmlStreamWriter& xml, const IVideoFormat& format)
{
    xml.writeStartElement(kVideo);
    // The kind is written first; reading it decides which component is made and which tables are
    // read.
    xml.writeAttribute(kClass, NameOf(ClassOf(format)));
    WriteInts(xml, format, kVideoInts);
    WriteInts(xml, format, kVideoUInts);
    WriteDoubles(xml, format, kVideoDoubles);
    WriteTexts(xml, format, kVideoTexts);
    // Tables follow the interfaces the format answers, not its kind, so a format made elsewhere
    // writes every setting it has.
    if (const auto* xvid = dynamic_cast<const IXviDEncoderSettings*>(&format)) {
        WriteInts(xml, *xvid, kXviDInts);
        WriteBools(xml, *xvid, kXviDBools);
        WriteIndexedBools(xml, *xvid, kXviDIndexedBools);
        WriteInts(xml, *xvid, kXviDUInts);
    }
    if (const auto* h264 = dynamic_cast<const IH264EncoderSettings*>(&format)) {
        WriteInts(xml, *h264, kH264Ints);
        WriteBools(xml, *h264, kH264Bools);
        WriteInts(xml, *h264, kH264UInts);
        WriteDoubles(xml, *h264, kH264Doubles);
    }
    if (const auto* real = dynamic_cast<const IRealVideoSettings*>(&format))
        WriteInts(xml, *real, kRealVideoInts);
    if (const auto* amv = dynamic_cast<const IAmvVideoSettings*>(&format))
        WriteInts(xml, *amv, kAmvInts);
    xml.writeEndElement();
}

void WriteAudio(QXmlStreamWriter& xml, const IAudioFormat& format)
{
    xml.writeStartElement(kAudio);
    xml.writeAttribute(kClass, NameOf(ClassOf(format)));
    WriteInts(xml, format, kAudioInts);
    WriteInts(xml, format, kAudioUInts);
    WriteTexts(xml, format, kAudioTexts);
    if (const auto* real = dynamic_cast<const IRealAudioSettings*>(&format))
        WriteInts(xml, *real, kRealAudioInts);
    xml.writeEndElement();
}

// ---- reading ----

// The attributes of one stream element. A value that is there but is no
// number at all, or a name its kind does not have, cannot have been written
// by us: the file is damaged there, and the first such name is kept to say
// so. A number out of its range only keeps the component's default.
struct StreamAttributes {
    // Borrowed: the caller keeps the attributes alive for as long as this struct is used.
    const QXmlStreamAttributes& values;
    // Only the first damaged name is kept; later ones are not.
    QString unreadable;
    // Starts with "class" so the kind's own attribute never counts as left over.
    std::vector<QLatin1String> asked = {QLatin1String("class")};

    // The name is recorded even when absent, so NoteUnasked judges against every setting the kind
    // has.
    bool Has(const char* name)
    {
        asked.emplace_back(name);
        return values.hasAttribute(QLatin1String(name));
    }

    void NoteUnreadable(const QString& name)
    {
        if (unreadable.isEmpty())
            unreadable = name;
    }

    // Once every property of the kind was asked for: a name left over is one
    // the kind does not have (a flipped letter, say), whose value is lost.
    void NoteUnasked()
    {
        // Widht="640" on a Video stream is never asked for, so unreadable becomes "Widht".
        for (const auto& attribute : values) {
            if (std::find(asked.begin(), asked.end(), attribute.name()) == asked.end())
                NoteUnreadable(attribute.name().toString());
        }
    }
};

// Four outcomes: absent gives false quietly; not a number gives false and notes the name; out of
// range gives false quietly; otherwise out holds the value and true comes back. The range is
// compared in qint64, so int bounds need no overflow care.
bool ParseInt(StreamAttributes& attributes, const char* name, qint64 min, qint64 max, qint64& out)
{
    if (!attributes.Has(name))
        return false;
    qint64 value = 0;
    if (!ParseInteger(attributes.values.value(QLatin1String(name)), value)) {
        attributes.NoteUnreadable(QLatin1String(name));
        return false;
    }
    if (value < min || value > max)
        return false;
    out = value;
    return true;
}

template <class I, size_t N>
void ReadInts(StreamAttributes& attributes, I& object, const IntProperty<I> (&table)[N])
{
    for (const auto& p : table) {
        qint64 value = 0;
        // The range check keeps the value inside int, so the cast leaves it unchanged.
        if (ParseInt(attributes, p.name, p.min, p.max, value))
            (object.*p.set)(static_cast<int>(value));
    }
}

template <class I, size_t N>
void ReadInts(StreamAttributes& attributes, I& object, const UIntProperty<I> (&table)[N])
{
    for (const auto& p : table) {
        qint64 value = 0;
        // "-1" lies below 0 and keeps the default; "4294967295" is taken.
        if (ParseInt(attributes, p.name, 0, std::numeric_limits<std::uint32_t>::max(), value))
            (object.*p.set)(static_cast<std::uint32_t>(value));
    }
}

template <class I, size_t N>
void ReadBools(StreamAttributes& attributes, I& object, const BoolProperty<I> (&table)[N])
{
    for (const auto& p : table) {
        qint64 value = 0;
        // Any int is accepted: "-1", "1" and "5" all set true; a number beyond int keeps the
        // default.
        if (ParseInt(attributes, p.name, kIntMin, kIntMax, value))
            (object.*p.set)(value != 0);
    }
}

template <class I, size_t N>
void ReadIndexedBools(StreamAttributes& attributes, I& object, const IndexedBoolProperty<I> (&table)[N])
{
    for (const auto& p : table) {
        qint64 value = 0;
        if (ParseInt(attributes, p.name, kIntMin, kIntMax, value))
            (object.*p.set)(0, value != 0);
    }
}

template <class I, size_t N>
void ReadDoubles(StreamAttributes& attributes, I& object, const DoubleProperty<I> (&table)[N])
{
    for (const auto& p : table) {
        if (!attributes.Has(p.name))
            continue;
        bool ok = false;
        // Surrounding spaces are allowed; ok tells a number from text.
        const double value = attributes.values.value(QLatin1String(p.name)).trimmed().toDouble(&ok);
        if (!ok)
            attributes.NoteUnreadable(QLatin1String(p.name));
        else if (std::isfinite(value) && value >= p.min && value <= p.max)
            (object.*p.set)(value);
    }
}

template <class I, size_t N>
void ReadTexts(StreamAttributes& attributes, I& object, const TextProperty<I> (&table)[N])
{
    for (const auto& p : table) {
        if (attributes.Has(p.name))
            (object.*p.set)(attributes.values.value(QLatin1String(p.name)).left(kMaxProfileText).toString());
    }
}

std::shared_ptr<IVideoFormat> ReadVideo(StreamAttributes& attributes)
{
    // An absent class attribute gives an empty value that matches no row, and so is damage under
    // "class".
    const QStringView name = attributes.values.value(kClass);
    for (const auto& entry : kVideoClasses) {
        if (name != QLatin1String(entry.name))
            continue;
        // A component the factory cannot make is no damage: the stream is left out and the profile
        // stands.
        auto format = CreateVideoFormatComponent(entry.cls);
        if (!format)
            return nullptr;
        // Base tables first, then those of each interface the component answers; NoteUnasked must
        // come after all of them, or names read later would count as unknown.
        ReadInts(attributes, *format, kVideoInts);
        ReadInts(attributes, *format, kVideoUInts);
        ReadDoubles(attributes, *format, kVideoDoubles);
        ReadTexts(attributes, *format, kVideoTexts);
        if (auto xvid = std::dynamic_pointer_cast<IXviDEncoderSettings>(format)) {
            ReadInts(attributes, *xvid, kXviDInts);
            ReadBools(attributes, *xvid, kXviDBools);
            ReadIndexedBools(attributes, *xvid, kXviDIndexedBools);
            ReadInts(attributes, *xvid, kXviDUInts);
        }
        if (auto h264 = std::dynamic_pointer_cast<IH264EncoderSettings>(format)) {
            // The bitrate above was read under the default rate mode, so the
            // stored quantizer is the one that holds.
            ReadInts(attributes, *h264, kH264Ints);
            ReadBools(attributes, *h264, kH264Bools);
            ReadInts(attributes, *h264, kH264UInts);
            ReadDoubles(attributes, *h264, kH264Doubles);
        }
        if (auto real = std::dynamic_pointer_cast<IRealVideoSettings>(format))
            ReadInts(attributes, *real, kRealVideoInts);
        if (auto amv = std::dynamic_pointer_cast<IAmvVideoSettings>(format))
            ReadInts(attributes, *amv, kAmvInts);
        attributes.NoteUnasked();
        return format;
    }
    // Our own files name only the kinds above.
    attributes.NoteUnreadable(QStringLiteral("class"));
    return nullptr;
}

std::shared_ptr<IAudioFormat> ReadAudio(StreamAttributes& attributes)
{
    const QStringView name = attributes.values.value(kClass);
    for (const auto& entry : kAudioClasses) {
        if (name != QLatin1String(entry.name))
            continue;
        auto format = CreateAudioFormatComponent(entry.cls);
        if (!format)
            return nullptr;
        ReadInts(attributes, *format, kAudioInts);
        ReadInts(attributes, *format, kAudioUInts);
        ReadTexts(attributes, *format, kAudioTexts);
        if (auto real = std::dynamic_pointer_cast<IRealAudioSettings>(format))
            ReadInts(attributes, *real, kRealAudioInts);
        attributes.NoteUnasked();
        return format;
    }
    // Our own files name only the kinds above.
    attributes.NoteUnreadable(QStringLiteral("class"));
    return nullptr;
}

QString ReadText(QXmlStreamReader& xml)
{
    // Text in nested elements is skipped; the result is cut to kMaxProfileText.
    return xml.readElementText(QXmlStreamReader::SkipChildElements).left(kMaxProfileText);
}

// A stream of a kind we do not know, a value that is no number or a name its
// kind does not have is damage: "damage" names the first, and the profile is
// not one to use as it stands.
std::shared_ptr<IProfile> ReadProfile(QXmlStreamReader& xml, QString& damage)
{
    // When no profile can be made the children are still skipped, so the reader ends on this
    // Profile's end tag and the caller drops the null result.
    auto profile = CreateProfileComponent();
    int videoCount = 0;
    int audioCount = 0;
    // Stops at this Profile's end tag, or at the first XML error.
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        if (!profile) {
            xml.skipCurrentElement();
        } else if (name == QLatin1String("Group")) {
            profile->SetGroup(ReadText(xml));
        } else if (name == QLatin1String("Name")) {
            profile->SetName(ReadText(xml));
        } else if (name == QLatin1String("Description")) {
            profile->SetDescription(ReadText(xml));
        } else if (name == QLatin1String("Note")) {
            profile->SetNote(ReadText(xml));
        } else if (name == kVideo || name == kAudio) {
            // A stream whose component cannot be made here is left out; the
            // rest of the profile stands.
            const QXmlStreamAttributes values = xml.attributes();
            // values is the local copy above, which must outlive attributes because the struct
            // holds a reference to it.
            StreamAttributes attributes{values, {}};
            // Past kMaxStreams neither branch reads, so the element is skipped with no damage
            // noted.
            if (name == kVideo && videoCount < kMaxStreams) {
                if (auto format = ReadVideo(attributes)) {
                    profile->AddStream(format);
                    ++videoCount;
                }
            } else if (name == kAudio && audioCount < kMaxStreams) {
                if (auto format = ReadAudio(attributes)) {
                    profile->AddStream(format);
                    ++audioCount;
                }
            }
            // Kind and name, as in "Video Widht"; only the first damage in the profile is kept.
            if (damage.isEmpty() && !attributes.unreadable.isEmpty())
                damage = name.toString() + QLatin1Char(' ') + attributes.unreadable;
            // Stream elements carry their settings as attributes; any children are skipped to
            // reach the end tag.
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    return profile;
}

} // namespace

// profiles holds only profiles read without damage; true only when the whole document is
// well-formed and none was dropped for damage.
bool ReadProfileFile(QIODevice& device, std::vector<std::shared_ptr<IProfile>>& profiles, QString& error)
{
    profiles.clear();
    // size() can be unknown for a sequential device, so reading one byte past the limit below
    // catches an oversize stream too: more than 8388608 bytes means too large.
    if (device.size() > kMaxFileSize) {
        error = QStringLiteral("file too large");
        return false;
    }
    const QByteArray data = device.read(kMaxFileSize + 1);
    if (data.size() > kMaxFileSize) {
        error = QStringLiteral("file too large");
        return false;
    }

    QXmlStreamReader xml(data);
    std::vector<std::shared_ptr<IProfile>> read;
    QString damaged;
    int place = 0;
    bool rooted = false;
    // Tokens before the first element (declaration, comments, spaces) are passed over; that first
    // element must be the root.
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            // Entity declarations have no place in our file.
            error = QStringLiteral("document type declaration not accepted");
            return false;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() != kRoot) {
            error = QStringLiteral("not a profile file");
            return false;
        }
        bool ok = false;
        // A missing or non-numeric version fails toInt and is refused like an unknown one.
        const int version = xml.attributes().value(kVersion).toInt(&ok);
        if (!ok || version < 1 || version > kProfileFileVersion) {
            error = QStringLiteral("unsupported profile file version");
            return false;
        }
        rooted = true;
        while (xml.readNextStartElement()) {
            // Other elements, and profiles past kMaxProfiles, are skipped without being counted in
            // place.
            if (xml.name() != kProfile || static_cast<int>(read.size()) >= kMaxProfiles) {
                xml.skipCurrentElement();
                continue;
            }
            // 1-based place among the Profile elements taken up, dropped ones included: a damaged
            // third one is reported as "profile 3: Video Widht not readable".
            ++place;
            QString damage;
            auto profile = ReadProfile(xml, damage);
            // A profile cut off by the damage is not one the file holds, nor
            // is one with damaged values: read with defaults in their place it
            // would convert otherwise than its name and the user's choices say.
            if (!profile || xml.hasError())
                continue;
            // Only the first damaged profile is described; later ones are dropped without a word.
            if (!damage.isEmpty()) {
                if (damaged.isEmpty())
                    damaged = QStringLiteral("profile %1: %2 not readable").arg(place).arg(damage);
                continue;
            }
            read.push_back(std::move(profile));
        }
        // One root only: the loop below reads what is left.
        break;
    }
    // A document that ends cleanly with no element at all holds no profiles.
    if (!xml.hasError() && !rooted) {
        error = QStringLiteral("not a profile file");
        return false;
    }
    // Whatever follows the root must still be well-formed.
    while (!xml.hasError() && !xml.atEnd())
        xml.readNext();
    // A damaged file of ours (cut short, say) still gives the whole profiles
    // that came before the damage.
    profiles = std::move(read);
    // The reader's line number points at the damage, and the whole profiles before it are kept.
    if (xml.hasError()) {
        error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        return false;
    }
    // Reported only when the XML itself was whole: an XML error takes precedence over this text.
    if (!damaged.isEmpty()) {
        error = damaged;
        return false;
    }
    return true;
}

bool WriteProfileFile(QIODevice& device, const std::vector<std::shared_ptr<IProfile>>& profiles)
{
    // Null entries are neither counted nor written.
    const auto count = std::count_if(profiles.begin(), profiles.end(), [](const auto& p) { return p != nullptr; });
    // More than the reader takes would be cut on loading, so nothing is written at all.
    if (count > kMaxProfiles)
        return false;
    QXmlStreamWriter xml(&device);
    // Indentation only; the reader ignores the whitespace it adds.
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(kRoot);
    xml.writeAttribute(kVersion, QString::number(kProfileFileVersion));
    for (const auto& profile : profiles) {
        if (!profile)
            continue;
        xml.writeStartElement(kProfile);
        xml.writeTextElement(QStringLiteral("Group"), StripInvalidXmlChars(profile->GetGroup()));
        xml.writeTextElement(QStringLiteral("Name"), StripInvalidXmlChars(profile->GetName()));
        xml.writeTextElement(QStringLiteral("Description"), StripInvalidXmlChars(profile->GetDescription()));
        xml.writeTextElement(QStringLiteral("Note"), StripInvalidXmlChars(profile->GetNote()));
        // Null streams are skipped, so the file holds only the others, in their order.
        for (int i = 0; i < profile->GetVideoStreamCount(); ++i) {
            if (const auto format = profile->GetVideoStream(i))
                WriteVideo(xml, *format);
        }
        for (int i = 0; i < profile->GetAudioStreamCount(); ++i) {
            if (const auto format = profile->GetAudioStream(i))
                WriteAudio(xml, *format);
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // A file larger than the reader takes would be refused at the next start
    // and every profile in it lost with it: such a save fails instead.
    return !xml.hasError() && device.pos() <= kMaxFileSize;
}
