// SPDX-License-Identifier: Apache-2.0
// The users file: what is kept, how it is written (mode 0600, crash-safe,
// never through a link) and which files are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>
#include "auth/Users.h"
#include "SensorFixture.h"

namespace fs = std::filesystem;

namespace {

// Drives the user list, its file and the password check together inside a sandboxed directory
// tree. Users go into an AuthUsers in memory, save puts them on disk, and a separate AuthUsers
// loads them back, so the checks see what the file really holds. authUpdateUsers makes its changes
// through a callback on the list, and AuthUserStore is asked again after each change on disk.
// Failures come back as false plus a text in an error string, and several tests match that text.
class UsersFileTest : public SandboxTest {
protected:
    std::string usersPath() const { return authUsersPath(m_strRoot); }
    // Goes round AuthUsers::save so that malformed text can be planted. The parent folder is made
    // first because an ofstream creates no directories, and the temporary stream closes at the end
    // of its statement, so the text is on disk before a following load.
    void writeUsers(const std::string& p_strText) const {
        fs::create_directories(fs::path(usersPath()).parent_path());
        std::ofstream(usersPath(), std::ios::binary | std::ios::trunc) << p_strText;
    }
    // Static, so the lambdas handed to authUpdateUsers can call it without capturing the fixture.
    static AuthUser user(const std::string& p_strName, AuthLevel p_eLevel, const std::string& p_strPassword) {
        AuthUser stUser;
        stUser.strName = p_strName;
        stUser.eLevel = p_eLevel;
        stUser.strPassword = p_strPassword;
        return stUser;
    }
};

TEST_F(UsersFileTest, KeepsNamesLevelsAndPasswordsAndWritesMode0600WhateverTheUmask) {
    AuthUsers objUsers;
    std::string strError;
    ASSERT_TRUE(objUsers.load(usersPath(), strError)) << strError;  // no file: nobody
    EXPECT_TRUE(objUsers.users().empty());
    ASSERT_TRUE(objUsers.add(user("admin", AuthLevel::Administrator, "s3cret pass"), strError)) << strError;
    ASSERT_TRUE(objUsers.add(user("op", AuthLevel::Operator, "p\xc3\xa4ss"), strError)) << strError;
    // This password holds a quote at both ends and a backslash, characters JSON must escape, so it
    // only survives the round trip if writing and reading agree on escaping.
    ASSERT_TRUE(objUsers.add(user("viewer", AuthLevel::User, "\"quoted\\\""), strError)) << strError;
    // With a umask of 0 no permission bit is masked out, so the mode must come from save itself.
    // The umask belongs to the whole process, hence the result is kept in bSaved and the old mask
    // restored before an assertion can leave the test.
    mode_t nOld = ::umask(0);
    bool bSaved = objUsers.save(usersPath(), strError);
    ::umask(nOld);
    ASSERT_TRUE(bSaved) << strError;

    struct stat stInfo = {};
    ASSERT_EQ(0, ::stat(usersPath().c_str(), &stInfo));
    // The mask 07777 also covers the setuid, setgid and sticky bits, so the mode has to be exactly
    // 0600.
    EXPECT_EQ(0600u, stInfo.st_mode & 07777);
    EXPECT_FALSE(fs::exists(usersPath() + ".tmp"));

    AuthUsers objAgain;
    ASSERT_TRUE(objAgain.load(usersPath(), strError)) << strError;
    ASSERT_EQ(3u, objAgain.users().size());
    EXPECT_EQ(AuthLevel::Operator, objAgain.find("op")->eLevel);
    EXPECT_EQ("p\xc3\xa4ss", objAgain.find("op")->strPassword);
    EXPECT_EQ("\"quoted\\\"", objAgain.find("viewer")->strPassword);
    EXPECT_TRUE(objAgain.hasAdministrator());
    ASSERT_TRUE(objAgain.remove("admin", strError));
    EXPECT_FALSE(objAgain.hasAdministrator());
    EXPECT_FALSE(objAgain.remove("admin", strError));
    EXPECT_EQ("no user \"admin\"", strError);
    // Level and password differ from the stored "op"; the name alone makes it a duplicate.
    EXPECT_FALSE(objAgain.add(user("op", AuthLevel::User, "x"), strError));
    EXPECT_EQ("user \"op\" exists already", strError);
}

TEST_F(UsersFileTest, ALinkOrLeftoverAtTheTemporaryNameIsReplacedNotFollowed) {
    // A crash between writing and renaming leaves the temporary file; a
    // link planted there must not carry the passwords elsewhere.
    const std::string strOutside = path("/elsewhere.txt");
    writeFile("/elsewhere.txt", "untouched");
    fs::create_directories(fs::path(usersPath()).parent_path());
    fs::create_symlink(strOutside, usersPath() + ".tmp");
    AuthUsers objUsers;
    std::string strError;
    ASSERT_TRUE(objUsers.add(user("admin", AuthLevel::Administrator, "pw"), strError));
    ASSERT_TRUE(objUsers.save(usersPath(), strError)) << strError;
    EXPECT_EQ("untouched", readFile("/elsewhere.txt"));
    // Renaming a link moves the link itself, so a save that wrote through it would have changed
    // the outside file and left a link as the users file.
    EXPECT_FALSE(fs::is_symlink(usersPath() + ".tmp"));

    // The users file itself as a link is refused when read.
    fs::remove(usersPath());
    fs::create_symlink(strOutside, usersPath());
    EXPECT_FALSE(objUsers.load(usersPath(), strError));
}

TEST_F(UsersFileTest, RefusesFilesThatAreNotUsersFiles) {
    struct Case {
        const char* szText;
        // Part of the expected error text; the wording around it is free.
        const char* szWhy;
    };
    // Each row breaks one rule, going from the outermost value inwards: the object, the schema,
    // the list, an entry, then its fields and the names' uniqueness.
    const Case aCases[] = {
        {"", "no JSON object"},
        {"[]", "no JSON object"},
        {"{\"users\": []}", "schema 1 expected"},
        {"{\"schema\": 2, \"users\": []}", "schema 1 expected"},
        {"{\"schema\": 1}", "no \"users\" list"},
        {"{\"schema\": 1, \"users\": [3]}", "not an object"},
        {"{\"schema\": 1, \"users\": [{\"name\": \"a\", \"level\": \"user\"}]}", "no text field \"password\""},
        {"{\"schema\": 1, \"users\": [{\"name\": \"a\", \"level\": \"root\", \"password\": \"p\"}]}", "no such level"},
        {"{\"schema\": 1, \"users\": [{\"name\": \"a b\", \"level\": \"user\", \"password\": \"p\"}]}",
         "only letters, digits"},
        {"{\"schema\": 1, \"users\": [{\"name\": \"a\", \"level\": \"user\", \"password\": \"\"}]}", "1 to 64 bytes"},
        {"{\"schema\": 1, \"users\": [{\"name\": \"a\", \"level\": \"user\", \"password\": \"p\"},"
         " {\"name\": \"a\", \"level\": \"operator\", \"password\": \"q\"}]}",
         "listed twice"},
    };
    for (const Case& stCase : aCases) {
        writeUsers(stCase.szText);
        AuthUsers objUsers;
        std::string strError;
        EXPECT_FALSE(objUsers.load(usersPath(), strError)) << stCase.szText;
        EXPECT_NE(std::string::npos, strError.find(stCase.szWhy)) << stCase.szText << " -> " << strError;
        // Nothing is loaded in part: in the last row the first "a" is valid by itself, yet the
        // list stays empty.
        EXPECT_TRUE(objUsers.users().empty()) << stCase.szText;
    }
}

TEST(UserNames, NamesPasswordsAndLevelsAsTheProtocolsCarryThem) {
    // Serves both tables below; in the second one szName holds a password.
    struct Case {
        const char* szName;
        bool bOk;
    };
    // The last name has 26 letters and 7 digits, 33 characters, and is refused for its length
    // alone.
    const Case aNames[] = {{"admin", true},     {"a.b_c-d@e", true}, {"", false},
                           {"a:b", false},      {"a\"b", false},     {"a b", false},
                           {"\xc3\xa4", false}, {"x\n", false},      {"abcdefghijklmnopqrstuvwxyz0123456", false}};
    std::string strWhy;
    for (const Case& stCase : aNames) EXPECT_EQ(stCase.bOk, authValidName(stCase.szName, strWhy)) << stCase.szName;
    // Spaces and well-formed UTF-8 pass, control characters including DEL (0x7f) do not. The last
    // two are broken UTF-8: a lead byte without its continuation byte, and an encoded surrogate
    // (U+D800).
    const Case aPasswords[] = {{"p", true},         {"with space", true},   {"\xc3\xa4", true},
                               {"", false},         {"tab\there", false},   {"nul\x7f", false},
                               {"\xc3\x28", false}, {"\xed\xa0\x80", false}};
    for (const Case& stCase : aPasswords)
        EXPECT_EQ(stCase.bOk, authValidPassword(stCase.szName, strWhy)) << stCase.szName;
    // One byte over the limit of 64.
    EXPECT_FALSE(authValidPassword(std::string(65, 'x'), strWhy));

    AuthLevel eLevel = AuthLevel::User;
    EXPECT_TRUE(authParseLevel("Administrator", eLevel));
    EXPECT_EQ(AuthLevel::Administrator, eLevel);
    EXPECT_TRUE(authParseLevel("OPERATOR", eLevel));
    EXPECT_EQ(AuthLevel::Operator, eLevel);
    // Parsing ignores case but wants a whole level name, so the short form "admin" fails as well.
    EXPECT_FALSE(authParseLevel("anonymous", eLevel));
    EXPECT_FALSE(authParseLevel("admin", eLevel));
    EXPECT_STREQ("Operator", authLevelOnvifName(AuthLevel::Operator));
    // The enumerators are ordered by rank, so levels can be compared with <.
    EXPECT_LT(AuthLevel::Operator, AuthLevel::Administrator);
}

TEST_F(UsersFileTest, UpdatesUnderTheLockLoseNoChangeAndARefusedChangeWritesNothing) {
    std::string strError;
    // No file exists yet: the callback starts from an empty list and the update creates the file.
    ASSERT_TRUE(authUpdateUsers(
        usersPath(),
        [](AuthUsers& p_objUsers, std::string& p_strError) {
            return p_objUsers.add(user("admin", AuthLevel::Administrator, "pw"), p_strError);
        },
        strError))
        << strError;
    const std::string strBefore = readFile("/mnt/mtd/code/config_file/users.json");
    EXPECT_FALSE(authUpdateUsers(
        usersPath(),
        [](AuthUsers& p_objUsers, std::string& p_strError) {
            return p_objUsers.add(user("admin", AuthLevel::User, "other"), p_strError);
        },
        strError));
    // The text that add put into p_strError inside the callback reaches the caller unchanged.
    EXPECT_EQ("user \"admin\" exists already", strError);
    EXPECT_EQ(strBefore, readFile("/mnt/mtd/code/config_file/users.json"));

    // Eight writers at once: each read-change-write sees the others' users.
    std::vector<std::thread> vecThreads;
    std::atomic<int> nFailed{0};
    for (int i = 0; i < 8; ++i) {
        // i is captured by value because the loop goes on changing it while the threads run. The
        // other captures are references, which hold because all threads are joined before those
        // locals go away.
        vecThreads.emplace_back([&, i]() {
            std::string strWhy;
            bool bOk = authUpdateUsers(
                usersPath(),
                [i](AuthUsers& p_objUsers, std::string& p_strError) {
                    // Names u0 to u7 are distinct, so no writer can fail on a duplicate.
                    return p_objUsers.add(user("u" + std::to_string(i), AuthLevel::User, "pw"), p_strError);
                },
                strWhy);
            if (!bOk) ++nFailed;
        });
    }
    for (std::thread& objThread : vecThreads) objThread.join();
    EXPECT_EQ(0, nFailed.load());
    AuthUsers objUsers;
    ASSERT_TRUE(objUsers.load(usersPath(), strError)) << strError;
    // The admin from above plus eight writers makes 9. If two writers could read the same list,
    // the later save would drop the other's user and the count would be lower.
    EXPECT_EQ(9u, objUsers.users().size());
}

TEST_F(UsersFileTest, TheStoreFollowsTheFileAndABrokenFileLetsNobodyIn) {
    AuthUserStore objStore(usersPath());
    std::string strError;
    // A missing file counts as an empty list, not as an error.
    EXPECT_TRUE(objStore.users(&strError)->users().empty());
    EXPECT_TRUE(strError.empty()) << strError;

    AuthUsers objUsers;
    ASSERT_TRUE(objUsers.add(user("admin", AuthLevel::Administrator, "first"), strError));
    ASSERT_TRUE(objUsers.save(usersPath(), strError)) << strError;
    auto pUsers = objStore.users(&strError);
    AuthLevel eLevel = AuthLevel::User;
    EXPECT_TRUE(authCheckPassword(*pUsers, "admin", "first", eLevel));
    EXPECT_EQ(AuthLevel::Administrator, eLevel);

    ASSERT_TRUE(objUsers.setPassword("admin", "second", strError));
    ASSERT_TRUE(objUsers.save(usersPath(), strError)) << strError;
    // The same store object picks up the new password without being told to reload.
    pUsers = objStore.users(&strError);
    EXPECT_FALSE(authCheckPassword(*pUsers, "admin", "first", eLevel));
    EXPECT_TRUE(authCheckPassword(*pUsers, "admin", "second", eLevel));

    // Cut off after the name, so the text still mentions admin but is not complete JSON.
    writeUsers("{\"schema\": 1, \"users\": [{\"name\": \"admin\"");
    pUsers = objStore.users(&strError);
    EXPECT_NE(std::string::npos, strError.find("not a users file")) << strError;
    // The last good list is not kept as a fallback: "second" was accepted just before and is now
    // refused.
    EXPECT_FALSE(authCheckPassword(*pUsers, "admin", "second", eLevel));
}

TEST(PasswordCheck, NeedsTheUserAndTheWholePassword) {
    AuthUsers objUsers;
    std::string strError;
    AuthUser stUser;
    stUser.strName = "op";
    stUser.eLevel = AuthLevel::Operator;
    stUser.strPassword = "secret";
    ASSERT_TRUE(objUsers.add(stUser, strError));
    AuthLevel eLevel = AuthLevel::User;
    EXPECT_TRUE(authCheckPassword(objUsers, "op", "secret", eLevel));
    EXPECT_EQ(AuthLevel::Operator, eLevel);
    // A prefix, an extra space, another case and the password followed by more text all fail,
    // which rules out comparing only the length of the shorter string.
    for (const char* szWrong : {"", "secre", "secret ", "Secret", "secretsecret"})
        EXPECT_FALSE(authCheckPassword(objUsers, "op", szWrong, eLevel)) << szWrong;
    EXPECT_FALSE(authCheckPassword(objUsers, "nobody", "secret", eLevel));
    // An unknown name must not match an empty password either.
    EXPECT_FALSE(authCheckPassword(objUsers, "nobody", "", eLevel));
}

}  // namespace
