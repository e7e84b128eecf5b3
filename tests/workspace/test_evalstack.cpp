#include "workspace/evalstack.h"

#include <gtest/gtest.h>

using namespace tillora;

namespace {

// The ledger description the engine builds for `text` with one rule; "(no match)" when the rule
// does not hold.
QString LedgerText(const QString &ruleText, const QString &text, const QString &apply = QStringLiteral("Own text"))
{
    TEvalstack engine;
    engine.AddRule(ruleText, RuleKindRule).ApplyText = apply;
    QString description;
    return engine.Match(text, &description) ? description : QStringLiteral("(no match)");
}

} // namespace

TEST(Evalstack, ConditionsJoinTermsLeftToRight)
{
    const struct {
        const char *Rule;
        const char *Text;
        bool Matches;
    } cases[] = {
        {"card AND()spar AND()debit", "POS DEBIT Card 1234 SPAR Centurion", true},
        {"CARD AND()SPAR AND()DEBIT", "POS CARD 1234 SPAR Centurion", false},
        {"CARD OR()SPAR", "spar centurion", true},
        {"CARD OR()SPAR", "PICK N PAY", false},
        {"CARD OR()SPAR AND()DEBIT", "SPAR", false},
        {"CARD OR()SPAR AND()DEBIT", "CARD DEBIT", true},
        {"CASH DEP", "ATM CASH DEPOSIT", true},
        {"", "ANYTHING", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LedgerText(QString::fromLatin1(c.Rule), QString::fromLatin1(c.Text)) != QLatin1String("(no match)"), c.Matches)
            << c.Rule << " / " << c.Text;
}

TEST(Evalstack, OutputFunctions)
{
    const struct {
        const char *Rule;
        const char *Text;
        const char *Description;
    } cases[] = {
        {"Debit", "Pos Debit  Spar", "Own text"},
        {"@COPY()SPAR", "Pos Debit  Spar ", "Pos Debit  Spar "},
        {"@ONLY()spar", "Pos Debit Spar", "SPAR"},
        {"@DELETE()POS ", "Pos Debit pos Spar", "Debit  Spar"},
        {"@LOOK(debit)SPAR", "Pos Debit  Spar ", "Debit  Spar"},
        {"@LOOK(CREDIT)SPAR", "Pos Debit Spar", "Pos Debit Spar"},
        {"@AFTER()DEBIT", "Pos Debit  Spar", "Spar"},
        {"@BEFORE()DEBIT", "Pos Debit  Spar", "Pos"},
        {"@BEFORE()CREDIT AND()SPAR", "Pos Debit Spar", "(no match)"},
        {"@DEFAULT()SPAR", "Pos Debit Spar", "Own text"},
        {"@LOOKPLUS(DEBIT)SPAR", "Pos Debit Spar", "Own text Debit Spar"},
        {"@LOOKPLUS(CREDIT)SPAR", "Pos Debit Spar", "Own text"},
        {"@LOOKPLUSBEFORE(DEBIT)SPAR", "Pos Debit Spar", "Debit Spar Own text"},
        {"@BEFORELOOK(SPAR)DEBIT", "Pos Debit Spar", "Own text Pos Debit"},
        {"@LOOK(DEBIT)@ONLY()SPAR", "Pos Debit Spar", "Debit SparSPAR"},
        {"@LOOK(A(B)C)X", "x a(b)c y", "a(b)c y"},
        {"@FOO()ABC", "ABC", "(no match)"},
        {"@LOOK@ DEBIT)SPAR", "Pos Debit Spar", "Debit Spar"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LedgerText(QString::fromLatin1(c.Rule), QString::fromLatin1(c.Text)), QString::fromLatin1(c.Description))
            << c.Rule << " / " << c.Text;
}

TEST(Evalstack, LongTailsAreCutAt300Characters)
{
    const QString text = QStringLiteral("REF ") + QString(400, u'x');
    EXPECT_EQ(LedgerText(QStringLiteral("@LOOK(REF)X"), text).size(), 300);
}

TEST(Evalstack, FirstMatchWinsAndTemplatesComeFirst)
{
    TEvalstack engine;
    TExpr &general = engine.AddRule(QStringLiteral("SPAR"), RuleKindRule);
    general.Account = QStringLiteral("4000");
    engine.AddRule(QStringLiteral("SPAR AND()DEBIT"), RuleKindRule).Account = QStringLiteral("4100");
    engine.AddRule(QStringLiteral("MONTHLY"), RuleKindSplitTemplate).Value = 1;
    engine.AddRule(QStringLiteral("MONTHLY"), RuleKindSplitTemplate).Value = 2;
    ASSERT_EQ(engine.Count(), 4);
    EXPECT_EQ(engine.Rule(0).Value, 2) << "the last loaded template first";

    QString description;
    ASSERT_TRUE(engine.Match(QStringLiteral("Spar debit"), &description));
    EXPECT_EQ(engine.LastMatched(), &general) << "the earlier rule wins";

    std::vector<int32_t> templates;
    engine.OnMatch = [&](const TExpr &rule) { templates.push_back(rule.Value); };
    description = QStringLiteral("unchanged");
    ASSERT_TRUE(engine.Match(QStringLiteral("SPAR MONTHLY"), &description));
    EXPECT_EQ(templates, std::vector<int32_t>{2});
    EXPECT_EQ(description, QStringLiteral("unchanged")) << "a template builds no description";
    EXPECT_EQ(engine.LastMatched()->Kind, RuleKindSplitTemplate);

    EXPECT_FALSE(engine.Match(QStringLiteral("PICK N PAY"), &description));
    engine.Clear();
    EXPECT_EQ(engine.Count(), 0);
    EXPECT_EQ(engine.LastMatched(), nullptr);
}
