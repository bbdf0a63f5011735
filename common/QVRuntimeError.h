// SPDX-License-Identifier: Apache-2.0
/// \file
/// The system's only exception: inconsistent reference bookkeeping.
#pragma once
#include <exception>
#include <string>

class QVRuntimeError : public std::exception {
public:
    explicit QVRuntimeError(const std::string& text) : m_strMsg(text) {}
    explicit QVRuntimeError(const char* const& text) : m_strMsg(text ? text : "") {}
    ~QVRuntimeError() override = default;
    const char* what() const noexcept override { return m_strMsg.c_str(); }

private:
    std::string m_strMsg;
};
