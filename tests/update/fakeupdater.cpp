// Stands in for the updater program: writes its working folder and then each argument, one
// per line, to the file named by TILLORA_FAKE_UPDATER_LOG, and ends.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    const char *log = std::getenv("TILLORA_FAKE_UPDATER_LOG");
    if (!log)
        return 2;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return 3;
    // Written under another name first, so the test never reads half a record.
    const std::string part = std::string(log) + ".part";
    FILE *out = std::fopen(part.c_str(), "w");
    if (!out)
        return 4;
    std::fprintf(out, "%s\n", cwd);
    for (int i = 1; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    return std::rename(part.c_str(), log) == 0 ? 0 : 5;
}
