// The auto-allocation rule engine over any rule texts and bank descriptions: parsing a rule
// must never crash, and the one-pass matcher must always give what testing every rule in turn
// gives (the same rule, the same ledger description). A difference aborts, so the fuzzer keeps
// the input.
//
// The input is UTF-8 text in lines. The first byte gives the number of rule lines that follow
// it (low 4 bits, plus one); a rule line starting with "S:" is a split template. The lines
// after the rules are bank descriptions.
#include "workspace/evalstack.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Differs(const QString &text, const char *what)
{
    std::fprintf(stderr, "matcher and plain test differ (%s) on \"%s\"\n", what, qPrintable(text));
    std::abort();
}

void Compare(tillora::TEvalstack &engine, const QString &text)
{
    QString fast, plain;
    const bool a = engine.Match(text, &fast);
    const tillora::TExpr *fastRule = engine.LastMatched();
    const bool b = engine.MatchPlain(text, &plain);
    const tillora::TExpr *plainRule = engine.LastMatched();
    if (a != b)
        Differs(text, "match");
    if (a && fastRule != plainRule)
        Differs(text, "rule");
    if (fast != plain)
        Differs(text, "ledger description");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int ruleCount = (data[0] & 15) + 1;
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1))
            .split(QLatin1Char('\n'));
    // One engine for the whole run, as the importer keeps one for a whole statement.
    static tillora::TEvalstack engine;
    engine.Clear();
    int splits = 0;
    engine.OnMatch = [&splits](const tillora::TExpr &) { ++splits; };
    qsizetype at = 0;
    for (; at < lines.size() && at < ruleCount; ++at) {
        const QString &line = lines.at(at);
        const bool split = line.startsWith(QLatin1String("S:"));
        const tillora::TExpr &rule =
            engine.AddRule(split ? line.mid(2) : line, split ? tillora::RuleKindSplitTemplate : tillora::RuleKindRule);
        rule.LedgerDescription(line);
        // The terms as split must give the plain test's answer on the rule's own condition.
        if (rule.Holds(rule.Condition) != rule.HoldsWith([&](size_t i) {
                return !rule.Terms[i].isEmpty() && rule.Condition.contains(rule.Terms[i]);
            }))
            Differs(rule.Condition, "terms");
    }
    for (qsizetype d = at; d < lines.size(); ++d)
        Compare(engine, lines.at(d));
    // A rule added after matching began: the matcher is rebuilt and must still agree.
    if (at > 0) {
        engine.AddRule(lines.at(0), tillora::RuleKindRule);
        for (qsizetype d = at; d < lines.size(); ++d)
            Compare(engine, lines.at(d));
    }
    return 0;
}
