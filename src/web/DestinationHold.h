#pragma once

#include "web/FileStamp.h"

#include <functional>

class CFileGate;

// The files transfers hold open to write, known by the file itself (device
// and inode) and kept in one place under one lock: whatever path, link or
// mount led each transfer there, and whatever changed on the disk since
// their rows were placed (a folder link made while the program runs), two
// transfers never write one file. A transfer holds its destination from the
// moment it has opened it until it closes it.
class CDestinationHold {
public:
    enum class Outcome {
        Held,          // the file is this transfer's to write
        HeldByAnother, // a transfer that still runs writes into it
        Stopped,       // this transfer was stopped while it waited for the file
    };

    CDestinationHold() = default;
    ~CDestinationHold() { Release(); }
    CDestinationHold(const CDestinationHold&) = delete;
    CDestinationHold& operator=(const CDestinationHold&) = delete;

    // Holds file for the transfer behind gate. A transfer its owner has
    // stopped may still land a piece in it (a disk that stalls): it lets go
    // once that is done, and that is waited for here, on the calling worker,
    // until stopped says that this transfer stops too.
    Outcome Take(FileId file, const CFileGate& gate, const std::function<bool()>& stopped);
    // Lets go of the file held, if any.
    void Release();

private:
    FileId m_file;
    const CFileGate* m_gate = nullptr;
};
