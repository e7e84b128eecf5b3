/*
 * Runs the rule engine on small literal rules and texts to check which texts a condition accepts,
 * what ledger description the output functions build, in which order rules are tried, and whether
 * the fast and the plain matcher agree. The two table tests build a new engine with one rule for
 * each row, so rows cannot influence one another. The later tests load several rules into one
 * engine, because there the order of loading decides which rule is reported.
 */
#include "workspace/evalstack.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <random>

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
    // Terms are joined as they come: in "CARD OR()SPAR AND()DEBIT" the text "SPAR" makes the OR
    // part true, and the missing DEBIT then makes the whole false. "@COPY()" has an output
    // function but no condition, and so does not match.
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
        // An empty term is in every text, but it never counts as occurring.
        {"CARD AND()", "CARD", false},
        {"CARD OR()", "CARD", true},
        {" OR()SPAR", "PICK N PAY", false},
        {"@COPY()", "ANYTHING", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LedgerText(QString::fromLatin1(c.Rule), QString::fromLatin1(c.Text)) != QLatin1String("(no match)"),
                  c.Matches)
            << c.Rule << " / " << c.Text;
}

TEST(Evalstack, OutputFunctions)
{
    // @DELETE takes out both "Pos" and "pos" but not the blank typed after POS, which leaves two
    // blanks inside "Debit  Spar"; the ends are trimmed. @ONLY gives the term in capitals, not as
    // the text spells it. When its word is missing, @LOOK falls back to the whole text and
    // @LOOKPLUS to the apply text alone. Two functions in a row are joined without a blank, hence
    // "Debit SparSPAR".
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
        EXPECT_EQ(LedgerText(QString::fromLatin1(c.Rule), QString::fromLatin1(c.Text)),
                  QString::fromLatin1(c.Description))
            << c.Rule << " / " << c.Text;
}

TEST(Evalstack, LongTailsAreCutAt300Characters)
{
    // The tail starts at REF, so it is 4 + 400 = 404 characters long before the cut; the
    // lower-case x's satisfy the condition X.
    const QString text = QStringLiteral("REF ") + QString(400, u'x');
    EXPECT_EQ(LedgerText(QStringLiteral("@LOOK(REF)X"), text).size(), 300);
}

TEST(Evalstack, FirstMatchWinsAndTemplatesComeFirst)
{
    TEvalstack engine;
    // This reference is compared by address with LastMatched() after three more rules are added,
    // so AddRule() must not move rules that are already loaded.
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
    // The SPAR rule and both templates hold for this text, but just the first in order, template
    // 2, may reach the callback.
    ASSERT_TRUE(engine.Match(QStringLiteral("SPAR MONTHLY"), &description));
    EXPECT_EQ(templates, std::vector<int32_t>{2});
    EXPECT_EQ(description, QStringLiteral("unchanged")) << "a template builds no description";
    EXPECT_EQ(engine.LastMatched()->Kind, RuleKindSplitTemplate);

    EXPECT_FALSE(engine.Match(QStringLiteral("PICK N PAY"), &description));
    // Clear() must also forget the last match, which would otherwise point at a rule that is gone.
    engine.Clear();
    EXPECT_EQ(engine.Count(), 0);
    EXPECT_EQ(engine.LastMatched(), nullptr);
}

// The one-pass matcher must pick exactly the rule that testing every rule in turn picks. Rules
// and descriptions are drawn from a small vocabulary so that terms overlap, nest and repeat.
TEST(Evalstack, MatcherAgreesWithPlainTestOnRandomRules)
{
    // CARD contains AR, ARD and A, so one stretch of text can complete several terms at once.
    const QStringList words = {QStringLiteral("CARD"), QStringLiteral("AR"),  QStringLiteral("SPAR"),
                               QStringLiteral("PA"),   QStringLiteral("DEB"), QStringLiteral("DEBIT"),
                               QStringLiteral("A"),    QStringLiteral("é"),   QStringLiteral("CASH DEP"),
                               QStringLiteral(" "),    QStringLiteral("ARD"), QStringLiteral("FEE")};
    // A fixed seed gives the same rules and lines on each run, so a failure can be repeated.
    std::mt19937 random(20261214);
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    int matches = 0;
    for (int round = 0; round < 200; ++round) {
        TEvalstack fast;
        TEvalstack plain;
        const int rules = 1 + pick(40);
        for (int r = 0; r < rules; ++r) {
            QString text;
            const int terms = 1 + pick(4);
            for (int t = 0; t < terms; ++t) {
                if (t > 0)
                    text += pick(2) ? QStringLiteral(" AND()") : QStringLiteral(" OR()");
                const int parts = pick(3); // 0 parts: an empty term
                for (int p = 0; p < parts; ++p)
                    text += words.at(pick(int(words.size())));
            }
            if (pick(5) == 0)
                text = QStringLiteral("@LOOK(DEB)") + text;
            const int kind = pick(6) == 0 ? RuleKindSplitTemplate : RuleKindRule;
            // The load number tells rules apart even when their texts are equal, so picking a
            // later duplicate shows up as a difference.
            fast.AddRule(text, kind).Value = r;
            plain.AddRule(text, kind).Value = r;
        }
        for (int line = 0; line < 50; ++line) {
            QString description;
            const int parts = pick(6);
            for (int p = 0; p < parts; ++p)
                description +=
                    pick(2) ? words.at(pick(int(words.size()))).toLower() : words.at(pick(int(words.size())));
            QString fastText, plainText;
            const bool fastMatched = fast.Match(description, &fastText);
            const bool plainMatched = plain.MatchPlain(description, &plainText);
            ASSERT_EQ(fastMatched, plainMatched) << description.toStdString();
            if (fastMatched) {
                ++matches;
                ASSERT_EQ(fast.LastMatched()->Value, plain.LastMatched()->Value) << description.toStdString();
                ASSERT_EQ(fastText, plainText);
            }
        }
    }
    // 200 rounds of 50 lines make 10,000 comparisons; without this floor the test could pass while
    // both matchers found nothing.
    EXPECT_GT(matches, 1000) << "the vocabulary should make many lines match";
}
