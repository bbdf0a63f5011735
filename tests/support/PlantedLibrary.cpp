// SPDX-License-Identifier: Apache-2.0
// A library the run-path test plants in a program's working folder under
// the names of the libraries the program needs: loaded, it says so and ends
// the program, so a search of the current folder cannot go unseen.
#include <unistd.h>

namespace {

__attribute__((constructor)) void plantedLoaded() {
    static const char s_szText[] = "planted library loaded\n";
    (void)!write(2, s_szText, sizeof(s_szText) - 1);
    _exit(97);
}

}  // namespace
