// SPDX-License-Identifier: Apache-2.0
// Standard output muted for a while: the library prints the style trimming
// and the range answers on the console whatever the debug level, which
// would bury the tool's own answer when the tool reads those only for itself.
#pragma once

class CtlMute {
public:
    // p_bMute false: nothing changes.
    explicit CtlMute(bool p_bMute);
    ~CtlMute();
    CtlMute(const CtlMute&) = delete;
    CtlMute& operator=(const CtlMute&) = delete;

private:
    int m_nSaved = -1;
};
