#include "core/config.h"

#include "core/secrets.h"

#include <QFile>
#include <QSaveFile>
#include <QUuid>

namespace tillora {

namespace {

const QString kRef = QStringLiteral("ref");

QString RefAttribute(const QString &attribute) { return attribute + kRef; }

QDomElement ChildElement(QDomElement parent, const QString &tag, bool create)
{
    QDomElement child = parent.firstChildElement(tag);
    if (child.isNull() && create) {
        child = parent.ownerDocument().createElement(tag);
        parent.appendChild(child);
    }
    return child;
}

bool ParseConfig(const QString &fileName, QDomDocument &doc)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (!doc.setContent(&file))
        return false;
    return doc.documentElement().tagName() == QLatin1String("bo");
}

// The tree is written out as UTF-8 (QDomDocument::toByteArray), so a declaration of another
// encoding read from the file would make each load after a save misread every letter beyond
// ASCII.
void DeclareUtf8(QDomDocument &doc)
{
    const QDomNode first = doc.firstChild();
    if (first.isProcessingInstruction() && first.nodeName() == QLatin1String("xml"))
        first.toProcessingInstruction().setData(QStringLiteral("version=\"1.0\" encoding=\"UTF-8\""));
}

} // namespace

bool IsSecretAttribute(const QString &name)
{
    return name == QLatin1String("pwd") || name == QLatin1String("password")
        || name.endsWith(QLatin1String("password"));
}

QString ReadSecretAttribute(const QDomElement &element, const QString &attribute)
{
    const QString clear = element.attribute(attribute);
    if (!clear.isEmpty())
        return clear; // not yet moved in this session
    const QString ref = element.attribute(RefAttribute(attribute));
    return ref.isEmpty() ? QString() : SecretStore().Get(ref);
}

void WriteSecretAttribute(QDomElement element, const QString &attribute, const QString &value)
{
    QString ref = element.attribute(RefAttribute(attribute));
    element.setAttribute(attribute, QString());
    if (value.isEmpty()) {
        if (!ref.isEmpty())
            SecretStore().Remove(ref);
        element.removeAttribute(RefAttribute(attribute));
        return;
    }
    if (ref.isEmpty()) {
        ref = QUuid::createUuid().toString(QUuid::WithoutBraces);
        element.setAttribute(RefAttribute(attribute), ref);
    }
    SecretStore().Put(ref, value);
}

bool SecureConfigSecrets(QDomElement root)
{
    bool moved = false;
    const QDomNamedNodeMap attrs = root.attributes();
    QStringList secrets;
    for (int i = 0; i < attrs.count(); ++i) {
        const QDomAttr attr = attrs.item(i).toAttr();
        if (IsSecretAttribute(attr.name()) && !attr.value().isEmpty())
            secrets.append(attr.name());
    }
    for (const QString &name : secrets) {
        WriteSecretAttribute(root, name, root.attribute(name));
        moved = true;
    }
    for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        moved = SecureConfigSecrets(child) || moved;
    return moved;
}

void LoadConfig()
{
    TGlobalVars &g = GlobalVars;
    if (!g.ConfigRoot.isNull())
        return;
    g.ConfigFileName = GetProgramDataFolder() + QStringLiteral("bostand.cfg");
    g.ConfigDocument = QDomDocument();
    bool loaded = ParseConfig(g.ConfigFileName, g.ConfigDocument);
    if (loaded)
        DeclareUtf8(g.ConfigDocument);
    if (!loaded) {
        g.ConfigDocument = QDomDocument();
        QDomElement root = g.ConfigDocument.createElement(QStringLiteral("bo"));
        g.ConfigDocument.appendChild(root);
        root.appendChild(g.ConfigDocument.createElement(QStringLiteral("books")));
    }
    g.ConfigRoot = g.ConfigDocument.documentElement();
    g.ConfigDefaults = g.ConfigRoot.firstChildElement(QStringLiteral("defaults"));
    if (g.ConfigDefaults.isNull()) {
        g.ConfigDefaults = g.ConfigDocument.createElement(QStringLiteral("defaults"));
        g.ConfigDefaults.setAttribute(QStringLiteral("selectbooks"), QStringLiteral("1"));
        g.ConfigDefaults.setAttribute(QStringLiteral("username"), QString());
        g.ConfigDefaults.setAttribute(QStringLiteral("password"), QString());
        g.ConfigRoot.appendChild(g.ConfigDefaults);
    }
    // A file written by an older version may hold passwords in the clear: move them out and
    // rewrite the file at once.
    if (loaded && SecureConfigSecrets(g.ConfigRoot))
        SaveConfig();
}

bool SaveConfig()
{
    TGlobalVars &g = GlobalVars;
    if (g.ConfigRoot.isNull() || g.NoSaveConfig)
        return false;
    SecureConfigSecrets(g.ConfigRoot);
    const QByteArray text = g.ConfigDocument.toByteArray(2);
    if (text.isEmpty())
        return false;
    QSaveFile file(g.ConfigFileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(text) != text.size())
        return false; // the save file is discarded; the old file stays
    return file.commit();
}

void UnloadConfig()
{
    GlobalVars.ConfigRoot = QDomElement();
    GlobalVars.ConfigDefaults = QDomElement();
    GlobalVars.ConfigDocument = QDomDocument();
    GlobalVars.ConfigFileName.clear();
}

QString ConfigElementTag(int module)
{
    QString tag = ModuleElementName(module);
    tag.replace(QLatin1Char(' '), QLatin1Char('_'));
    return tag;
}

QDomElement GetBooksNode(int module)
{
    LoadConfig();
    QDomElement books = ChildElement(GlobalVars.ConfigRoot, QStringLiteral("books"), true);
    return ChildElement(books, ConfigElementTag(module), true);
}

QDomElement GetSelectedCompany(const TGlobalVars &vars)
{
    const QDomElement node = GetBooksNode(vars.ModuleType);
    bool ok = false;
    int selected = node.attribute(QStringLiteral("selected")).trimmed().toInt(&ok);
    if (!ok)
        selected = 0;
    if (selected < 0)
        return QDomElement();
    int pos = 0;
    for (QDomElement c = node.firstChildElement(QStringLiteral("company")); !c.isNull();
         c = c.nextSiblingElement(QStringLiteral("company")), ++pos) {
        if (pos == selected)
            return c;
    }
    return QDomElement();
}

void CleanCompanyList()
{
    QDomElement node = GetBooksNode(GlobalVars.ModuleType);
    QSet<QString> seen;
    QList<QDomElement> remove;
    for (QDomElement c = node.firstChildElement(QStringLiteral("company")); !c.isNull();
         c = c.nextSiblingElement(QStringLiteral("company"))) {
        const QString name = c.attribute(QStringLiteral("name")).trimmed();
        const QString key =
            name.toLower() + QLatin1Char('\n') + c.attribute(QStringLiteral("server")).trimmed().toLower();
        if (name.isEmpty() || seen.contains(key))
            remove.append(c);
        else
            seen.insert(key);
    }
    for (QDomElement &c : remove)
        node.removeChild(c);
}

} // namespace tillora
