// SPDX-License-Identifier: Apache-2.0
#include "sim/Mute.h"
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>

// Points standard output at /dev/null while the object lives, flushing before each change so that
// buffered text goes where it was meant to go.
CtlMute::CtlMute(bool p_bMute) {
    if (!p_bMute) return;
    std::fflush(stdout);
    int nNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    m_nSaved = nNull >= 0 ? ::dup(STDOUT_FILENO) : -1;
    if (m_nSaved >= 0) ::dup2(nNull, STDOUT_FILENO);
    if (nNull >= 0) ::close(nNull);
}

CtlMute::~CtlMute() {
    if (m_nSaved < 0) return;
    std::fflush(stdout);
    ::dup2(m_nSaved, STDOUT_FILENO);
    ::close(m_nSaved);
}
