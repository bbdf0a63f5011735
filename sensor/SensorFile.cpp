// Whole-file transfers between flash and memory: byte buffers, scheme rows
// and the version word. Each call opens, moves everything in one read or
// write, and closes; nothing is cached between calls.
#include "SensorFile.h"
#include "ISensorController.h"
#include "QVFile.h"
#include "SensorDebug.h"

namespace {

const unsigned char g_nWriteMode = QVFile::modeWrite | QVFile::modeTruncate;

// Paths are printed in reports; a null one must not reach printf.
const char* nameOf(const char* p_szName) { return p_szName ? p_szName : ""; }

}  // namespace

INT64 getFileLen(const char* file_name) {
    QVFile file;
    bool bOpen = file_name && file.open(file_name);
    SNS_ASSERT(bOpen, "file.open(file_name)", "file_name(%s)", nameOf(file_name));
    return file.getLength();
}

int loadFromFile(const char* file_name, char* data, INT64 file_len) {
    SNS_DBG_COLOUR(37, true, "open file:%s\n", nameOf(file_name));
    // A negative length would turn into a 4 GiB read into the caller's buffer.
    if (!file_name || !data || file_len < 0) return -1;
    QVFile file;
    if (!file.open(file_name)) return -1;
    s32 nSize = file.read(data, static_cast<u32>(file_len));
    if (static_cast<INT64>(nSize) != file_len) return -1;
    file.close();
    return nSize;
}

int saveToFile(char* file_name, char* data, INT64 file_len) {
    QVFile file;
    bool bOpen = file_name && file.open(file_name, g_nWriteMode);
    SNS_ASSERT(bOpen, "file.open(file_name, QVFile::modeWrite | QVFile::modeTruncate)", "file_name(%s)\n",
               nameOf(file_name));
    // A negative length would read 4 GiB past the caller's buffer.
    s32 nSize = (data && file_len >= 0) ? file.write(data, static_cast<u32>(file_len)) : -1;
    SNS_ASSERT(static_cast<INT64>(nSize) == file_len, "file_len == (nSize=file.write(data, file_len))",
               "file_len(%d)\n", static_cast<int>(file_len));
    file.close();
    return nSize;
}

int keyValFromFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum) {
    const INT64 nWant = static_cast<INT64>(sizeof(KeyVal)) * p_nKeyValNum;
    QVFile file;
    bool bOpen = file_name && file.open(file_name);
    SNS_ASSERT(bOpen, "file.open(file_name)", "file_name(%s)\n", nameOf(file_name));
    s32 nSize = p_pKeyVal ? file.read(p_pKeyVal, static_cast<u32>(nWant)) : -1;
    SNS_ASSERT(static_cast<INT64>(nSize) == nWant, "nSize == sizeof(KeyVal)*p_nKeyValNum",
               "file_name(%s) nSize(%d) sizeof(KeyVal) = %d, p_nKeyValNum(%d)\n", nameOf(file_name), nSize,
               static_cast<int>(sizeof(KeyVal)), static_cast<int>(p_nKeyValNum));
    file.close();
    return SNS_SUCCESS;
}

int keyValToFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum) {
    const INT64 nWant = static_cast<INT64>(sizeof(KeyVal)) * p_nKeyValNum;
    QVFile file;
    bool bOpen = file_name && file.open(file_name, g_nWriteMode);
    SNS_ASSERT(bOpen, "file.open(file_name, QVFile::modeWrite | QVFile::modeTruncate)", "file_name(%s)\n",
               nameOf(file_name));
    s32 nSize = (p_pKeyVal || nWant == 0) ? file.write(p_pKeyVal, static_cast<u32>(nWant)) : -1;
    SNS_ASSERT(static_cast<INT64>(nSize) == nWant, "nSize == sizeof(KeyVal)*p_nKeyValSum",
               "nSize(%d) sizeof(KeyVal) = %d, p_nKeyValNum(%d)\n", nSize, static_cast<int>(sizeof(KeyVal)),
               static_cast<int>(p_nKeyValNum));
    file.close();
    return SNS_SUCCESS;
}

int getVersion(u32* p_pnVersion) {
    if (!p_pnVersion) return -1;
    return loadFromFile(SNS_VERSION_FILE, reinterpret_cast<char*>(p_pnVersion), sizeof(u32)) > 0 ? SNS_SUCCESS : -1;
}

int setVersion(u32 p_nVersion) {
    char szPath[] = SNS_VERSION_FILE;
    return saveToFile(szPath, reinterpret_cast<char*>(&p_nVersion), sizeof(u32)) > 0 ? SNS_SUCCESS : -1;
}
