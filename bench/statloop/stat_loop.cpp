// The baseline of the reader benchmarks: one stat() after another over a list of paths (one a
// line), the least that any program which says whether each file exists must do. Prints how
// many name regular files.
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: stat_loop PATH-LIST\n");
        return 2;
    }
    std::FILE *list = std::fopen(argv[1], "r");
    if (!list) {
        std::perror(argv[1]);
        return 1;
    }
    static char line[65536];
    long present = 0;
    struct stat st;
    while (std::fgets(line, sizeof line, list)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        present += ::stat(line, &st) == 0 && S_ISREG(st.st_mode);
    }
    std::fclose(list);
    std::printf("%ld\n", present);
    return 0;
}
