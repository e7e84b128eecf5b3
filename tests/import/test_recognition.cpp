// Statements imported one after another into personal books: every line of the bank once,
// whatever the overlap, order or ids of the files.
#include "support/personalbooks.h"
#include "support/recognitioncases.h"

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

class Recognition : public ::testing::TestWithParam<TRecognitionRun> {};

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

INSTANTIATE_TEST_SUITE_P(Statements, Recognition, ::testing::ValuesIn(RecognitionRuns()), RecognitionRunName);
