// tillora-xlsread PATH MAXCELLS: writes the cells of the XLS workbook at PATH to standard
// output (see xlscells.h). The program runs it in a child process of its own, under limits of
// memory and time, so that the XLS library's faults on a damaged file end here.
#include "import/xlsread/xlscells.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: tillora-xlsread PATH MAXCELLS\n", stderr);
        return 2;
    }
    char *end = nullptr;
    const long long maxCells = std::strtoll(argv[2], &end, 10);
    if (!end || *end || maxCells < 0) {
        std::fputs("tillora-xlsread: MAXCELLS is a count of cells\n", stderr);
        return 2;
    }
    static char buffer[1 << 20];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    return tillora::xlscells::WriteXlsCells(argv[1], maxCells, stdout) ? 0 : 3;
}
