#pragma once

#include <functional>
#include <memory>

// The media components by class. Every component is made through
// CreateComponent, so that tests can make a class refuse (the caller then
// gets nullptr and fails its own way) or hand out an object of their own.
enum class ComponentClass {
    ProfileCollection,
    Profile,
    VideoFormat,
    AudioFormat,
    MediaFile,
    MediaReader,
    VideoProcessor,
    DvdNavigator,
    AsfIndexer,
    StreamRefresh,
    MediaTags,
    ConversionTask,
    ConversionJob,
    TimeRangeList,
    MediaSample,
    MediaPlayer,
    WebVideoAnalyzer,
};

// Returns the object to hand out for a class: nullptr to refuse it, or an
// empty pointer with handled = false to let the engine make its own.
using ComponentOverride = std::function<std::shared_ptr<void>(ComponentClass cls, bool& handled)>;

// Installs the override (tests only); an empty function removes it.
void SetComponentOverride(ComponentOverride override);

namespace detail {
// True when the override decided; result then holds its object (or nullptr).
bool OverrideComponent(ComponentClass cls, std::shared_ptr<void>& result);
} // namespace detail

// Makes a component of the class: the override's choice when one is
// installed, else makeDefault(). The override must hand out a T for the class.
template <class T>
std::shared_ptr<T> CreateComponent(ComponentClass cls, const std::function<std::shared_ptr<T>()>& makeDefault)
{
    std::shared_ptr<void> overridden;
    if (detail::OverrideComponent(cls, overridden))
        return std::static_pointer_cast<T>(overridden);
    return makeDefault();
}
