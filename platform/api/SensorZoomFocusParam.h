// SPDX-License-Identifier: Apache-2.0
/// \file
/// SensorZoomFocusParam.h
#pragma once
#include <atomic>
#include "qvtypes.h"

/// Zoom/focus lock parameters: while the lock is on, lens commands are held back.
class PLATFORM_EXPORT SensorZoomFocusParam {
public:
    SensorZoomFocusParam() = default;
    /// A copy of p_obj.
    SensorZoomFocusParam(const SensorZoomFocusParam& p_obj) : m_bLockZoomFocus(p_obj.m_bLockZoomFocus.load()) {}
    /// Copies p_obj. \return this.
    SensorZoomFocusParam& operator=(const SensorZoomFocusParam& p_obj) {
        m_bLockZoomFocus.store(p_obj.m_bLockZoomFocus.load());
        return *this;
    }
    /// While enabled, zoom, focus and lens commands are held back.
    bool getLockZoomFocusEnable() const { return m_bLockZoomFocus; }
    /// Turns the zoom/focus lock on or off.
    void setLockZoomFocusEnable(bool p_bEnable) { m_bLockZoomFocus = p_bEnable; }

private:
    /// Read by the gateway on any thread while the host may change it.
    std::atomic<bool> m_bLockZoomFocus{false};
};
