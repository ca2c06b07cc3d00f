#pragma once

#include "platform/XmlText.h"

#include <QDomDocument>
#include <QString>

// A small XML store: values are the texts of elements addressed by
// backslash-separated element paths such as "Elements\Element-3".
class CXmlDocument {
public:
    // With createdNew the document starts empty and is saved to the path when
    // the store is destroyed; otherwise the file at the path is loaded.
    explicit CXmlDocument(const QString& path = {}, bool createdNew = false);
    ~CXmlDocument();
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // A missing file is an empty document and counts as success; a damaged one
    // leaves the document empty and fails.
    bool Load(const QString& path);
    // Written atomically: a failed save leaves the old file as it was.
    bool Save(const QString& path);
    bool Save() { return Save(m_path); }

    QDomElement FindNode(const QString& elementPath, const QString& childName) const;
    QDomElement FindOrCreateNode(const QString& elementPath, const QString& childName);

    // A whole decimal integer (ParseInteger); out stays as it was when the
    // child is missing or its text is not one that fits.
    bool GetInt(const QString& elementPath, const QString& childName, int& out) const;
    bool GetString(const QString& elementPath, const QString& childName, QString& out) const;
    bool SetInt(const QString& elementPath, const QString& childName, int value);
    // An empty text leaves the child's content as it was.
    bool SetString(const QString& elementPath, const QString& childName, const QString& text);

    const QString& Path() const { return m_path; }
    const QDomDocument& Document() const { return m_document; }

private:
    QDomElement Walk(const QString& elementPath, const QString& childName, bool create);
    bool SetText(const QString& elementPath, const QString& childName, const QString& text);

    QString m_path;
    bool m_createdNew = false;
    QDomDocument m_document;
};

// The decimal text of an integer, used to build entry paths.
QString XmlIntToString(int value);
