#include "core/config.h"

#include "core/filesync.h"
#include "core/broker.h"
#include "core/secrets.h"
#include "core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QXmlStreamReader>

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

// Deeper than any tree the program writes (bo, books, package, company); a file nested far
// deeper is not ours, and the XML tree would exhaust the stack building or freeing it.
constexpr int kMaxConfigDepth = 32;

// What the last load and save left behind, for the saves that follow.
struct TConfigState {
    // Why the file on disk is not to be replaced: it is there but could not be read.
    QString Refusal;
    // Why the last save wrote nothing, and the reason last reported, so a full disk does not
    // repeat one message at every save.
    QString SaveError;
    QString Reported;
};

TConfigState &State()
{
    static TConfigState state;
    return state;
}

// Why the bytes are not a configuration file; empty when they are one. The element depth is
// counted on a streaming reader, before any tree is built.
QString ConfigProblem(const QByteArray &bytes)
{
    QXmlStreamReader xml(bytes);
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > kMaxConfigDepth)
                return QStringLiteral("its elements are nested more than %1 deep").arg(kMaxConfigDepth);
            if (depth == 1 && xml.name() != QLatin1String("bo"))
                return QStringLiteral("it is not a Tillora settings file");
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (xml.hasError())
        return QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return QString();
}

enum class TConfigRead { Read, Missing, Unreadable, Garbled };

TConfigRead ReadConfigFile(const QString &fileName, QDomDocument &doc, QString &why)
{
    const TFileRead file = ReadWholeFile(fileName);
    if (file.Missing)
        return TConfigRead::Missing;
    if (file.TooLarge) {
        why = file.Error;
        return TConfigRead::Garbled;
    }
    if (!file.Ok) {
        why = file.Error;
        return TConfigRead::Unreadable;
    }
    why = ConfigProblem(file.Bytes);
    if (!why.isEmpty())
        return TConfigRead::Garbled;
    QString message;
    int line = 0;
    if (!doc.setContent(file.Bytes, &message, &line)) {
        why = QStringLiteral("line %1: %2").arg(line).arg(message);
        return TConfigRead::Garbled;
    }
    return TConfigRead::Read;
}

// Moves a file that does not read out of the way under a name with the time, so its companies
// can still be recovered by hand; the new name, or empty when it could not be moved.
QString KeepAside(const QString &fileName)
{
    const QString base = fileName + QStringLiteral(".bad-") + Now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString kept = base;
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = base + QLatin1Char('-') + QString::number(n);
    return QFile::rename(fileName, kept) ? kept : QString();
}

void ReportUnreadable(const QString &fileName, const QString &why, const QString &kept)
{
    QString text = QStringLiteral("The settings file <b>%1</b> could not be read: %2.<br>")
                       .arg(HtmlEscape(QDir::toNativeSeparators(fileName)), HtmlEscape(why));
    if (!kept.isEmpty())
        text += QStringLiteral("It was kept as <b>%1</b>; Tillora goes on with default settings.")
                    .arg(HtmlEscape(QFileInfo(kept).fileName()));
    else
        text += QStringLiteral("Tillora goes on with default settings and leaves the file as it is.");
    ShowMsg(text, mkWarning);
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
    // An existing id is reused; a new one for each change would leave the earlier entry behind in
    // the store.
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
    // Names are gathered first because WriteSecretAttribute may add an attribute, and the map must
    // not change while it is walked.
    QStringList secrets;
    for (int i = 0; i < attrs.count(); ++i) {
        const QDomAttr attr = attrs.item(i).toAttr();
        // Empty values must be skipped: WriteSecretAttribute takes an empty value as an order to
        // forget, which would delete the password moved on an earlier pass.
        if (IsSecretAttribute(attr.name()) && !attr.value().isEmpty())
            secrets.append(attr.name());
    }
    for (const QString &name : secrets) {
        WriteSecretAttribute(root, name, root.attribute(name));
        moved = true;
    }
    // The call stands left of `||` so that every child is visited even once `moved` is true.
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
    State() = TConfigState();
    QString why;
    const TConfigRead read = ReadConfigFile(g.ConfigFileName, g.ConfigDocument, why);
    const bool loaded = read == TConfigRead::Read;
    if (read == TConfigRead::Garbled || read == TConfigRead::Unreadable) {
        // A file that is there is never written over unread: a garbled one goes aside, one that
        // cannot be read at all (its permissions, the disk) stays where it is, unreplaced.
        const QString kept = read == TConfigRead::Garbled ? KeepAside(g.ConfigFileName) : QString();
        if (kept.isEmpty())
            State().Refusal = QStringLiteral("it could not be read when the settings were loaded (%1), so it is not "
                                             "replaced")
                                  .arg(why);
        ReportUnreadable(g.ConfigFileName, why, kept);
    }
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
    TConfigState &state = State();
    if (g.ConfigRoot.isNull() || g.NoSaveConfig)
        return false;
    state.SaveError = state.Refusal;
    if (state.SaveError.isEmpty()) {
        SecureConfigSecrets(g.ConfigRoot);
        const QByteArray text = g.ConfigDocument.toByteArray(2);
        if (text.isEmpty())
            state.SaveError = QStringLiteral("the settings came out empty");
        else if (WriteWholeFile(g.ConfigFileName, text, &state.SaveError)) {
            state.Reported.clear();
            return true;
        }
    }
    if (state.SaveError != state.Reported) {
        state.Reported = state.SaveError;
        ShowErrorMsg(QStringLiteral("Could not write the settings file <b>%1</b>: %2.<br>The file keeps what it held "
                                    "before.")
                         .arg(HtmlEscape(QDir::toNativeSeparators(g.ConfigFileName)), HtmlEscape(state.SaveError)),
                     0);
    }
    return false;
}

QString ConfigSaveError() { return State().SaveError; }

void UnloadConfig()
{
    GlobalVars.ConfigRoot = QDomElement();
    GlobalVars.ConfigDefaults = QDomElement();
    GlobalVars.ConfigDocument = QDomDocument();
    GlobalVars.ConfigFileName.clear();
    State() = TConfigState();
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
    // `selected` counts companies in file order from 0, so 2 gives the third. A negative number or
    // one past the end gives a null element; a missing value or text gives the first company.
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
