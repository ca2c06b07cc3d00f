/*
 * Declares CProfile, the in-memory IProfile: four texts kept as given and two stream lists, one
 * per kind, whose edits are checked in Profile.cpp.
 */
#pragma once

#include "engine/ProfileInterfaces.h"

#include <vector>

/* Setters store text unchecked; any bound on length is applied by whoever reads it from a file. */
class CProfile final : public IProfile {
public:
    QString GetGroup() const override { return m_group; }
    void SetGroup(const QString& group) override { m_group = group; }
    QString GetName() const override { return m_name; }
    void SetName(const QString& name) override { m_name = name; }
    QString GetDescription() const override { return m_description; }
    void SetDescription(const QString& description) override { m_description = description; }
    QString GetNote() const override { return m_note; }
    void SetNote(const QString& note) override { m_note = note; }

    /* Counts are vector sizes cast to int; valid indices run from 0 to count - 1. */
    int GetVideoStreamCount() const override { return static_cast<int>(m_video.size()); }
    int GetAudioStreamCount() const override { return static_cast<int>(m_audio.size()); }
    std::shared_ptr<IVideoFormat> GetVideoStream(int index) const override;
    std::shared_ptr<IAudioFormat> GetAudioStream(int index) const override;
    HRESULT SetVideoStream(int index, std::shared_ptr<IVideoFormat> format) override;
    HRESULT SetAudioStream(int index, std::shared_ptr<IAudioFormat> format) override;
    HRESULT AddStream(std::shared_ptr<IVideoFormat> format) override;
    HRESULT AddStream(std::shared_ptr<IAudioFormat> format) override;
    void RemoveAllStreams() override;

private:
    QString m_group;
    QString m_name;
    QString m_description;
    QString m_note;
    /* No entry is null when filled through this class, since Replace and Append refuse null. */
    std::vector<std::shared_ptr<IVideoFormat>> m_video;
    std::vector<std::shared_ptr<IAudioFormat>> m_audio;
};
