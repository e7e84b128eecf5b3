// The window guard: a database error is the open books' connector's to deal with first; what
// it leaves, and every other error, is shown in the message box and goes no further.
#include "store/ui/guarded.h"

#include "core/errors.h"
#include "store/fdatabase.h"
#include "support/fakebroker.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tillora;
using namespace tillora::test;

namespace {

// A connector that takes the database errors whose text says so.
class TTakingConnector : public TfdmdbBase {
public:
    bool HandleDatabaseError(QObject *, const TDatabaseError &error) override
    {
        Offered << error.Message();
        return error.Message().contains(QLatin1String("mine"));
    }
    inline static QStringList Offered;
};

} // namespace

TEST(WindowGuard, TheConnectorHasItsSayFirstThenTheMessageBox)
{
    TScopedFakeBroker broker;
    TTakingConnector::Offered.clear();
    SetCurrentConnector(std::make_unique<TTakingConnector>());
    const struct {
        const char *Name;
        std::function<void()> Work;
        QString Shown; // empty: nothing shown
    } cases[] = {
        {"taken by the connector", [] { throw TDatabaseError(QStringLiteral("mine: lock conflict")); }, QString()},
        {"left by the connector", [] { throw TDatabaseError(QStringLiteral("disk <full>")); },
         QStringLiteral("disk &lt;full&gt;")},
        {"our own error", [] { throw TExportError(QStringLiteral("mine too, but no database error")); },
         QStringLiteral("mine too, but no database error")},
        {"anything else", [] { throw std::runtime_error("bad_alloc"); }, QStringLiteral("AV:bad_alloc")},
        {"no error", [] {}, QString()},
    };
    for (const auto &c : cases) {
        broker->Messages.clear();
        EXPECT_NO_THROW(Guarded(c.Work)) << c.Name;
        if (c.Shown.isEmpty()) {
            EXPECT_TRUE(broker->Messages.isEmpty()) << c.Name;
        } else {
            ASSERT_EQ(broker->Messages.size(), 1) << c.Name;
            EXPECT_EQ(broker->Messages.at(0).Text, c.Shown) << c.Name;
        }
    }
    EXPECT_EQ(TTakingConnector::Offered,
              (QStringList{QStringLiteral("mine: lock conflict"), QStringLiteral("disk <full>")}))
        << "only database errors are offered to the connector";

    // Without open books the message box shows it all.
    SetCurrentConnector(nullptr);
    broker->Messages.clear();
    Guarded([] { throw TDatabaseError(QStringLiteral("mine: no books")); });
    ASSERT_EQ(broker->Messages.size(), 1);
    EXPECT_EQ(broker->Messages.at(0).Text, QStringLiteral("mine: no books"));
}
