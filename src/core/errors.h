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
