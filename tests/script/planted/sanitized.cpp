// A planted case's real program, built with AddressSanitizer and
// UndefinedBehaviorSanitizer by the tests of the test command: "Leaks" loses
// a block, "Overruns" writes a byte past one, "Overflows" overflows an int.
// It exits 0 unless a sanitizer ends it, so only the sanitizers' options
// decide whether its report fails it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "Leaks") == 0)
    {
        void* volatile lost = malloc(64);
        lost = nullptr;
    }
    if (argc > 1 && strcmp(argv[1], "Overruns") == 0)
    {
        char* volatile block = static_cast<char*>(malloc(8));
        block[6 + argc] = 1;
        free(block);
    }
    if (argc > 1 && strcmp(argv[1], "Overflows") == 0)
    {
        volatile int n = 2147483647;
        printf("%d\n", n + argc);
    }
    return 0;
}
