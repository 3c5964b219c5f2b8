// listhauler-cli: the console front end, with the same reader and copy engine as the window.
#include "cli/Commands.h"

#include <cstdio>
#include <cstring>

int Usage()
{
    std::fputs("Использование:\n"
               "  listhauler-cli list [--tsv] ПЛЕЙЛИСТ\n"
               "  listhauler-cli copy [--replace=ask|all|none|both] [--yes] [--number]\n"
               "                      [--playlist[=m3u8|m3u]] ПЛЕЙЛИСТ КАТАЛОГ\n",
               stderr);
    return 2;
}

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "list") == 0)
        return RunList(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "copy") == 0)
        return RunCopy(argc - 2, argv + 2);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage();
        return 0;
    }
    return Usage();
}
