#pragma once

// The media components' interfaces. Every component derives from IComponent;
// an optional interface is asked for with Query<T>(), which gives nullptr when
// the object does not offer it. Times are milliseconds in doubles, bitrates bit/s.

#include "platform/Result.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

class CRunInterrupt;
class IAudioFormat;
class IProfile;
class IVideoFormat;

class IComponent {
public:
    virtual ~IComponent() = default;
};

// The object's other interface, or nullptr when it has none.
template <class T, class U>
std::shared_ptr<T> Query(const std::shared_ptr<U>& object)
{
    return std::dynamic_pointer_cast<T>(object);
}

// Pixel-format codes of frames and video formats. The 32-bit codes hold one
// plane of 4-byte pixels (blue, green, red, fourth byte); the planar YUV code
// holds Y, U and V planes, the chroma planes at half width and height.
enum PixelFormatCode : std::int32_t {
    kPixelFormatSource = 0,                                       // keep the source's
    kPixelFormatArgb32 = 28,                                      // B, G, R, alpha
    kPixelFormatRgb32 = 30,                                       // B, G, R, unused
    kPixelFormatRgb565 = 44,                                      // 16-bit 5-6-5
    kPixelFormatRgb555 = 46,                                      // 16-bit 5-5-5
    kPixelFormatYuv420 = static_cast<std::int32_t>(0x8000001Eu), // planar Y, U, V 4:2:0
};

// Stream formats as the engine reports them for a source's stream, and as
// readers and processors take them for their output. Zero in a size, rate or
// pixel format means "as the source".
struct CVideoStreamFormat {
    std::int32_t codecId = 0;   // catalogue codec id; 0 when the catalogue has none
    std::uint32_t fourCC = 0;   // first character in the low byte
    QString codecName;
    std::int32_t bitrate = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double frameRate = 0.0;
    std::int32_t aspectX = 0;   // display aspect; 0:0 when unknown or "no correction"
    std::int32_t aspectY = 0;
    std::int32_t pixelFormat = kPixelFormatSource;
};

struct CAudioStreamFormat {
    std::int32_t codecId = 0;   // catalogue codec id; 65536 is 16-bit PCM
    QString codecName;
    std::int32_t bitrate = 0;
    std::int32_t sampleRate = 0;
    std::int32_t channels = 0;
    std::uint32_t channelMask = 0; // speaker mask, front left = bit 0
    std::int32_t blockAlign = 0;   // bytes per sample frame (PCM)
    std::int32_t bitsPerSample = 0;
};

// One decoded picture. Planes stay valid as long as the frame lives.
class IVideoFrame : public virtual IComponent {
public:
    virtual CVideoStreamFormat GetFormat() const = 0; // width, height, pixel format, aspect
    virtual const std::uint8_t* GetPlane(int index) const = 0;
    virtual int GetStride(int index) const = 0;
    virtual double GetTime() const = 0; // presentation time in ms
};

// A piece of a stream: a video frame, or a block of PCM audio.
class IMediaSample : public virtual IComponent {
public:
    virtual HRESULT SetFormat(const CAudioStreamFormat& format) = 0;
    virtual CAudioStreamFormat GetFormat() const = 0;
    virtual HRESULT SetSize(std::int32_t bytes) = 0; // zero-filled buffer of that size
    virtual std::int32_t GetSize() const = 0;
    virtual std::uint8_t* GetBuffer() = 0;
    virtual std::shared_ptr<IVideoFrame> GetVideoFrame() const = 0; // null for audio
    virtual std::shared_ptr<IMediaSample> Clone() const = 0;
    virtual double GetStart() const = 0;
    virtual void SetStart(double ms) = 0;
    virtual double GetEnd() const = 0;
    virtual void SetEnd(double ms) = 0;
    virtual double GetDuration() const = 0;
    virtual void SetDuration(double ms) = 0;
};

// Scales and converts frames to an output format, cropping or padding by the crop scale.
class IVideoProcessor : public virtual IComponent {
public:
    virtual HRESULT SetOutputFormat(const CVideoStreamFormat& format) = 0;
    virtual CVideoStreamFormat GetOutputFormat() const = 0;
    // Percent 0..100: 0 shows the whole picture with borders, 100 fills the
    // frame and crops what sticks out. Only used when the output has an aspect.
    virtual HRESULT SetCropScale(std::int32_t percent) = 0;
    virtual std::int32_t GetCropScale() const = 0;
    // The frame in the output format; out stays null when nothing needs changing.
    virtual HRESULT Process(const std::shared_ptr<IVideoFrame>& input, std::shared_ptr<IVideoFrame>& output) = 0;
};

// Reads decoded samples in order. A seek lands on the frame shown at that time.
class IMediaReader : public virtual IComponent {
public:
    virtual std::int32_t GetVideoStreamCount() = 0;
    virtual std::int32_t GetAudioStreamCount() = 0;
    virtual HRESULT SelectVideoStream(std::int32_t index) = 0;
    virtual HRESULT SelectAudioStream(std::int32_t index) = 0;
    virtual HRESULT SetVideoOutputFormat(const CVideoStreamFormat& format) = 0;
    virtual CVideoStreamFormat GetVideoOutputFormat() = 0;
    // Audio comes out as interleaved 16-bit PCM at the format's rate and channels.
    virtual HRESULT SetAudioOutputFormat(const CAudioStreamFormat& format) = 0;
    virtual CAudioStreamFormat GetAudioOutputFormat() = 0;
    virtual double GetVideoDuration() = 0;
    virtual double GetAudioDuration() = 0;
    virtual double GetVideoPosition() = 0; // start of the next video sample
    virtual double GetAudioPosition() = 0;
    // Positions both streams at ms; the next video sample is the frame shown at ms.
    virtual HRESULT Restart(double ms) = 0;
    // S_OK with a sample, S_FALSE and null at the end, a failure code on error.
    virtual HRESULT ReadVideoSample(std::shared_ptr<IMediaSample>& sample) = 0;
    virtual HRESULT ReadAudioSample(double amountMs, std::shared_ptr<IMediaSample>& sample) = 0;
    // Binds the reader's waits and reads to a run's stop.
    virtual void SetInterrupt(const std::shared_ptr<CRunInterrupt>& /*interrupt*/) {}
    // The threads that decode its pictures, 0 while no decoder is open.
    virtual std::int32_t GetDecoderThreads() { return 0; }
};

class IMediaTags : public virtual IComponent {
public:
    virtual QString GetTitle() = 0;
    virtual QString GetAuthor() = 0;
    virtual QString GetAlbum() = 0;
    virtual QString GetGenre() = 0;
    virtual QString GetComment() = 0;
    virtual QString GetCopyright() = 0;
    virtual std::int32_t GetYear() = 0;
    virtual std::int32_t GetTrack() = 0;
};

// Title sets of a DVD source. Titles count from 0.
class IDvdNavigator : public virtual IComponent {
public:
    virtual std::int32_t GetTitleCount() = 0;
    virtual std::int32_t GetTitle() = 0;
    virtual HRESULT SetTitle(std::int32_t title) = 0; // S_OK when switched
};

// Writes an indexed copy of a Windows Media source.
class IAsfIndexer : public virtual IComponent {
public:
    virtual HRESULT Index(const QString& targetPath) = 0;
};

// Probes a growing file again, so durations follow what has arrived.
class IStreamRefresh : public virtual IComponent {
public:
    virtual HRESULT Refresh() = 0;
};

// Progress of long engine operations. DISPID 1 is the progress event.
constexpr int kDispIdProgress = 1;

struct CProgressEventArgs {
    std::int32_t percent = 0;
    std::int16_t cancel = 0;          // by value
    std::int16_t* cancelRef = nullptr; // by reference: the sender reads it back, -1 stops
};

class IMediaFileEvents : public virtual IComponent {
public:
    virtual HRESULT Invoke(int dispId, CProgressEventArgs& args) = 0;
};

// Offered by objects that send progress events. A cookie is never 0.
class IEventSource : public virtual IComponent {
public:
    virtual HRESULT Advise(const std::shared_ptr<IMediaFileEvents>& sink, std::uint32_t& cookie) = 0;
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;
};

class IMediaReader;

// Which streams a reader demuxes; the others are never read.
enum class ReaderStreams { Both, Video, Audio };

// The source side of a media file, shared with the components that read it again.
class IMediaInput : public virtual IComponent {
public:
    // The container's extension object (DVD navigator, ASF indexer, stream refresh), or null.
    virtual std::shared_ptr<IComponent> GetExtension() = 0;
    virtual QString GetPath() = 0;
    // A reader of its own on the same source (and DVD title), for a conversion segment.
    virtual HRESULT CreateReader(std::shared_ptr<IMediaReader>& reader) = 0;
    // A reader that demuxes only the streams of its role.
    virtual HRESULT CreateStreamReader(std::shared_ptr<IMediaReader>& reader, ReaderStreams /*streams*/)
    {
        return CreateReader(reader);
    }
};

// What becomes of the file a writer is writing when it closes.
enum class OutputFate {
    Whole,   // put in place under its name, replacing a file already there
    Part,    // what a stopped run wrote: put in place only where no file stands under its name
    Discard, // removed: nothing of it stays
};

// A media file opened for reading. Per-stream calls use the selected stream.
class IMediaFile : public virtual IComponent {
public:
    virtual HRESULT Open(const QString& path) = 0;
    virtual HRESULT Close() = 0;
    virtual std::int32_t GetContainerType() = 0; // catalogue container id
    virtual std::shared_ptr<IMediaTags> GetTags() = 0;
    virtual std::int32_t GetVideoStreamCount() = 0;
    virtual std::int32_t GetAudioStreamCount() = 0;
    virtual HRESULT SelectVideoStream(std::int32_t index) = 0;
    virtual HRESULT SelectAudioStream(std::int32_t index) = 0;
    virtual double GetVideoDuration() = 0;
    virtual double GetAudioDuration() = 0;
    virtual HRESULT GetVideoFormat(CVideoStreamFormat& format) = 0;
    virtual HRESULT GetAudioFormat(CAudioStreamFormat& format) = 0;
    virtual bool IsSeekable() = 0;
    virtual HRESULT Seek(double ms) = 0;
    virtual HRESULT GetCurrentFrame(std::shared_ptr<IVideoFrame>& frame) = 0;
    // Lets go of the decoders and the pictures they decoded (a 1080p decoder
    // holds tens of megabytes). The next read opens them again and goes on
    // where the reading stood; the current frame is decoded again when asked.
    virtual HRESULT FreeDecoders() { return S_OK; }
    // Named properties: "ImageFile" (16-bit boolean, set before Open), "UseProtected",
    // "Protected" (16-bit boolean), "LanguageName" (of the selected audio stream),
    // "TotalDuration" (ms, the whole length the container names, also when the
    // file is cut short), "TitleSize" (bytes of a DVD's current title, 64-bit);
    // "Background" (boolean, set only): read where nobody waits, on fewer threads;
    // "Playing" (boolean, set only): read to be played, on as many threads as a
    // conversion (off: looked at again);
    // "Growing" (boolean, set before Open): the file is still being written, and
    // the blocks it does not have yet do not make it a file cut short.
    virtual HRESULT SetProperty(const QString& name, const QVariant& value) = 0;
    virtual HRESULT GetProperty(const QString& name, QVariant& value) = 0;

    // Write mode: a media file made to write describes its output (container,
    // profile, streams) and writes encoded samples. Reading files answer E_NOTIMPL.
    virtual HRESULT SetContainerType(std::int32_t /*container*/) { return E_NOTIMPL; }
    // The encoders this machine has for the container set, where the
    // container leaves the choice of codecs to the machine (Windows Media,
    // RealMedia): a video codec as one format, an audio codec as its formats.
    // Each getter hands out a new object; reading files list nothing.
    virtual std::int32_t GetVideoCodecCount() { return 0; }
    virtual std::shared_ptr<IVideoFormat> GetVideoCodecFormat(std::int32_t /*codec*/, std::int32_t /*format*/)
    {
        return nullptr;
    }
    virtual std::int32_t GetAudioCodecCount() { return 0; }
    virtual std::int32_t GetAudioFormatCount(std::int32_t /*codec*/) { return 0; }
    virtual std::shared_ptr<IAudioFormat> GetAudioCodecFormat(std::int32_t /*codec*/, std::int32_t /*format*/)
    {
        return nullptr;
    }
    virtual HRESULT SetProfile(const std::shared_ptr<IProfile>& /*profile*/) { return E_NOTIMPL; }
    // A copy of the profile set, with what the writer filled in; the caller owns it.
    virtual HRESULT GetResolvedProfile(std::shared_ptr<IProfile>& profile)
    {
        profile.reset();
        return E_NOTIMPL;
    }
    virtual HRESULT SetTags(const std::shared_ptr<IMediaTags>& /*tags*/) { return E_NOTIMPL; }
    virtual HRESULT BeginWrite(const QString& /*path*/) { return E_NOTIMPL; }
    virtual HRESULT WriteVideoSample(const std::shared_ptr<IMediaSample>& /*sample*/) { return E_NOTIMPL; }
    virtual HRESULT WriteAudioSample(const std::shared_ptr<IMediaSample>& /*sample*/) { return E_NOTIMPL; }
    virtual double GetVideoWritten() { return 0.0; } // ms
    virtual double GetAudioWritten() { return 0.0; } // ms
    virtual bool IsOutputOpen() { return false; }
    // What Close does with the file; Whole until told otherwise. Every writer
    // must keep it: a failed task's file must never be left looking whole.
    virtual HRESULT SetOutputFate(OutputFate fate) = 0;
    // Binds the writer's file operations to a run's stop.
    virtual void SetInterrupt(const std::shared_ptr<CRunInterrupt>& /*interrupt*/) {}
    // Why the write failed, in words for the user; empty when nothing failed.
    virtual QString GetErrorText() { return {}; }
};

// Engine result codes beyond the common ones.
constexpr HRESULT E_MEDIA_NOT_OPEN = static_cast<HRESULT>(0x80040301u);      // nothing is open
constexpr HRESULT E_MEDIA_UNSUPPORTED = static_cast<HRESULT>(0x80040302u);   // no known container
constexpr HRESULT E_MEDIA_NO_STREAMS = static_cast<HRESULT>(0x80040303u);    // no stream to read
constexpr HRESULT E_MEDIA_READ = static_cast<HRESULT>(0x80040304u);          // damaged or unreadable data
constexpr HRESULT E_MEDIA_NOT_FOUND = static_cast<HRESULT>(0x80040305u);     // the path does not exist
constexpr HRESULT E_MEDIA_WRITE = static_cast<HRESULT>(0x80040306u);         // the output could not be written
constexpr HRESULT E_MEDIA_ENCODER = static_cast<HRESULT>(0x80040307u);       // no encoder for the format
constexpr HRESULT E_MEDIA_NO_SAMPLES = static_cast<HRESULT>(0x80040309u);  // a pass wrote no picture (or no sound)
constexpr HRESULT E_MEDIA_SAME_FILE = static_cast<HRESULT>(0x8004030Au);   // the output is one of the sources
constexpr HRESULT E_MEDIA_CHANGED = static_cast<HRESULT>(0x8004030Bu);     // a source lost bytes while it was read
constexpr HRESULT E_DISK_FULL = static_cast<HRESULT>(0x80070070u);           // no space left on the disk
