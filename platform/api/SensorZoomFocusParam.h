// SPDX-License-Identifier: Apache-2.0
/// \file
/// SensorZoomFocusParam.h
#pragma once
#include <atomic>
#include "qvtypes.h"

class PLATFORM_EXPORT SensorZoomFocusParam {
public:
    SensorZoomFocusParam() = default;
    SensorZoomFocusParam(const SensorZoomFocusParam& p_obj) : m_bLockZoomFocus(p_obj.m_bLockZoomFocus.load()) {}
    SensorZoomFocusParam& operator=(const SensorZoomFocusParam& p_obj) {
        m_bLockZoomFocus.store(p_obj.m_bLockZoomFocus.load());
        return *this;
    }
    /// While enabled, zoom, focus and lens commands are held back.
    bool getLockZoomFocusEnable() const { return m_bLockZoomFocus; }
    void setLockZoomFocusEnable(bool p_bEnable) { m_bLockZoomFocus = p_bEnable; }

private:
    /// Read by the gateway on any thread while the host may change it.
    std::atomic<bool> m_bLockZoomFocus{false};
};
