#include "core/bookscollection.h"

#include "core/logins.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace tillora {

namespace {

// A crafted or mounted-in-a-loop tree must not keep the dialog busy for ever.
constexpr int kMaxSearchDepth = 32;

// The package writes its user names in capitals; the program's own login setting does not.
const char *const kPackageUser = "SYSDBA";

QString WithTrailingSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Entries in one fixed order whatever the file system returns, so two runs list the books
// the same way.
QFileInfoList SortedEntries(const QString &dir, QDir::Filters kind)
{
    QFileInfoList entries =
        QDir(dir).entryInfoList(kind | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    std::sort(entries.begin(), entries.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const int folded = a.fileName().compare(b.fileName(), Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.fileName() < b.fileName();
    });
    return entries;
}

// The package is a Windows program, so its folders copied here may spell "Bin" or "books.fdb"
// in any case. The exact spelling wins; otherwise the first match in name order.
QString ChildPath(const QString &dir, const QString &name, bool wantFolder)
{
    const QFileInfo exact(dir + name);
    if (wantFolder ? exact.isDir() : exact.isFile())
        return exact.filePath();
    for (const QFileInfo &entry : SortedEntries(dir, wantFolder ? QDir::Dirs : QDir::Files)) {
        if (entry.fileName().compare(name, Qt::CaseInsensitive) == 0)
            return dir + entry.fileName();
    }
    return QString();
}

// The component file is binary, but the package's list of books reads well enough as text once
// the string markers and their length bytes are blanked out: property names and their values
// come out as name=value pairs, and each collection item starts with ";".
QString ComponentFileText(QByteArray bytes)
{
    QByteArray text;
    text.reserve(bytes.size());
    bool inText = false;
    bool expectName = true;
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        if (byte >= 32) {
            text += static_cast<char>(byte);
            inText = true;
            continue;
        }
        // A short string carries one length byte, a long, wide or UTF-8 string four.
        const int lengthBytes = byte == 6 ? 1 : (byte == 12 || byte == 18 || byte == 20) ? 4 : 0;
        for (qsizetype j = i + 1; j <= i + lengthBytes && j < size; ++j)
            bytes[j] = ' ';
        if (byte == 1) {
            text += ';';
            expectName = true;
        } else if (inText) {
            text += expectName ? '=' : ',';
            expectName = !expectName;
        }
        inText = false;
    }
    QStringDecoder decoder("Windows-1252");
    if (!decoder.isValid()) // a Qt built without ICU; the accented letters then come out as Latin-1
        return QString::fromLatin1(text);
    return decoder.decode(text);
}

// Only blanks can surround a value here: every control byte has become a separator.
QStringView TrimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) <= QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) <= QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

// The value of the first pair with that name; empty when there is none.
QString PairValue(const QList<QStringView> &pairs, QLatin1StringView name)
{
    for (QStringView pair : pairs) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq >= 0 && pair.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return TrimBlanks(pair.mid(eq + 1)).toString();
    }
    return QString();
}

} // namespace

void TBooksCollectionItem::Assign(const TBooksCollectionItem &source)
{
    Name = source.Name;
    Server = source.Server;
    Database = source.Database;
    UserName = source.UserName;
    Password = source.Password;
}

TBooksCollectionItem &TBooksCollection::Add(const TBooksCollectionItem &item)
{
    FItems.append(item);
    return FItems.last();
}

void TBooksCollection::LoadFromPackageFolder(const QString &folder)
{
    Clear();
    if (!ReadSettingsBooks(folder, *this))
        FindBooksDatabases(folder, *this);
}

const TBooksCollectionItem *TBooksCollection::FindByDatabase(const QString &path) const
{
    const QString wanted = path.toUpper();
    for (const TBooksCollectionItem &item : FItems) {
        if (item.Database.toUpper() == wanted)
            return &item;
    }
    return nullptr;
}

bool ReadSettingsBooks(const QString &folder, TBooksCollection &books)
{
    // An empty package folder would otherwise mean the current directory.
    if (folder.isEmpty())
        return false;
    const QString binFolder = ChildPath(WithTrailingSlash(folder), QStringLiteral("Bin"), true);
    if (binFolder.isEmpty())
        return false;
    const QString fileName = ChildPath(WithTrailingSlash(binFolder), QStringLiteral("Settings.dfm"), false);
    if (fileName.isEmpty())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;

    const QString text = ComponentFileText(file.readAll());
    const qsizetype at = text.indexOf(QLatin1StringView("Books"));
    if (at < 0)
        return false;
    // Past the property name come the collection marker and the first item's ";".
    QString rest = text.mid(at + 5 + 2);
    rest.replace(QLatin1StringView(",;"), QLatin1StringView(";"));
    rest.replace(QLatin1StringView("=,"), QLatin1StringView("=."));

    qsizetype lastNonBlank = rest.size() - 1;
    while (lastNonBlank >= 0 && rest.at(lastNonBlank) <= QLatin1Char(' '))
        --lastNonBlank;

    const qsizetype countBefore = books.Count();
    std::optional<TDbLogin> login;
    qsizetype pos = 0;
    while (pos <= lastNonBlank) {
        const qsizetype semicolon = rest.indexOf(QLatin1Char(';'), pos);
        const qsizetype end = semicolon < 0 ? rest.size() : semicolon;
        const QList<QStringView> pairs = QStringView(rest).mid(pos, end - pos).split(QLatin1Char(','));
        pos = end + 1;

        TBooksCollectionItem item;
        item.Name = PairValue(pairs, QLatin1StringView("Name"));
        if (item.Name.isEmpty())
            continue;
        // The package writes some paths in parentheses.
        QString database = PairValue(pairs, QLatin1StringView("Database"));
        if (database.startsWith(QLatin1Char('(')))
            database.remove(0, 1);
        if (database.endsWith(QLatin1Char(')')))
            database.chop(1);
        item.Database = database;
        item.Server = PairValue(pairs, QLatin1StringView("Server"));
        item.UserName = PairValue(pairs, QLatin1StringView("UserName"));
        item.Password = PairValue(pairs, QLatin1StringView("Password"));
        if (item.UserName.isEmpty())
            item.UserName = QString::fromLatin1(kPackageUser);
        if (item.Password.isEmpty()) {
            if (!login)
                login = FirebirdLogin();
            item.Password = login->Password;
        }
        books.Add(item);
    }
    return books.Count() > countBefore;
}

namespace {

void SearchBooksFolder(const QString &dir, int depth, QSet<QString> &seen, std::optional<TDbLogin> &login,
                       TBooksCollection &books)
{
    for (const QFileInfo &entry : SortedEntries(dir, QDir::Dirs)) {
        // A folder reached a second time through a link is either a loop or a copy of books
        // already listed under their own path.
        const QString canonical = entry.canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical))
            continue;
        seen.insert(canonical);

        const QString path = dir + entry.fileName() + QLatin1Char('/');
        const QString booksFile = ChildPath(path, QStringLiteral("books.fdb"), false);
        if (booksFile.isEmpty()) {
            if (depth < kMaxSearchDepth)
                SearchBooksFolder(path, depth + 1, seen, login, books);
            continue;
        }
        if (books.FindByDatabase(booksFile))
            continue;
        if (!login)
            login = FirebirdLogin();
        TBooksCollectionItem &item = books.Add();
        item.Database = booksFile;
        item.Name = entry.fileName();
        item.UserName = login->User;
        item.Password = login->Password;
    }
}

} // namespace

void FindBooksDatabases(const QString &folder, TBooksCollection &books)
{
    // An empty package folder would otherwise mean the current directory.
    if (folder.isEmpty())
        return;
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return;
    QSet<QString> seen{root};
    std::optional<TDbLogin> login;
    SearchBooksFolder(WithTrailingSlash(folder), 1, seen, login, books);
}

} // namespace tillora
