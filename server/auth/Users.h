// SPDX-License-Identifier: Apache-2.0
// The camera's users: a name, a level and a password each, kept in the
// users file of the work folder (format and what is stored:
// docs/web-console.md). Shared by the web console and the ONVIF service.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The user levels of ONVIF (tt:UserLevel), lowest first, so a level
// compares as a right: an Administrator may do what an Operator may.
enum class AuthLevel { User = 0, Operator = 1, Administrator = 2 };

// "administrator", "operator", "user": the users file's and the tool's words.
const char* authLevelName(AuthLevel p_eLevel);
// ONVIF's spelling: "Administrator", "Operator", "User".
const char* authLevelOnvifName(AuthLevel p_eLevel);
// Either spelling, any case. False for anything else.
bool authParseLevel(const std::string& p_strText, AuthLevel& p_eLevel);

struct AuthUser {
    std::string strName;
    AuthLevel eLevel = AuthLevel::User;
    std::string strPassword;
};

// A user name: 1 to 32 letters, digits and . _ - @ (no blank, no quote, no
// colon: it goes into HTTP headers and into "name:realm:password").
bool authValidName(const std::string& p_strName, std::string& p_strWhy);
// A password: 1 to 64 bytes of UTF-8 without control characters.
bool authValidPassword(const std::string& p_strPassword, std::string& p_strWhy);

// The users file of a work folder: ROOT/mnt/mtd/code/config_file/users.json.
std::string authUsersPath(const std::string& p_strRoot);

// The contents of a users file.
class AuthUsers {
public:
    // Reads p_strPath; a missing file is no users (true). False with
    // p_strError set for a file that cannot be read or is not a users file.
    bool load(const std::string& p_strPath, std::string& p_strError);
    // Writes p_strPath with mode 0600 through a temporary file that is
    // synced and renamed over it, so a crash leaves the old or the new file.
    bool save(const std::string& p_strPath, std::string& p_strError) const;

    const std::vector<AuthUser>& users() const { return m_vecUsers; }
    const AuthUser* find(const std::string& p_strName) const;
    bool hasAdministrator() const;

    // False with p_strError set: a bad name or password, a name taken.
    bool add(const AuthUser& p_stUser, std::string& p_strError);
    // False when no user has that name.
    bool remove(const std::string& p_strName, std::string& p_strError);
    bool setPassword(const std::string& p_strName, const std::string& p_strPassword, std::string& p_strError);
    bool setLevel(const std::string& p_strName, AuthLevel p_eLevel, std::string& p_strError);

private:
    AuthUser* findMutable(const std::string& p_strName);
    std::vector<AuthUser> m_vecUsers;
};

// Reads, changes and writes the users file under an exclusive lock
// (p_strPath + ".lock"), so two tools changing it at once lose nothing.
// p_fnChange returns false with p_strError set to leave the file as it was.
bool authUpdateUsers(const std::string& p_strPath, const std::function<bool(AuthUsers&, std::string&)>& p_fnChange,
                     std::string& p_strError);

// The users file as a server reads it: loaded once, read again when the
// file changed (a password set while the server runs counts at once).
// Safe from any thread.
class AuthUserStore {
public:
    explicit AuthUserStore(std::string p_strPath) : m_strPath(std::move(p_strPath)) {}
    // The users as the file holds them now. A file that cannot be read or
    // is no users file lets nobody in (p_pError then says why, once per
    // change of the file): a broken edit never keeps a removed user in.
    std::shared_ptr<const AuthUsers> users(std::string* p_pError = nullptr);
    const std::string& path() const { return m_strPath; }
    // Why the file as last read lets nobody in; empty while it is sound. A
    // login refused for it is the file's fault, not the client's.
    std::string problem() {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        return m_strProblem;
    }

private:
    std::string m_strPath;
    std::mutex m_objLock;
    std::shared_ptr<const AuthUsers> m_pUsers;
    std::string m_strProblem;
    int64_t m_nMtimeNs = -1;
    int64_t m_nSize = -1;
    int64_t m_nInode = -1;
    bool m_bLoaded = false;
};

// The checks the protocols share. Each answers the user's level only for
// a user that exists and whose password matches; comparisons take the same
// time wherever the texts differ.
bool authCheckPassword(const AuthUsers& p_objUsers, const std::string& p_strName, const std::string& p_strPassword,
                       AuthLevel& p_eLevel);
