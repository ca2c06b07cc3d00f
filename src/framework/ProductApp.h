#pragma once

#include "framework/AppSettings.h"
#include "framework/LanguageSupport.h"
#include "framework/LogFile.h"
#include "framework/ProductGuard.h"
#include "framework/StringTable.h"

#include <QString>
#include <QStringList>

#include <memory>

class QDialog;

// The masks of skin files, in the order they are listed.
extern const QStringList kSkinMasks;

// The application base: the program's folders, its log, the language texts
// and skins, and the modal run of the main window. Exactly one lives per
// process; every window reaches it through Instance().
class CProductApp {
public:
    // An empty log name gives a log that writes nothing.
    CProductApp(const QString& mutexName, const QString& appName, const QString& logName);
    virtual ~CProductApp();
    CProductApp(const CProductApp&) = delete;
    CProductApp& operator=(const CProductApp&) = delete;

    // The application object, or nullptr before it exists and after it ends.
    static CProductApp* Instance();

    virtual void LoadSettings() {}
    virtual void SaveSettings() {}
    virtual int InitApplication(const QString& registryKeyWord, bool languages, bool ole);

    // 1 when the main window ran and returned; 0 when there is none or an
    // exception escaped it. The window's own result goes to result.
    int RunMainDialog(int& result);

    // User text by id: the language pack first, else the built-in table, else empty.
    static QString GetString(unsigned id);

    int SetLanguage();
    int LoadLanguageLibrary(const QString& fileName);

    // Skin files of the folder, in the order of the masks.
    void ScanSkins(const QString& folder, const QStringList& masks = kSkinMasks);
    QString GetSkinPath(int index) const;
    int FindSkin(const QString& fileName) const;
    const QStringList& SkinNames() const { return m_skinNames; }
    const QString& SkinFolder() const { return m_skinFolder; }

    // Folders end in a slash. The program folder holds the executable; the data
    // folder the files shipped with it (profiles, skins, language packs, help);
    // the user data folder what the program writes for itself (log, statistics).
    const QString& ProgramFolder() const { return m_programFolder; }
    // Lets a test stand a folder of its own for the program's, so that what it
    // puts beside "the program" never lands beside the test binary.
    void SetProgramFolder(const QString& folder) { m_programFolder = folder; }
    const QString& CommonFilesFolder() const { return m_commonFilesFolder; }
    const QString& DataFolder() const { return m_commonFilesFolder; }
    QString UserDataFolder() const;

    CLogFile* Log() const { return m_log.get(); }
    const CLanguageSupport* LanguageTable() const { return m_languageTable.get(); }
    int LanguageChoice() const { return m_languageChoice; }
    void SetLanguageChoice(int choice) { m_languageChoice = choice; }

    // The player's recent media files and playlists, newest first; kept for
    // this run only, never loaded or saved.
    QStringList& RecentMediaFiles() { return m_recentMediaFiles; }
    QStringList& RecentPlaylists() { return m_recentPlaylists; }

    CAppSettings& Settings() { return m_settings; }
    const CAppSettings& Settings() const { return m_settings; }

    QDialog* MainWindowObject() const { return m_mainWindow; }
    // Takes ownership; the destructor deletes a window still set.
    void SetMainWindowObject(QDialog* window) { m_mainWindow = window; }

    // Set by the main window once it is fully up; the pages leave it alone until then.
    bool IsMainWindowReady() const { return m_mainWindowReady; }
    void SetMainWindowReady(bool ready) { m_mainWindowReady = ready; }
    // Set by the main window when it starts to close; an exception escaping it
    // after that sends no crash report.
    bool IsClosing() const { return m_closing; }
    void SetClosing(bool closing);

    // False for a start while another program runs with the same user data
    // folder (the product mutex, a lock in that folder or, where that one
    // cannot be used, beside the program's socket, is held): that start
    // keeps no log and must leave the folder's files alone. True without a
    // mutex name, and when no lock can be used.
    bool IsFirstInstance() const { return m_firstInstance; }
    // The first start's "<runtime folder>/<app name>-<key of the mutex and
    // the user data folder>", where it listens for later starts once it has
    // announced it; empty for a later start, without a mutex name and when
    // no lock can be used.
    const QString& InstancePath() const { return m_instancePath; }
    // The first start, listening at InstancePath(): tells later starts,
    // whatever their runtime folder, where to find it.
    bool AnnounceInstance();
    // A later start: where the program that holds the folder listens, and on
    // which computer; nothing while it has not said (it is starting).
    std::optional<CProductLock::Holder> RunningProgram() const;
    // A later start whose first has let go of the folder takes it over: it
    // becomes the first start, with its log. True when it is the first now.
    bool TakeProductLock();

    const QString& AppName() const { return m_appName; }
    const QString& RegistryKeyWord() const { return m_registryKeyWord; }

protected:
    CAppSettings m_settings;

private:
    void OpenLog();
    void BecomeFirstInstance();

    QString m_appName;
    QString m_logName;
    QString m_registryKeyWord;
    QDialog* m_mainWindow = nullptr;
    bool m_mainWindowReady = false;
    bool m_closing = false;
    bool m_mutexCreated = false;
    bool m_firstInstance = true;
    // Where this start listens once it is the first, and beside which its
    // runtime folder's lock lies.
    QString m_listenPath;
    QString m_instancePath;
    std::unique_ptr<CProductGuard> m_productGuard;
    bool m_languagesInUse = false;
    QString m_programFolder;
    QString m_commonFilesFolder;
    QString m_skinFolder;
    QStringList m_skinNames;
    QStringList m_recentMediaFiles;
    QStringList m_recentPlaylists;
    std::unique_ptr<CLogFile> m_log;
    std::unique_ptr<CLanguageSupport> m_languageTable;
    std::unique_ptr<CStringTable> m_languagePack;
    int m_languageChoice = 0;
};

// User text by id, as the windows ask for it: CProductApp::GetString.
QString Text(unsigned id);

// The running application's settings; null where there is no application (some tests).
CAppSettings* AppSettings();

// One setting, or the fallback without an application.
template <class T>
T AppSetting(T CAppSettings::*member, T fallback)
{
    const CAppSettings* settings = AppSettings();
    return settings ? settings->*member : fallback;
}

