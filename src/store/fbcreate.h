// Creating Firebird database files. Qt's QIBASE driver can only open a database that exists, so
// new books (and every test database) are created here through libfbclient, on a server or as a
// local file through the embedded engine, and opened with QIBASE afterwards.
#pragma once

#include <QString>

namespace tillora {

struct TFirebirdCreateParams {
    QString Host; // empty: the embedded engine creates a local file
    int Port = 0; // 0: the client library's default service port
    QString Path; // the database file as the engine that creates it sees it
    QString User; // empty: the engine's default (the login name for the embedded engine)
    QString Password;
    int PageSize = 8192;
    QString CharacterSet = QStringLiteral("UTF8");
};

// Firebird's embedded engine in its default Super mode keeps a database file to the first
// process that opens it: the desktop with its stand-alone books open would shut the command
// line out of them, and the other way round. In SuperClassic mode the processes share the file
// through the engine's lock folder, which they all use. The mode is a setting the engine reads
// once, from the configuration folder $FIREBIRD names, when a process first uses it; so before
// that, unless the user named a folder of their own, the program data folder gets a copy of the
// engine's configuration in that mode and $FIREBIRD names it. Safe to call more than once.
void ShareEmbeddedEngine();

// The connect string Firebird expects: "host/port:path", "host:path", or the plain path when no
// host is given (embedded engine).
QString FirebirdConnectString(const QString &host, int port, const QString &path);

// Creates the database and detaches again. Throws TDatabaseError with the engine's message; the
// password never appears in the message or in the SQL text the error carries.
void CreateFirebirdDatabase(const TFirebirdCreateParams &p);

} // namespace tillora
