#include "support/LibraryTestEnv.h"

int main(int argc, char** argv)
{
    return kx::test::runLibraryTests(argc, argv, true);
}
