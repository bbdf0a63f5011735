// SPDX-License-Identifier: Apache-2.0
// What the simulated ISP and video module received, as readable lines:
//   ISP ch0 SET 34 (KEY_BRIGHTNESS) = 60
//   VIDEO ch1 2368 (KEY_WDR_MODE) = 1
// The journal remembers how far it has been shown, so each command shows
// only its own traffic (and what the sensor thread sent meanwhile).
#pragma once
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include "Simulator.h"

// Where the journal's and the session's lines go: standard error unless a
// front end routes them (the command line keeps them in order with the
// library's own lines).
typedef void (*CtlLogSink)(const std::string& p_strLine);
void ctlSetLogSink(CtlLogSink p_pfnSink);
// One line (its line break included) to the sink.
void ctlSimLog(const std::string& p_strLine);

std::string ctlFormatIspCall(const sim::IspCall& p_stCall);
std::string ctlFormatVideoCall(const sim::VideoCall& p_stCall);

class CtlJournal {
public:
    typedef std::function<bool(const sim::IspCall&)> IspFilter;

    explicit CtlJournal(sim::SimVideoStreamModule& p_objVideo) : m_objVideo(p_objVideo) {}

    // Lines of the calls not shown yet, ISP first, runs of equal lines
    // folded into one with " (xN)"; marks them shown. p_fnFilter (when set)
    // keeps only the ISP calls it accepts, and no video calls.
    std::vector<std::string> take(const IspFilter& p_fnFilter = IspFilter());
    // Calls not shown yet, without marking them shown.
    size_t pendingIspCalls() const;
    size_t pendingVideoCalls() const;
    // Marks everything so far as shown.
    void skip();
    // Prints take()'s lines, each after p_szIndent; at most p_nMax lines,
    // then one line counting the rest.
    void print(const char* p_szIndent = "", size_t p_nMax = static_cast<size_t>(-1),
               const IspFilter& p_fnFilter = IspFilter());

private:
    // Journals grow without bound while a shell runs; past this many calls
    // they are emptied once everything was shown.
    static const size_t TRIM_AT = 4096;

    sim::SimVideoStreamModule& m_objVideo;
    mutable std::mutex m_objLock;
    size_t m_nIspShown = 0;
    size_t m_nVideoShown = 0;
};
