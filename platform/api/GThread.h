// SPDX-License-Identifier: Apache-2.0
/// \file
/// Named worker thread that calls its run function over and over until
/// stopped; stop() is prompt (it interrupts QuovelTime::wait) and joins.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include "function.h"
#include "qvtypes.h"

/// Named worker thread that calls its run function over and over until stopped.
class PLATFORM_EXPORT GThread {
public:
    /// A thread named p_strName (not started) that runs p_objInit once, then p_objRun
    /// repeatedly until stopped, then p_objUninit.
    GThread(const function<int>& p_objRun, const std::string& p_strName, const function<int>& p_objInit,
            const function<int>& p_objUninit);
    virtual ~GThread();
    GThread(const GThread&) = delete;
    GThread& operator=(const GThread&) = delete;

    /// Nonzero on success; a stopped thread can be started again.
    int start();
    /// Nonzero on success (also when not running); joins the thread.
    int stop();
    /// \return true while the thread runs.
    bool isRunning() const { return m_bRunning.load(); }
    /// \return the thread's name.
    const std::string& getName() const { return m_strName; }

    /// \return 0: the init and uninit function of a thread that needs none.
    static int emptyFun();

    /// Runs one pass of the run function on the calling thread (for a
    /// platform that runs started threads by hand).
    int runOnce();
    /// Waits the span unless stop is requested; used by QuovelTime::wait.
    void interruptibleWait(long p_nUsec);
    /// \return the GThread the calling thread runs, or null.
    static GThread* current();

private:
    void loop();

    function<int> m_objRun;
    function<int> m_objInit;
    function<int> m_objUninit;
    std::string m_strName;
    std::thread m_objThread;
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStopRequested{false};
    std::mutex m_objWaitLock;
    std::condition_variable m_objWaitCond;
};
