#pragma once

#include "framework/ProductApp.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A program folder of the test's own for as long as it lives: the files a
// test puts "beside the program" (a help file, the updater, the player's own
// list) go there instead of beside the test binary, where a second run of the
// build, or a run killed before it removed them, would find them.
class COwnProgramFolder {
public:
    explicit COwnProgramFolder(CProductApp& app)
        : m_app(app)
        , m_kept(app.ProgramFolder())
    {
        m_app.SetProgramFolder(m_dir.path() + QLatin1Char('/'));
    }
    ~COwnProgramFolder() { m_app.SetProgramFolder(m_kept); }
    COwnProgramFolder(const COwnProgramFolder&) = delete;
    COwnProgramFolder& operator=(const COwnProgramFolder&) = delete;

    // Writes the file there; its path, or empty when it could not be written.
    QString Put(const QString& name, const QByteArray& bytes = "x")
    {
        const QString path = m_app.ProgramFolder() + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

private:
    CProductApp& m_app;
    QString m_kept;
    QTemporaryDir m_dir;
};
