// The fake spacenavd as a program of its own: fake_spnavd SOCKET reads its
// command lines on standard input and reports on standard output (see
// cFakeSpnavd.h for both). Test-only.
#include "cFakeSpnavd.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: fake_spnavd SOCKET\n");
        return 2;
    }
    setvbuf(stdout, nullptr, _IONBF, 0);
    return spnavd::Main(argv[1], 0, 1);
}
