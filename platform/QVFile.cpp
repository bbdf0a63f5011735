// Whole-file access under the file-system root.
#include "QVFile.h"
#include <climits>
#include <filesystem>
#include <sys/stat.h>
#include "FsRoot.h"

namespace {

// A camera's flash tree has its folders; a fresh sandbox does not, so a
// write-open creates the missing parents.
void makeParents(const std::string& p_strHostPath) {
    // A bare file name such as "a.txt" has no parent part, so there is nothing to create.
    std::filesystem::path objParent = std::filesystem::path(p_strHostPath).parent_path();
    if (objParent.empty()) return;
    // The error_code overload keeps a failed creation from throwing; the failure shows up when
    // open() finds that fopen gives null.
    std::error_code ec;
    std::filesystem::create_directories(objParent, ec);
}

// Write alone gives "r+b", which keeps the old content and starts at offset 0; write with truncate
// gives "wb", and adding read makes it "w+b". Truncate without write is ignored and opens "rb".
const char* fopenMode(unsigned char p_nMode) {
    if (!(p_nMode & QVFile::modeWrite)) return "rb";
    return (p_nMode & QVFile::modeTruncate) ? ((p_nMode & QVFile::modeRead) ? "w+b" : "wb") : "r+b";
}

}  // namespace

QVFile::~QVFile() { close(); }

int QVFile::open(const char* p_szName, unsigned char p_nMode) {
    // Runs before the arguments are checked, so even a rejected open leaves the object with no
    // file.
    close();
    if (p_szName == nullptr || *p_szName == '\0') return 0;
    if (!(p_nMode & (modeRead | modeWrite))) return 0;
    std::string strHost = fsroot::map(p_szName);
    if (p_nMode & modeWrite) makeParents(strHost);
    m_pFile = std::fopen(strHost.c_str(), fopenMode(p_nMode));
    // Writing without truncation into a file that does not exist yet creates it.
    if (m_pFile == nullptr && (p_nMode & modeWrite) && !(p_nMode & modeTruncate))
        m_pFile = std::fopen(strHost.c_str(), "w+b");
    return m_pFile != nullptr ? 1 : 0;
}

s32 QVFile::read(void* p_pBuf, u32 p_nCount) {
    if (m_pFile == nullptr || (p_pBuf == nullptr && p_nCount != 0)) return -1;
    // The count is returned as s32, so a request for 3,000,000,000 bytes is capped at
    // 2,147,483,647.
    size_t nCount = p_nCount > static_cast<u32>(INT_MAX) ? static_cast<size_t>(INT_MAX) : p_nCount;
    return static_cast<s32>(std::fread(p_pBuf, 1, nCount, m_pFile));
}

s32 QVFile::write(const void* p_pBuf, u32 p_nCount) {
    if (m_pFile == nullptr || (p_pBuf == nullptr && p_nCount != 0)) return -1;
    size_t nCount = p_nCount > static_cast<u32>(INT_MAX) ? static_cast<size_t>(INT_MAX) : p_nCount;
    return static_cast<s32>(std::fwrite(p_pBuf, 1, nCount, m_pFile));
}

INT64 QVFile::getLength() {
    if (m_pFile == nullptr) return -1;
    // Pushes buffered writes to the descriptor first, as fstat would not count them.
    std::fflush(m_pFile);
    struct stat stInfo;
    if (fstat(fileno(m_pFile), &stInfo) != 0) return -1;
    return static_cast<INT64>(stInfo.st_size);
}

std::string QVFile::ReadOneLine(FILE* p_pFile) {
    std::string strLine;
    if (p_pFile == nullptr) return strLine;
    // Kept as int so that a 0xFF byte stays distinct from EOF.
    int nChar;
    while ((nChar = std::fgetc(p_pFile)) != EOF && nChar != '\n') strLine.push_back(static_cast<char>(nChar));
    // "ab\r\n" gives "ab". An empty result can mean a blank line, end of file or a null stream.
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    return strLine;
}

void QVFile::close() {
    if (m_pFile != nullptr) std::fclose(m_pFile);
    m_pFile = nullptr;
}
