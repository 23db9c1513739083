// The program's entry. It stays out of the framework library: every test
// program links that library and brings its own main.
#include "platform/cLinuxMain.h"

int main(int argc, char** argv)
{
    return quorl::cLinuxMain_Main(argc, argv);
}
