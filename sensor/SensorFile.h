// SPDX-License-Identifier: Apache-2.0
/// \file
/// Storage of scheme rows and byte buffers, and the UI style pipeline:
/// merge with the diversity file, trimming by the ISP's ranges, factory row.
#pragma once
#include <string>
#include "SensorTypes.h"
#include "ia_ioctrl.h"
#include "sensor.h"

class TiXmlDocument;
class TiXmlElement;

// ---- files (formats in docs/file-formats.md) ----
SNS_EXPORT INT64 getFileLen(const char* file_name);
/// Longest style or style-diversity text taken from flash: 4 MiB (the
/// sample's are under 20 KiB). A longer file is refused before anything is
/// allocated for it or read from it.
inline constexpr int SNS_STYLE_TEXT_MAX = 4 << 20;
/// Room for a text of p_nLen bytes and its terminator; false when p_nLen is
/// negative, above p_nMax, or the room would not fit a size_t.
SNS_EXPORT bool textRoom(INT64 p_nLen, INT64 p_nMax, size_t& p_nRoom);
SNS_EXPORT int loadFromFile(const char* file_name, char* data, INT64 file_len);
SNS_EXPORT int saveToFile(char* file_name, char* data, INT64 file_len);
SNS_EXPORT int keyValFromFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum);
SNS_EXPORT int keyValToFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum);
SNS_EXPORT int getVersion(u32* p_pnVersion);
SNS_EXPORT int setVersion(u32 p_nVersion);
/// The temporary file a store of p_szName goes through in this process:
/// "<name>.tmp-<pid>", a name no other live process uses.
SNS_EXPORT std::string storeTmpName(const char* p_szName);
/// While a batch lives, the stores of its thread leave their folder's sync
/// to it, and sync() (or the end of its life) syncs each such folder once:
/// init makes one folder sync after its scheme files and the version file
/// are in place, instead of one per file. The files themselves are synced
/// by each store as before.
class SNS_EXPORT FolderSyncBatch {
public:
    FolderSyncBatch();
    ~FolderSyncBatch();
    FolderSyncBatch(const FolderSyncBatch&) = delete;
    FolderSyncBatch& operator=(const FolderSyncBatch&) = delete;
    /// Syncs the folders the stores left; true when each of them synced.
    bool sync();
    void add(const std::string& p_strDir);

private:
    FolderSyncBatch* m_pOuter;
    std::string m_arrDirs[4];  ///< the flash tree's folders: one in practice
    size_t m_nDirs = 0;
};
/// A row just read from p_szFileName keeps each record whose key is the one
/// p_pLayout holds at that position; every other position takes the file's
/// record of that key from elsewhere in the row, or else the layout's record,
/// with one report. The number of positions changed.
SNS_EXPORT u32 keyValMatchLayout(const char* p_szFileName, KeyVal* p_pRow, const KeyVal* p_pLayout, u32 p_nKeyValNum);

// ---- XML texts ----
/// Parses a NUL-terminated UTF-8 text (null: empty) into the document from a
/// copy with zero bytes after its end, so a text that ends inside a multi-byte
/// character is never read past its end. true when the text parsed.
SNS_EXPORT bool parseXmlText(TiXmlDocument& p_objDoc, const char* p_szText);

// ---- style merge ----
SNS_EXPORT int mergeStyle(ModuleConfig* moduleConfig, char** ui_style, char* ui_styleDiversity);
SNS_EXPORT int updateStyleTab(TiXmlDocument* doc_style, const char* op, const char* tab_key,
                              const TiXmlElement* new_tab);

// ---- dynamic style ----
SNS_EXPORT int getDnaStyle(int p_channelID, const char* szStyle, std::string& out, bool p_bShowWDRFalg);
SNS_EXPORT int doDnaStyle(TiXmlElement* elem, int cmd, const ia_dynamic_params_attr_st* range);
SNS_EXPORT int getNodebyCmdId(TiXmlElement* elem, int id, TiXmlElement*& node);
SNS_EXPORT int getDnaValbyCmdId(TiXmlElement* elem, int id, int& value);
SNS_EXPORT int ModifyNodebyCmdId(TiXmlElement* elem, int id);
SNS_EXPORT int DeleteNode(TiXmlElement* root, TiXmlElement* node);

// ---- factory row ----
/// p_pKeyVal holds p_nCapacity entries (countStyleSettings(p_szStyle) is
/// always enough); settings beyond the capacity are refused with a report.
SNS_EXPORT int getFctData(int p_channelID, char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, bool p_bShowWDRFalg,
                          u32 p_nCapacity);
SNS_EXPORT int style2KeyVal(TiXmlElement* pRootNode, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, u32 p_nCapacity);
/// The same into arrays of SNS_KEYVAL_ARRAY_ENTRIES entries.
SNS_EXPORT int getFctData(int p_channelID, char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, bool p_bShowWDRFalg);
SNS_EXPORT int style2KeyVal(TiXmlElement* pRootNode, KeyVal* p_pKeyVal, u32* p_pnKeyValNum);
/// Number of "id" attributes in a style text, counted without parsing it
/// (init sizes its rows by it): an upper bound of the factory row's length
/// whatever ranges the ISP reports.
SNS_EXPORT u32 countStyleSettings(const char* p_szStyle);
