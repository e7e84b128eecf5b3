// btrvfix <description.json> <company folder>: writes a Btrieve fixture for manual checks.
#include "btrvfix.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

// Exits with 2 when the argument count is wrong, with 1 and the message on stderr when the fixture
// can't be written, and with 0 on success.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name counts as one.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: btrvfix <description.json> <company folder>\n");
        return 2;
    }
    try {
        tillora::btrvfix::WriteFixtureFile(args.at(1), args.at(2));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "btrvfix: %s\n", e.what());
        return 1;
    }
    return 0;
}
