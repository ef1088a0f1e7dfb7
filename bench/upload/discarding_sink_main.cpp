// The discarding sink as a program of its own, for bench/windows_ratio: prints its port, then
// serves until its input closes.
#include "discarding_sink.h"

#include <cstdio>

int main() {
    const DiscardingSink sink;
    if (sink.port() <= 0)
        return 1;
    std::printf("%d\n", sink.port());
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
