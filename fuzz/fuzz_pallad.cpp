// The Palladium integration interface's reply over any text: only numbers of the documents
// sent count as accepted, each once, and a reply that accepts nothing of a document leaves it
// unaccepted. A breach aborts, so the fuzzer keeps the input.
//
// The first input byte chooses the kind of document (journals, payments, receipts: its value
// modulo 3); the rest is the reply, as UTF-8.
#include "fuzzsupport.h"

#include "export/palladocs.h"

#include <QSet>

#include <cstddef>
#include <cstdint>

namespace {

using namespace tillora;

const QStringList KSent{QStringLiteral("TILLORAJE-00000003"), QStringLiteral("TILLORAJE-00000004"),
                        QStringLiteral("TILLORAJE-00000005")};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const auto kind = TPalladDocKind(data[0] % 3);
    const QString reply = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const TPalladReply r = ReadPalladReply(reply, kind, KSent);
    QSet<QString> seen;
    for (const QString &number : r.AcceptedDocNos) {
        if (!KSent.contains(number))
            fuzz::Differs("pallad", QStringLiteral("accepted a number that was not sent: ") + number);
        if (seen.contains(number))
            fuzz::Differs("pallad", QStringLiteral("accepted a number twice: ") + number);
        seen.insert(number);
    }
    if (!r.Accepted && r.Errors.isEmpty())
        fuzz::Differs("pallad", QStringLiteral("a refusal without a reason"));
    // The same reply read again says the same.
    const TPalladReply again = ReadPalladReply(reply, kind, KSent);
    if (again.Accepted != r.Accepted || again.AcceptedDocNos != r.AcceptedDocNos || again.Errors != r.Errors)
        fuzz::Differs("pallad", QStringLiteral("the same reply reads differently"));
    return 0;
}
