// Split transactions: one bank line divided over several allocations. The bank's row stays as
// the split's parent and holds the first part; every further part is a DnlBanks row of its own
// with the parent's transaction id. Splits can be saved as templates (an ObkParams row of kind
// 5 with its ObkSplit lines) and applied to stored lines. Every write is one unit of work.
#pragma once

#include "core/records.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tillora {

class TfdmdbBase;

// Split lines number themselves from here within their day: the second part gets 100001.
constexpr int32_t SplitDayLineBase = 100000;

// One part of a split as the split window edits it.
struct TSplitPart {
    TCents Amount = 0;
    QString Gcs;
    QString Account;
    QString TaxCode;
    QString LedgerDescription;
    QString AccountDescription;
    QString Reference;
    bool operator==(const TSplitPart &) const = default;
};

// A bank line with its split, as stored.
struct TSplitTransaction {
    int64_t ParentRecordNo = 0;
    QString TransId;
    QString BankAccount;
    QString BankDescription;
    // The statement's posted date: tax codes must be valid on it.
    QDate PostedDate;
    // The bank's amount: the parent's part plus every split line.
    TCents TransactionAmount = 0;
    // The parent's part first, then the split lines in day-line order.
    std::vector<TSplitPart> Parts;
    // The part the caller's row holds.
    int CurrentPart = 0;
};

// The split the row belongs to (its parent found by transaction id and bank account); nothing
// when the row is gone.
std::optional<TSplitTransaction> ReadSplit(TfdmdbBase &connector, int64_t recordNo);

// The parts' sum, and what is still to split.
TCents SplitTotal(const std::vector<TSplitPart> &parts);
// Complete to the cent: the parts add up to the bank's amount.
bool SplitComplete(const TSplitTransaction &split, const std::vector<TSplitPart> &parts);

// Replaces the stored split by `parts`: the parent takes the first part, the others become
// split lines. Refused (TTilloraError, nothing written) when the parts do not add up or a text
// outgrows its column.
void ApplySplit(TfdmdbBase &connector, const TSplitTransaction &split, const std::vector<TSplitPart> &parts);

// Removes a split line and gives its amount back to the parent; false (nothing changed) when
// the row is not a split line.
bool RemoveSplitLine(TfdmdbBase &connector, int64_t recordNo);

// The messages of saving a template.
QString TemplateOverlapText(const QString &name);
QString TemplateReplaceQuestion();

enum class TTemplateSave { Saved, Overlaps, Declined };
struct TTemplateSaveResult {
    TTemplateSave Outcome = TTemplateSave::Declined;
    int SplitId = 0;
};

// Saves the parts as a template named `name`: by percentage of the bank amount, or by exact
// amounts. A name that overlaps another template's is refused with the message; a template of
// exactly this name is replaced after asking.
TTemplateSaveResult SaveTemplate(TfdmdbBase &connector, const TSplitTransaction &split,
                                 const std::vector<TSplitPart> &parts, const QString &name, bool exact);

// The amount of each template line for a bank amount: exact amounts, or the share in
// hundredths of a percent rounded half away from zero; the first line absorbs what rounding
// left, so the lines add up to the bank amount.
std::vector<TCents> TemplateAmounts(const std::vector<TSplitLine> &lines, TCents bankAmount);

// The template's lines, in row order.
std::vector<TSplitLine> ReadTemplateLines(TfdmdbBase &connector, int splitId);

// Splits every stored line whose bank description contains the template's name (any case)
// and that is not split already; lines already exported and lines of a closed period are left
// alone. Answers how many lines were split.
int ApplyTemplateToStored(TfdmdbBase &connector, int splitId, const QString &name);

} // namespace tillora
