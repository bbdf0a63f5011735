// SPDX-License-Identifier: Apache-2.0
/// \file
/// Copyable no-argument callables returning int whose copies share one heap
/// holder through SafePointer. GThread takes its run functions in this form.
#pragma once
#include "SafePointer.h"

template <typename R>
class function_obj_base {
public:
    virtual ~function_obj_base() {}
    virtual R operator()() = 0;
};

template <typename R, typename T>
struct bind_funcobj0 {
    R (T::*m_pFunc)();
    T* m_pObj;
};

template <typename R, typename F>
class function_obj;

template <typename R>
class function_obj<R, R (*)()> : public function_obj_base<R> {
public:
    explicit function_obj(R (*p_pFunc)()) : m_pFunc(p_pFunc) {}
    ~function_obj() override {}
    R operator()() override { return m_pFunc(); }

private:
    R (*m_pFunc)();
};

template <typename R, typename T>
class function_obj<R, bind_funcobj0<R, T>> : public function_obj_base<R> {
public:
    explicit function_obj(const bind_funcobj0<R, T>& p_objBind) : m_objBind(p_objBind) {}
    ~function_obj() override {}
    R operator()() override { return (m_objBind.m_pObj->*m_objBind.m_pFunc)(); }

private:
    bind_funcobj0<R, T> m_objBind;
};

template <typename R>
class function {
public:
    explicit function(R (*p_pFunc)()) : m_spObj(new function_obj<R, R (*)()>(p_pFunc)) {}

    template <typename T>
    function(T* p_pObj, R (T::*p_pFunc)())
        : m_spObj(new function_obj<R, bind_funcobj0<R, T>>(bind_funcobj0<R, T>{p_pFunc, p_pObj})) {}

    function(const function& other) : m_spObj(other.m_spObj) {}
    function& operator=(const function&) = delete;
    ~function() noexcept(false) {}

    R operator()() const { return (*m_spObj.get())(); }

private:
    SafePointer<function_obj_base<R>> m_spObj;
};
