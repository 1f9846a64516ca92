// Commits the fault named by its argument; under the test options the sanitizer must turn each
// into a failing exit status.
#include <climits>
#include <cstring>
#include <thread>

#include <trecdef/trecdef.h>

namespace
{
volatile int sink;
volatile int shared;
} // namespace

int main(int argc, char **argv)
{
    const char *fault = argc > 1 ? argv[1] : "";
    if (!strcmp(fault, "overflow")) {
        int *p = new int[2];
        volatile int past = 2;
        sink = p[past];
        delete[] p;
    } else if (!strcmp(fault, "leak")) {
        new ORVIDA::TFld("lost", "", ORVIDA::TFld::String, 0);
    } else if (!strcmp(fault, "undefined")) {
        volatile int big = INT_MAX;
        sink = big + 1;
    } else if (!strcmp(fault, "race")) {
        std::thread other([] { shared = 1; });
        shared = 2;
        other.join();
    }
    return 0;
}
