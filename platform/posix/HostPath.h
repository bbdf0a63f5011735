// SPDX-License-Identifier: Apache-2.0
// The host path of one system path, for the POSIX services' own units.
// Every report of the library tests a path, so the usual cases cost no heap
// and no lock: at the root "/" the system path is used as it is, under a
// root set with setRoot() root and path are joined in the object itself.
// Only a path mapped by a hook, one that needs normalising or one too long
// for the object goes through a std::string.
#pragma once
#include <limits.h>
#include <string>

namespace posixplatform {

class HostPath {
public:
    explicit HostPath(const char* p_szSysPath);
    HostPath(const HostPath&) = delete;
    HostPath& operator=(const HostPath&) = delete;
    const char* c_str() const { return m_pPath; }
    std::string str() const { return m_pPath; }

private:
    const char* m_pPath = "";
    std::string m_strOwned;
    char m_szJoined[PATH_MAX];
};

// The root set by setRoot() ("/" when none was), without a copy: a root
// once set stays readable for the life of the process.
const char* rootText();

}  // namespace posixplatform
