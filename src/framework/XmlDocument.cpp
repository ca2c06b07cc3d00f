/*
 * CXmlDocument holds one QDomDocument that is read from a file, changed through
 * backslash-separated element paths, and written back with an indent of 2. Walk resolves a path
 * plus a child name step by step from the document node, and adds missing elements only when asked
 * to; the Get methods use it without adding, the Set methods with adding. A document constructed
 * as new remembers its path and saves itself there when destroyed; a document loaded from a file
 * is saved only through an explicit Save.
 */
#include "framework/XmlDocument.h"

#include "framework/LogFile.h"
#include "platform/ParseInteger.h"
#include "platform/WholeFile.h"

#include <QFile>

namespace {

void RefuseInvalidNames()
{
    // Names and texts XML cannot hold would make a file that never reads back.
    QDomImplementation::setInvalidDataPolicy(QDomImplementation::ReturnNullNode);
}

// A default-constructed QDomDocument has no body until its first factory
// call, so a handle copied from it earlier would stay null.
QDomDocument EmptyDocument() { return QDomDocument(QString()); }

QDomElement ChildElement(const QDomNode& parent, const QString& name)
{
    return parent.firstChildElement(name);
}

} // namespace

CXmlDocument::CXmlDocument(const QString& path, bool createdNew)
    : m_createdNew(createdNew)
{
    // The policy is set before any node is made, so createElement and createTextNode return null
    // nodes for names and texts that XML cannot hold, and Walk and SetText report failure.
    RefuseInvalidNames();
    m_document = EmptyDocument();
    if (path.isEmpty())
        return;
    if (createdNew)
        m_path = path;
    else
        Load(path);
}

CXmlDocument::~CXmlDocument()
{
    if (m_createdNew && !m_path.isEmpty())
        Save(m_path);
}

bool CXmlDocument::Load(const QString& path)
{
    m_path = path;
    m_document = EmptyDocument();
    QFile file(path);
    // A file that does not exist yet counts as loaded, with an empty document.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        AppLogText(QStringLiteral("load xml document %1: fail\n").arg(path));
        return false;
    }
    QDomDocument document;
    // On a parse failure m_document stays the empty document set above, and m_path still names the
    // file.
    if (!document.setContent(&file)) {
        AppLogText(QStringLiteral("load xml document %1: fail\n").arg(path));
        return false;
    }
    m_document = document;
    return true;
}

bool CXmlDocument::Save(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (!WriteWholeFile(path, m_document.toByteArray(2))) {
        AppLogText(QStringLiteral("save xml document %1: fail\n").arg(path));
        return false;
    }
    return true;
}

QDomElement CXmlDocument::Walk(const QString& elementPath, const QString& childName, bool create)
{
    const QStringList pieces = elementPath.split(QLatin1Char('\\'));
    // A trailing backslash, an empty path or an empty child name finds nothing; empty pieces
    // elsewhere, as in a leading backslash, are skipped.
    if (pieces.isEmpty() || pieces.last().isEmpty() || childName.isEmpty())
        return {};

    auto step = [&](QDomNode& current, const QString& name) -> bool {
        QDomElement next = ChildElement(current, name);
        if (next.isNull()) {
            if (!create)
                return false;
            // A document holds one root element only.
            if (current.isDocument() && !m_document.documentElement().isNull())
                return false;
            next = m_document.createElement(name);
            if (next.isNull())
                return false;
            current.appendChild(next);
        }
        current = next;
        return true;
    };

    // Example: "Settings\Window" with child "Width" walks the document node, then Settings, then
    // Window, and ends on Width.
    QDomNode current = m_document;
    for (const QString& piece : pieces) {
        if (piece.isEmpty())
            continue;
        if (!step(current, piece))
            return {};
    }
    if (!step(current, childName))
        return {};
    return current.toElement();
}

QDomElement CXmlDocument::FindNode(const QString& elementPath, const QString& childName) const
{
    // With create false, Walk adds nothing to the document.
    return const_cast<CXmlDocument*>(this)->Walk(elementPath, childName, false);
}

QDomElement CXmlDocument::FindOrCreateNode(const QString& elementPath, const QString& childName)
{
    return Walk(elementPath, childName, true);
}

bool CXmlDocument::GetInt(const QString& elementPath, const QString& childName, int& out) const
{
    const QDomElement element = FindNode(elementPath, childName);
    if (element.isNull())
        return false;
    return ParseInteger(element.text(), out);
}

bool CXmlDocument::GetString(const QString& elementPath, const QString& childName, QString& out) const
{
    const QDomElement element = FindNode(elementPath, childName);
    if (element.isNull())
        return false;
    out = element.text();
    return true;
}

bool CXmlDocument::SetInt(const QString& elementPath, const QString& childName, int value)
{
    return SetText(elementPath, childName, XmlIntToString(value));
}

bool CXmlDocument::SetString(const QString& elementPath, const QString& childName, const QString& text)
{
    if (text.isEmpty())
        return !FindOrCreateNode(elementPath, childName).isNull();
    // Characters XML cannot hold are removed first, so the text node below is not refused for
    // them.
    return SetText(elementPath, childName, StripInvalidXmlChars(text));
}

bool CXmlDocument::SetText(const QString& elementPath, const QString& childName, const QString& text)
{
    QDomElement element = FindOrCreateNode(elementPath, childName);
    if (element.isNull())
        return false;
    // All existing children are removed, so the element ends up holding exactly one text node.
    while (!element.firstChild().isNull())
        element.removeChild(element.firstChild());
    const QDomText node = m_document.createTextNode(text);
    if (node.isNull())
        return false;
    element.appendChild(node);
    return true;
}

QString XmlIntToString(int value) { return QString::number(value); }
