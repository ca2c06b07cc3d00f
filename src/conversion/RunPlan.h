#pragma once

#include "platform/Result.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class CMediaItem;
class COutputJob;
struct SoundExport;
class IComponent;
class IConversionJob;
class IConversionTask;

// How the user chose to split a conversion of the list. Whether it is joined
// is the profile manager's to say: its join item is planned or not.
struct RunOptions {
    bool byMarkers = false; // "By markers"
    bool bySize = false;    // "By size:"
    int splitKb = 0;        // the size chosen; the tasks get it only by size

    // The split flags the tasks get (kTaskSplitBySize, kTaskSplitAtMarkers).
    std::int32_t TaskFlags() const;
    int SplitKb() const { return bySize ? splitKb : 0; }
};

// What a run converts, without any widget: the job made of the list (each
// file into an output of its own, or every file into the one joined output)
// with the tasks' flags, split size and markers; the place of each item in
// the list; and which item a task, or a joined file's picture, is. A sound
// export is a job the plan makes of its own, whole, into one file. The run
// controller owns the plan and asks it while the run goes on; so does its
// window.
class CRunPlan {
public:
    CRunPlan();
    ~CRunPlan();
    CRunPlan(const CRunPlan&) = delete;
    CRunPlan& operator=(const CRunPlan&) = delete;

    // The list, items in list order. With a join item every item goes into
    // its one output; without, each item into its own and an item cut whole
    // is left out. Each job planned is built anew first, as the user's
    // choices stand now. False when there is nothing to convert; Refusal()
    // says why where it can.
    bool PlanList(const std::vector<CMediaItem*>& items, CMediaItem* joinItem, const RunOptions& options);
    // The sound of the files given, without the areas cut from them, in the
    // format given: one file, never split, and a stopped export leaves no part
    // of it. The files' own jobs stay as they are. S_FALSE when nothing of the
    // sound is left, E_INVALIDARG for a format without a codec.
    HRESULT PlanSound(const SoundExport& sound);
    void Clear();

    // What the runner converts: the list's job or the sound's task; null without a plan.
    const std::shared_ptr<IComponent>& Work() const { return m_work; }
    // Why the last plan has nothing to convert, in words; empty when it has
    // or when nothing could tell.
    const QString& Refusal() const { return m_refusal; }

    bool IsJoined() const { return m_kind == Kind::Joined; }
    bool IsSplitting() const { return m_splitting; }
    // Whether a stopped run keeps the part of a file it wrote.
    bool KeepsStoppedOutput() const { return m_kind != Kind::Sound; }
    // Whether low disk space is a question to the user (else only a warning nobody sees).
    bool AsksAboutLowDisk() const { return m_kind != Kind::Sound; }

    // The item whose output a task makes (each file its own output), or the
    // joined file a picture segment reads (joined); null for none.
    CMediaItem* ItemOf(std::int32_t id) const;
    // The segment the joined output reads now, -1 before its first and after its last.
    std::int32_t JoinedSegment() const;
    // The index of the output the runner names for a task: its item's place in
    // the list; 0 for a joined output (named after its first file) and a sound;
    // -1 when the plan has no such task.
    int OutputIndex(std::int32_t taskId) const;
    // Whether a path names one of the files the list's run reads. A sound's
    // plan names none: there the runner's own refusal to write onto a file
    // it reads is what keeps the source.
    bool IsSource(const QString& path) const;

private:
    enum class Kind { None, Separate, Joined, Sound };

    bool PlanSeparate(IConversionJob& job, const std::vector<CMediaItem*>& items, const RunOptions& options);
    bool PlanJoined(IConversionJob& job, const std::vector<CMediaItem*>& items, CMediaItem& joinItem,
                    const RunOptions& options);

    Kind m_kind = Kind::None;
    bool m_splitting = false;
    std::shared_ptr<IComponent> m_work;
    std::unique_ptr<COutputJob> m_soundJob;
    std::shared_ptr<IConversionTask> m_joinedTask;
    // Task id (each file its own output) or picture segment id (joined) to its item.
    std::unordered_map<std::int32_t, CMediaItem*> m_items;
    QString m_refusal;
};
