// The Firebird books an OSF-family package already knows, offered in "Add set of books". They
// come from the package's own list in Bin/Settings.dfm or, when that holds none, from a search
// for books.fdb below the package folder.
#pragma once

#include <QList>
#include <QString>

namespace tillora {

struct TBooksCollectionItem {
    QString Name;
    QString Server;
    QString Database;
    QString UserName;
    QString Password;

    void Assign(const TBooksCollectionItem &source);
};

class TBooksCollection {
public:
    const QList<TBooksCollectionItem> &Items() const { return FItems; }
    qsizetype Count() const { return FItems.size(); }
    void Clear() { FItems.clear(); }
    // Appends a copy of the item and hands back the stored one; the reference, like every
    // pointer into the collection, holds only until the collection next changes.
    TBooksCollectionItem &Add(const TBooksCollectionItem &item = {});
    void RemoveAt(qsizetype index) { FItems.removeAt(index); }

    // Empties the collection, then reads the package's own list and, when that yields nothing,
    // searches the folder for books files.
    void LoadFromPackageFolder(const QString &folder);
    // Compares the upper-cased paths, as the package's Windows file names do not care about case.
    const TBooksCollectionItem *FindByDatabase(const QString &path) const;

private:
    QList<TBooksCollectionItem> FItems;
};

// Adds the books listed in folder + "Bin/Settings.dfm"; true when it added any. A missing or
// unreadable file adds nothing.
bool ReadSettingsBooks(const QString &folder, TBooksCollection &books);
// Adds every books.fdb found below the folder, depth first in name order, named after the folder
// that holds it. A folder holding books.fdb is not searched further; symbolic links are followed
// only to folders not seen yet, and the search stops 32 levels down.
void FindBooksDatabases(const QString &folder, TBooksCollection &books);

} // namespace tillora
