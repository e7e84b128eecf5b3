// Statements imported one after another into personal books: every line of the bank once,
// whatever the overlap, order or ids of the files.
#include "support/personalbooks.h"
#include "support/recognitioncases.h"

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

struct TRecognitionRun {
    TRecognitionCase Case;
    int Times; // each statement imported this many times in a row
};

void PrintTo(const TRecognitionRun &run, std::ostream *os) { *os << run.Case.Name << " x" << run.Times; }

class Recognition : public ::testing::TestWithParam<TRecognitionRun> {};

std::vector<TRecognitionRun> Runs()
{
    std::vector<TRecognitionRun> runs;
    for (const TRecognitionCase &c : RecognitionCases())
        for (int times : {1, 2})
            runs.push_back({c, times});
    return runs;
}

} // namespace

TEST_P(Recognition, EveryLineOfTheBankIsStoredOnce)
{
    const TRecognitionRun &run = GetParam();
    TPersonalBooks books;
    ImportInTurn(*books.Connector, books.Dir.path(), run.Case, run.Times);
    const QStringList stored = RecognitionStoredLines(*books.Connector);
    EXPECT_EQ(stored, run.Case.Expected) << stored.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(RecognitionRepeatedDayLines(*books.Connector), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Statements, Recognition, ::testing::ValuesIn(Runs()),
                         [](const ::testing::TestParamInfo<TRecognitionRun> &info) {
                             return std::string(info.param.Case.Name) + (info.param.Times == 2 ? "_Twice" : "_Once");
                         });
