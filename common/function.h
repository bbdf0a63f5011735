// SPDX-License-Identifier: Apache-2.0
/// \file
/// Copyable no-argument callables returning int whose copies share one heap
/// holder through SafePointer. GThread takes its run functions in this form.
#pragma once
#include "SafePointer.h"

/// Holder of a callable: what function<R> shares among its copies.
template <typename R>
class function_obj_base {
public:
    virtual ~function_obj_base() {}
    /// Calls the held callable. \return its result.
    virtual R operator()() = 0;
};

/// A member function bound to its object.
template <typename R, typename T>
struct bind_funcobj0 {
    /// the member function
    R (T::*m_pFunc)();
    /// the object it is called on
    T* m_pObj;
};

/// Holder of a callable of kind F (specialised below).
template <typename R, typename F>
class function_obj;

/// Holder of a plain function.
template <typename R>
class function_obj<R, R (*)()> : public function_obj_base<R> {
public:
    /// Holds p_pFunc.
    explicit function_obj(R (*p_pFunc)()) : m_pFunc(p_pFunc) {}
    ~function_obj() override {}
    /// Calls the function. \return its result.
    R operator()() override { return m_pFunc(); }

private:
    R (*m_pFunc)();
};

/// Holder of a bound member function.
template <typename R, typename T>
class function_obj<R, bind_funcobj0<R, T>> : public function_obj_base<R> {
public:
    /// Holds the binding.
    explicit function_obj(const bind_funcobj0<R, T>& p_objBind) : m_objBind(p_objBind) {}
    ~function_obj() override {}
    /// Calls the member function on its object. \return its result.
    R operator()() override { return (m_objBind.m_pObj->*m_objBind.m_pFunc)(); }

private:
    bind_funcobj0<R, T> m_objBind;
};

/// A copyable no-argument callable returning R; copies share one holder,
/// released with the last copy (through the platform's RefCountManager).
template <typename R>
class function {
public:
    /// Wraps a plain function.
    explicit function(R (*p_pFunc)()) : m_spObj(new function_obj<R, R (*)()>(p_pFunc)) {}

    /// Wraps member function p_pFunc of p_pObj (not owned).
    template <typename T>
    function(T* p_pObj, R (T::*p_pFunc)())
        : m_spObj(new function_obj<R, bind_funcobj0<R, T>>(bind_funcobj0<R, T>{p_pFunc, p_pObj})) {}

    /// Shares other's holder (one more reference; throws QVRuntimeError on
    /// inconsistent bookkeeping).
    function(const function& other) : m_spObj(other.m_spObj) {}
    function& operator=(const function&) = delete;
    ~function() noexcept(false) {}

    /// Calls the callable. \return its result.
    R operator()() const { return (*m_spObj.get())(); }

private:
    SafePointer<function_obj_base<R>> m_spObj;
};
