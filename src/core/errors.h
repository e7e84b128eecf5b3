// The program's exception types. Each carries the context that helps a bookkeeper or a
// developer find the cause (a statement file and line, the SQL text that failed).
// Exceptions never cross a Qt slot: windows and the application-wide handler catch them.
#pragma once

#include <QString>
#include <stdexcept>

namespace tillora {

class TTilloraError : public std::runtime_error {
public:
    explicit TTilloraError(const QString &message, const QString &context = QString())
        : std::runtime_error(message.toStdString()), FMessage(message), FContext(context)
    {
    }

    const QString &Message() const { return FMessage; }
    const QString &Context() const { return FContext; }

private:
    QString FMessage;
    QString FContext;
};

class TDatabaseError : public TTilloraError {
public:
    TDatabaseError(const QString &message, const QString &sqlText = QString()) : TTilloraError(message, sqlText) {}
    const QString &SqlText() const { return Context(); }
};

// What the user is told when the books are held by another program.
inline QString BooksBusyText()
{
    return QStringLiteral("These books are open in another Tillora (desktop or command line): close it there, or "
                          "try again when it has finished.");
}

// The books are held by another program (another Tillora, the desktop or the command line):
// the engine waited as long as it may, or gave the lock to the other side. Its message is the
// one the user is shown; the engine's own words are kept for a developer.
class TBooksBusyError : public TDatabaseError {
public:
    // Conflict: the other side changed what this work had read, so the same work started
    // again can succeed. Otherwise the books stayed taken for the whole wait.
    enum TKind { Taken, Conflict };
    TBooksBusyError(TKind kind, const QString &engineMessage, const QString &sqlText = QString())
        : TDatabaseError(BooksBusyText(), sqlText), FKind(kind), FEngineMessage(engineMessage)
    {
    }
    TKind Kind() const { return FKind; }
    const QString &EngineMessage() const { return FEngineMessage; }

private:
    TKind FKind;
    QString FEngineMessage;
};

class TImportError : public TTilloraError {
public:
    TImportError(const QString &message, const QString &fileName = QString(), int lineNo = 0)
        : TTilloraError(message, fileName), FLineNo(lineNo)
    {
    }
    const QString &FileName() const { return Context(); }
    int LineNo() const { return FLineNo; }

private:
    int FLineNo;
};

// An archive that needs a password, or another one than given.
class TZipPasswordError : public TImportError {
public:
    using TImportError::TImportError;
};

// A file whose dates read as day/month and as month/day alike: the user must name the order.
class TDateOrderError : public TImportError {
public:
    using TImportError::TImportError;
};

class TExportError : public TTilloraError {
public:
    using TTilloraError::TTilloraError;
};

class TConfigError : public TTilloraError {
public:
    using TTilloraError::TTilloraError;
};

} // namespace tillora
