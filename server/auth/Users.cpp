// SPDX-License-Identifier: Apache-2.0
#include "auth/Users.h"
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include "auth/Crypto.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Keeps the list of users in a JSON file and answers who may log in and at which level. Reading
// goes through a bounded file read, the JSON parse and a check of each entry; saving writes a
// temporary file and renames it over the old one. Changes should go through authUpdateUsers, which
// holds a lock file across load, change and save, so two writers cannot lose each other's work.
// AuthUserStore serves readers from a cached list and loads again when the file's time, size or
// inode changes. The same name and password rules apply on load and on change.
const int USERS_SCHEMA = 1;
// Both limits count bytes. They are applied on load too, so lowering one makes a file with a
// longer name or password unreadable as a whole.
const size_t NAME_MAX_LEN = 32;
const size_t PASSWORD_MAX_LEN = 64;
// A users file is small: a few hundred users at most.
const off_t USERS_FILE_MAX = 1024 * 1024;

// Only ASCII letters change, whatever the locale; other bytes pass through as they are.
std::string lowered(const std::string& p_strText) {
    std::string strOut = p_strText;
    for (char& c : strOut) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return strOut;
}

// Reads errno, so it has to be called before anything else, such as close, can change it.
std::string sysError(const std::string& p_strWhat, const std::string& p_strPath) {
    return "cannot " + p_strWhat + " " + p_strPath + ": " + std::strerror(errno);
}

bool writeAll(int p_nFd, const std::string& p_strData) {
    size_t nDone = 0;
    while (nDone < p_strData.size()) {
        ssize_t nWritten = ::write(p_nFd, p_strData.data() + nDone, p_strData.size() - nDone);
        // A signal before any byte was written is no failure. A short write is none either: the
        // loop goes on from where it stopped.
        if (nWritten < 0 && errno == EINTR) continue;
        if (nWritten <= 0) return false;
        nDone += static_cast<size_t>(nWritten);
    }
    return true;
}

// Syncing a file does not make its directory entry durable; after a rename the folder needs a sync
// of its own.
bool syncFolder(const std::string& p_strFolder) {
    int nFd = ::open(p_strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nFd < 0) return false;
    bool bOk = ::fsync(nFd) == 0;
    ::close(nFd);
    return bOk;
}

// A missing file is a success with p_bMissing set, so the caller can tell a first start from a
// file it cannot read. A symbolic link as the last part of the path makes the open fail.
bool readFile(const std::string& p_strPath, bool& p_bMissing, std::string& p_strText, std::string& p_strError) {
    p_bMissing = false;
    int nFd = ::open(p_strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (nFd < 0) {
        if (errno == ENOENT) {
            p_bMissing = true;
            return true;
        }
        p_strError = sysError("read", p_strPath);
        return false;
    }
    struct stat stInfo = {};
    // The check is made on the open descriptor, so it concerns the very file that is read below,
    // even if the path is replaced meanwhile.
    if (::fstat(nFd, &stInfo) != 0 || !S_ISREG(stInfo.st_mode)) {
        ::close(nFd);
        p_strError = p_strPath + " is not a regular file";
        return false;
    }
    if (stInfo.st_size > USERS_FILE_MAX) {
        ::close(nFd);
        p_strError = p_strPath + " is too large for a users file";
        return false;
    }
    p_strText.clear();
    char aBuf[4096];
    for (;;) {
        ssize_t nRead = ::read(nFd, aBuf, sizeof aBuf);
        if (nRead < 0 && errno == EINTR) continue;
        if (nRead < 0) {
            // The message is built before close, which could change errno.
            p_strError = sysError("read", p_strPath);
            ::close(nFd);
            return false;
        }
        if (nRead == 0) break;
        p_strText.append(aBuf, static_cast<size_t>(nRead));
        // The file may grow after its size was taken, so the limit is held while reading too.
        if (p_strText.size() > static_cast<size_t>(USERS_FILE_MAX)) {
            ::close(nFd);
            p_strError = p_strPath + " is too large for a users file";
            return false;
        }
    }
    ::close(nFd);
    return true;
}

// One user entry of the file; false with the reason.
bool userFromJson(const json& p_objEntry, AuthUser& p_stUser, std::string& p_strWhy) {
    if (!p_objEntry.is_object()) {
        p_strWhy = "a user entry is not an object";
        return false;
    }
    // These checks must come first: on a const JSON object, operator[] with a key that is absent
    // is undefined, and get on another type throws.
    for (const char* szField : {"name", "level", "password"}) {
        auto it = p_objEntry.find(szField);
        if (it == p_objEntry.end() || !it->is_string()) {
            p_strWhy = std::string("a user entry has no text field \"") + szField + "\"";
            return false;
        }
    }
    p_stUser.strName = p_objEntry["name"].get<std::string>();
    p_stUser.strPassword = p_objEntry["password"].get<std::string>();
    std::string strWhy;
    if (!authValidName(p_stUser.strName, strWhy) || !authValidPassword(p_stUser.strPassword, strWhy)) {
        // The message names the user but not the password, as it ends up in error texts.
        p_strWhy = "user \"" + p_stUser.strName + "\": " + strWhy;
        return false;
    }
    if (!authParseLevel(p_objEntry["level"].get<std::string>(), p_stUser.eLevel)) {
        p_strWhy = "user \"" + p_stUser.strName + "\": no such level";
        return false;
    }
    return true;
}

}  // namespace

// These names are what save writes and authParseLevel compares with, so changing one makes
// existing files fail to load. A value outside the enum gets the name of the lowest level.
const char* authLevelName(AuthLevel p_eLevel) {
    switch (p_eLevel) {
    case AuthLevel::Administrator: return "administrator";
    case AuthLevel::Operator: return "operator";
    case AuthLevel::User: return "user";
    }
    return "user";
}

const char* authLevelOnvifName(AuthLevel p_eLevel) {
    switch (p_eLevel) {
    case AuthLevel::Administrator: return "Administrator";
    case AuthLevel::Operator: return "Operator";
    case AuthLevel::User: return "User";
    }
    return "User";
}

// Case does not matter, so the ONVIF spellings are read as well. The level is left alone on false.
// A new level has to be added to this list too, or files that hold it are refused.
bool authParseLevel(const std::string& p_strText, AuthLevel& p_eLevel) {
    const std::string strText = lowered(p_strText);
    for (AuthLevel eLevel : {AuthLevel::User, AuthLevel::Operator, AuthLevel::Administrator}) {
        if (strText == authLevelName(eLevel)) {
            p_eLevel = eLevel;
            return true;
        }
    }
    return false;
}

bool authValidName(const std::string& p_strName, std::string& p_strWhy) {
    if (p_strName.empty() || p_strName.size() > NAME_MAX_LEN) {
        p_strWhy = "a user name has 1 to " + std::to_string(NAME_MAX_LEN) + " characters";
        return false;
    }
    for (char c : p_strName) {
        // Only ASCII passes. A colon is refused, which HTTP Digest uses to separate name, realm
        // and password.
        bool bOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                   c == '-' || c == '@';
        if (!bOk) {
            p_strWhy = "a user name has only letters, digits and . _ - @";
            return false;
        }
    }
    return true;
}

bool authValidPassword(const std::string& p_strPassword, std::string& p_strWhy) {
    // Bytes are counted, not characters: 32 letters of two UTF-8 bytes each fill the 64.
    if (p_strPassword.empty() || p_strPassword.size() > PASSWORD_MAX_LEN) {
        p_strWhy = "a password has 1 to " + std::to_string(PASSWORD_MAX_LEN) + " bytes";
        return false;
    }
    if (!authValidUtf8(p_strPassword)) {
        p_strWhy = "a password is UTF-8 text";
        return false;
    }
    // The bytes must be unsigned here: where char is signed, the bytes of non-ASCII letters are
    // negative and would count as control characters.
    for (unsigned char c : p_strPassword) {
        if (c < 0x20 || c == 0x7F) {
            p_strWhy = "a password has no control characters";
            return false;
        }
    }
    return true;
}

std::string authUsersPath(const std::string& p_strRoot) {
    // The right side must stay relative: joining an absolute path would discard the root.
    return (fs::path(p_strRoot) / "mnt/mtd/code/config_file/users.json").string();
}

bool AuthUsers::load(const std::string& p_strPath, std::string& p_strError) {
    // The list is emptied first, so after any failure it holds no users and not the old ones.
    m_vecUsers.clear();
    bool bMissing = false;
    std::string strText;
    if (!readFile(p_strPath, bMissing, strText, p_strError)) return false;
    // No file means an empty list and success, which lets authUpdateUsers create the first user.
    if (bMissing) return true;
    // With exceptions turned off, bad JSON gives a discarded value, which the next line tests.
    json objDoc = json::parse(strText, nullptr, false);
    if (objDoc.is_discarded() || !objDoc.is_object()) {
        p_strError = p_strPath + " is not a users file (no JSON object)";
        return false;
    }
    auto itSchema = objDoc.find("schema");
    // The type is tested before the value is read, so a schema given as text is an error message
    // and not an exception.
    if (itSchema == objDoc.end() || !itSchema->is_number_integer() || itSchema->get<int64_t>() != USERS_SCHEMA) {
        p_strError = p_strPath + ": users file schema " + std::to_string(USERS_SCHEMA) + " expected";
        return false;
    }
    auto itUsers = objDoc.find("users");
    if (itUsers == objDoc.end() || !itUsers->is_array()) {
        p_strError = p_strPath + ": no \"users\" list";
        return false;
    }
    // Entries are gathered aside and taken over only when all are good: one bad entry refuses the
    // whole file.
    std::vector<AuthUser> vecUsers;
    for (const json& objEntry : *itUsers) {
        AuthUser stUser;
        std::string strWhy;
        if (!userFromJson(objEntry, stUser, strWhy)) {
            p_strError = p_strPath + ": " + strWhy;
            return false;
        }
        // find returns the first match, so a second entry of the same name would never be reached.
        // Names that differ only in case are different users.
        for (const AuthUser& stOther : vecUsers) {
            if (stOther.strName == stUser.strName) {
                p_strError = p_strPath + ": user \"" + stUser.strName + "\" is listed twice";
                return false;
            }
        }
        vecUsers.push_back(std::move(stUser));
    }
    m_vecUsers = std::move(vecUsers);
    return true;
}

bool AuthUsers::save(const std::string& p_strPath, std::string& p_strError) const {
    // Made an array explicitly, so that a list without users is written as [] and not as null,
    // which load would refuse.
    json objUsers = json::array();
    for (const AuthUser& stUser : m_vecUsers) {
        objUsers.push_back(
            {{"name", stUser.strName}, {"level", authLevelName(stUser.eLevel)}, {"password", stUser.strPassword}});
    }
    // dump throws on text that is not UTF-8; names and passwords were checked on load, add and
    // setPassword.
    const std::string strText = json{{"schema", USERS_SCHEMA}, {"users", objUsers}}.dump(2) + "\n";

    const fs::path objPath(p_strPath);
    // A bare file name has no parent, and syncFolder needs a folder to open.
    const std::string strFolder = objPath.parent_path().empty() ? "." : objPath.parent_path().string();
    std::error_code ec;
    // The error is not looked at here: if the folder could not be made, opening the temporary file
    // fails and gives the reason.
    fs::create_directories(strFolder, ec);
    // The temporary file lies beside the real one, as rename only works within one file system.
    const std::string strTmp = p_strPath + ".tmp";
    // A temporary file left by a crash may exist: it is replaced, never
    // followed (a link there must not send the passwords elsewhere).
    ::unlink(strTmp.c_str());
    // O_EXCL makes this fail if anything has appeared under the name since the unlink. The file is
    // never readable by others, not even before the fchmod.
    int nFd = ::open(strTmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (nFd < 0) {
        p_strError = sysError("write", strTmp);
        return false;
    }
    // The creation mode is masked by the umask; the file is 0600 whatever it is.
    bool bOk = ::fchmod(nFd, 0600) == 0 && writeAll(nFd, strText) && ::fsync(nFd) == 0;
    if (!bOk) p_strError = sysError("write", strTmp);
    // close may report a write error that came late. An earlier error keeps its message.
    if (::close(nFd) != 0 && bOk) {
        p_strError = sysError("write", strTmp);
        bOk = false;
    }
    // The data was synced before this point, so the name never moves to a file still being
    // written. Readers see the whole old list or the whole new one.
    if (bOk && ::rename(strTmp.c_str(), p_strPath.c_str()) != 0) {
        p_strError = sysError("replace", p_strPath);
        bOk = false;
    }
    if (!bOk) {
        ::unlink(strTmp.c_str());
        return false;
    }
    // The new file is already in place here, so false from this step does not mean that the old
    // list is still there.
    if (!syncFolder(strFolder)) {
        p_strError = sysError("sync the folder of", p_strPath);
        return false;
    }
    return true;
}

// Compares exactly, case included. The pointer leads into the list and must not be used after an
// add, a remove or a load.
const AuthUser* AuthUsers::find(const std::string& p_strName) const {
    for (const AuthUser& stUser : m_vecUsers) {
        if (stUser.strName == p_strName) return &stUser;
    }
    return nullptr;
}

// The cast is sound because this method is not const, so the list it points into may be changed.
AuthUser* AuthUsers::findMutable(const std::string& p_strName) {
    return const_cast<AuthUser*>(static_cast<const AuthUsers*>(this)->find(p_strName));
}

// False for an empty list. remove and setLevel do not ask it, so a caller that needs an
// administrator to remain has to.
bool AuthUsers::hasAdministrator() const {
    for (const AuthUser& stUser : m_vecUsers) {
        if (stUser.eLevel == AuthLevel::Administrator) return true;
    }
    return false;
}

// Changes the list in memory only, as do remove, setPassword and setLevel; save makes it last. On
// false the list is as before.
bool AuthUsers::add(const AuthUser& p_stUser, std::string& p_strError) {
    if (!authValidName(p_stUser.strName, p_strError) || !authValidPassword(p_stUser.strPassword, p_strError))
        return false;
    if (find(p_stUser.strName)) {
        p_strError = "user \"" + p_stUser.strName + "\" exists already";
        return false;
    }
    m_vecUsers.push_back(p_stUser);
    return true;
}

bool AuthUsers::remove(const std::string& p_strName, std::string& p_strError) {
    for (auto it = m_vecUsers.begin(); it != m_vecUsers.end(); ++it) {
        if (it->strName == p_strName) {
            // The erase invalidates the iterator, so the loop must end here; names are unique, so
            // there is no second match to look for.
            m_vecUsers.erase(it);
            return true;
        }
    }
    p_strError = "no user \"" + p_strName + "\"";
    return false;
}

bool AuthUsers::setPassword(const std::string& p_strName, const std::string& p_strPassword, std::string& p_strError) {
    AuthUser* pUser = findMutable(p_strName);
    if (!pUser) {
        p_strError = "no user \"" + p_strName + "\"";
        return false;
    }
    // Checked before the assignment, so a refused password leaves the old one in force.
    if (!authValidPassword(p_strPassword, p_strError)) return false;
    pUser->strPassword = p_strPassword;
    return true;
}

bool AuthUsers::setLevel(const std::string& p_strName, AuthLevel p_eLevel, std::string& p_strError) {
    AuthUser* pUser = findMutable(p_strName);
    if (!pUser) {
        p_strError = "no user \"" + p_strName + "\"";
        return false;
    }
    pUser->eLevel = p_eLevel;
    return true;
}

bool authUpdateUsers(const std::string& p_strPath, const std::function<bool(AuthUsers&, std::string&)>& p_fnChange,
                     std::string& p_strError) {
    const fs::path objPath(p_strPath);
    std::error_code ec;
    if (!objPath.parent_path().empty()) fs::create_directories(objPath.parent_path(), ec);
    // The lock is a file of its own because save replaces the users file: a lock on that would
    // stay with the old inode, and the next writer would lock the new one without waiting.
    const std::string strLock = p_strPath + ".lock";
    int nLock = ::open(strLock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (nLock < 0) {
        // The lock file's own fault, not the users file's.
        p_strError = sysError("open the lock file", strLock);
        return false;
    }
    // Waits until the lock is free and starts over after a signal. Each call opens the file anew,
    // so threads of one process exclude each other too, and a change function that calls
    // authUpdateUsers for the same path would wait forever.
    while (::flock(nLock, LOCK_EX) != 0) {
        if (errno != EINTR) {
            p_strError = sysError("take the lock", strLock);
            ::close(nLock);
            return false;
        }
    }
    AuthUsers objUsers;
    // Each step runs only if the one before succeeded: a file that cannot be read is not
    // overwritten, and a change function that returns false leaves the file untouched.
    bool bOk = objUsers.load(p_strPath, p_strError) && p_fnChange(objUsers, p_strError) &&
               objUsers.save(p_strPath, p_strError);
    ::close(nLock);  // releases the lock
    return bOk;
}

std::shared_ptr<const AuthUsers> AuthUserStore::users(std::string* p_pError) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    struct stat stInfo = {};
    // These values stay when stat fails, so a missing file has a stamp of its own and is not
    // loaded again on each call.
    int64_t nMtime = -2, nSize = -2, nInode = -2;
    // The stamp is taken before the load. If the file is replaced in between, the old stamp is
    // kept with the new list and the next call loads once more; the other order could keep an old
    // list for good.
    if (::stat(m_strPath.c_str(), &stInfo) == 0) {
        nMtime = static_cast<int64_t>(stInfo.st_mtim.tv_sec) * 1000000000 + stInfo.st_mtim.tv_nsec;
        nSize = static_cast<int64_t>(stInfo.st_size);
        nInode = static_cast<int64_t>(stInfo.st_ino);
    }
    // The inode catches a file put in place by rename even when time and size are equal. After a
    // failed load this path returns the empty list without setting p_pError.
    if (m_bLoaded && nMtime == m_nMtimeNs && nSize == m_nSize && nInode == m_nInode) return m_pUsers;
    // A new object is made for each load, so a list that a caller still holds stays as it was.
    auto pUsers = std::make_shared<AuthUsers>();
    std::string strError;
    m_strProblem.clear();
    if (!pUsers->load(m_strPath, strError)) {
        if (p_pError) *p_pError = strError;
        m_strProblem = strError;
        pUsers = std::make_shared<AuthUsers>();  // nobody can log in
    }
    // The stamp is stored after a failure too: a bad file is read again only once it changes.
    m_pUsers = pUsers;
    m_nMtimeNs = nMtime;
    m_nSize = nSize;
    m_nInode = nInode;
    m_bLoaded = true;
    return m_pUsers;
}

bool authCheckPassword(const AuthUsers& p_objUsers, const std::string& p_strName, const std::string& p_strPassword,
                       AuthLevel& p_eLevel) {
    const AuthUser* pUser = p_objUsers.find(p_strName);
    // An unknown name costs the same comparison as a known one.
    const std::string strStored = pUser ? pUser->strPassword : std::string(p_strPassword.size() + 1, '\0');
    // Hashing first gives both sides 32 bytes, so the comparison does not depend on how long the
    // stored password is.
    bool bSame = authSameSecret(authHash(AuthHash::Sha256, strStored), authHash(AuthHash::Sha256, p_strPassword));
    if (!pUser || !bSame) return false;
    p_eLevel = pUser->eLevel;
    return true;
}
