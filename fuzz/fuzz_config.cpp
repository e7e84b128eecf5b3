// bostand.cfg over any bytes: loading it gives a tree with no password left in the clear,
// saving and loading that tree again gives the same tree, and the company lists read from it.
// A breach aborts, so the fuzzer keeps the input.
//
// The input is the file.
#include "fuzzsupport.h"

#include "core/companylist.h"
#include "core/config.h"
#include "core/globals.h"
#include "core/secrets.h"

#include <QDomDocument>
#include <QFile>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

using namespace tillora;

void CheckNoClearSecrets(const QDomElement &element)
{
    const QDomNamedNodeMap attrs = element.attributes();
    for (int i = 0; i < attrs.count(); ++i) {
        const QDomAttr attr = attrs.item(i).toAttr();
        if (IsSecretAttribute(attr.name()) && !attr.value().isEmpty())
            fuzz::Differs("config", QStringLiteral("a password stays in the clear in ") + attr.name());
    }
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        CheckNoClearSecrets(child);
}

// The tree as text with each element's attributes in name order: the order in which QDom writes
// attributes follows its hash, not the file, and means nothing.
void Canonical(const QDomNode &node, QString &out)
{
    for (QDomNode n = node.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement()) {
            const QDomElement e = n.toElement();
            QStringList attributes;
            const QDomNamedNodeMap attrs = e.attributes();
            for (int i = 0; i < attrs.count(); ++i) {
                const QDomAttr a = attrs.item(i).toAttr();
                attributes << a.name() + QStringLiteral("=\"") + a.value() + QLatin1Char('"');
            }
            attributes.sort();
            out += QLatin1Char('<') + e.tagName() + QLatin1Char(' ') + attributes.join(QLatin1Char(' '))
                + QStringLiteral(">\n");
            Canonical(n, out);
            out += QStringLiteral("</") + e.tagName() + QStringLiteral(">\n");
        } else {
            out += QString::number(int(n.nodeType())) + QLatin1Char(':') + n.nodeName() + QLatin1Char('=')
                + n.nodeValue() + QLatin1Char('\n');
        }
    }
}

QString Canonical(const QDomDocument &doc)
{
    QString out;
    Canonical(doc, out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::PrepareFuzzProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    UnloadConfig();
    // Each input starts from an empty secret store, as a new user's would: the passwords of
    // earlier inputs would only make it grow.
    QFile::remove(GetProgramDataFolder() + QStringLiteral("credentials.json"));
    ResetSecretStore();
    {
        QFile file(GetProgramDataFolder() + QStringLiteral("bostand.cfg"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fuzz::Differs("config", QStringLiteral("cannot write bostand.cfg"));
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    LoadConfig();
    CheckNoClearSecrets(GlobalVars.ConfigRoot);
    const QString loaded = Canonical(GlobalVars.ConfigDocument);

    if (!SaveConfig())
        fuzz::Differs("config", QStringLiteral("the loaded tree cannot be saved"));
    UnloadConfig();
    LoadConfig();
    const QString reloaded = Canonical(GlobalVars.ConfigDocument);
    if (reloaded != loaded)
        fuzz::Differs("config",
                      QStringLiteral("saving and loading changed the tree:\n") + loaded
                          + QStringLiteral("--- became ---\n") + reloaded);

    // The lists the books dialog shows, for each package the file may name.
    for (int module : {0, 1, 3, 4, 5, 6, 7, 9, 10, 14, 15}) {
        GlobalVars.ModuleType = TModuleType(module);
        TGlobalVars vars = GlobalVars;
        GetSelectedCompany(vars);
        TCompanyList list;
        list.Init();
        list.Fill();
        for (const TCompanyRow &row : list.Rows())
            list.FindRow(row.Name);
    }
    return 0;
}
