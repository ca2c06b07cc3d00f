#pragma once

#include "profiles/ProfileManagerItem.h"

#include <QString>

#include <cstdint>
#include <functional>

// The one maker of output names. Every rule of a name lives here: where an
// opened item's output goes by default, the name an output format gives it,
// the user's choice stored back, the numbering around names already taken,
// what counts as taken, and a DVD output being a folder. The values stay with
// their owners (an item's path with the item, a joined output's with the join
// item, a run's names with its controller); they ask this class.
class COutputName final : public IOutputNaming {
public:
    // Besides an item's index in the list, a name may be asked for:
    static constexpr int kCurrent = -1;    // the current item; joined, the one output
    static constexpr int kCurrentOwn = -2; // the current item's own name, even when joined

    // The program's namer, handed to the profile manager.
    static const COutputName& Instance();

    // Where an opened source's output goes by default: beside it with "_New",
    // a disc's into the videos folder under its label.
    struct Default {
        QString folder; // with a trailing slash
        QString path;
        bool onCdDrive = false;
    };
    static Default ForSource(const QString& sourcePath, std::int32_t containerId);

    // Whether the format's output is a folder (a DVD) rather than a file.
    static bool IsFolder(int formatId);
    // The name the format gives a path: its extension, or for a folder output
    // the path ending in a separator.
    static QString ForFormat(const QString& path, int formatId);
    // The n-th name of an output: the name itself, then name_1, name_2... (a
    // split output's segments, or the way around names already taken).
    static QString Numbered(const QString& name, int formatId, int n);
    // Whether a name counts as taken on disk: a file that exists; a DVD folder
    // only when its VIDEO_TS or AUDIO_TS holds something. Format kPlainFile: a file.
    static constexpr int kPlainFile = -1;
    static bool Exists(int formatId, const QString& path);

    // The question about a name that is taken, asked until an answer settles
    // it: the answer (IDYES replaces, IDNO lets the user choose another name,
    // anything else stops the run) and the user's choice.
    enum class Choice { Chosen, AskAgain, Stop };
    enum class Settled { Replace, Chosen, Stop };
    static Settled AskWhileTaken(const std::function<int()>& ask, const std::function<Choice(QString& name)>& choose,
                                 QString& name);
    // A path with another extension (drive, folder and name kept).
    static QString WithExtension(const QString& path, const QString& extension);

    // What the save or folder dialog starts with when the user picks a name.
    struct DialogStart {
        QString folder; // where the dialog opens
        QString file;   // the save dialog's file name; empty for a folder
    };
    static DialogStart ForDialog(const QString& proposed, int formatId);
    // The start of "Change name..." with an empty list.
    static QString EmptyListName(int formatId);
    // A folder picked for a folder output, as its name.
    static QString FromFolder(const QString& chosen);

    // IOutputNaming: the items' names by index.
    QString Proposed(const CProfileManager& manager, int index) const override;
    void Store(CProfileManager& manager, int index, const QString& path) const override;
};
