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
/// \return the length of the file (opened for reading), -1 when it cannot be
/// opened (reported). One open.
SNS_EXPORT INT64 getFileLen(const char* file_name);
/// Longest style or style-diversity text taken from flash: 4 MiB (the
/// sample's are under 20 KiB). A longer file is refused before anything is
/// allocated for it or read from it.
inline constexpr int SNS_STYLE_TEXT_MAX = 4 << 20;
/// Room for a text of p_nLen bytes and its terminator; false when p_nLen is
/// negative, above p_nMax, or the room would not fit a size_t.
SNS_EXPORT bool textRoom(INT64 p_nLen, INT64 p_nMax, size_t& p_nRoom);
/// Reads file_len bytes of the file into data (no terminator added).
/// \return file_len when exactly that many were read; -1 when the open
/// fails or the count differs. One read.
SNS_EXPORT int loadFromFile(const char* file_name, char* data, INT64 file_len);
/// Stores file_len bytes of data as the file, through a temporary file,
/// sync and rename (the old file or the new one survives a power cut).
/// \return the count written; failures are reported. One store.
SNS_EXPORT int saveToFile(char* file_name, char* data, INT64 file_len);
/// Reads p_nKeyValNum records of a scheme file into p_pKeyVal.
/// \return 0; a missing or short file shows only in reports. One read.
SNS_EXPORT int keyValFromFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum);
/// Stores p_nKeyValNum records as a scheme file (as saveToFile()).
/// \return 0; failures show only in reports. One store.
SNS_EXPORT int keyValToFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum);
/// Reads the layout version file into *p_pnVersion (set it to 0 first).
/// \return 0 when it was read, else -1. One read.
SNS_EXPORT int getVersion(u32* p_pnVersion);
/// Stores p_nVersion as the layout version file. \return 0 when it was
/// written, else -1. One store.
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
    /// Notes folder p_strDir for the batch's sync (what a store calls).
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
/// Merges the style-diversity text ui_styleDiversity (the entry matching
/// the module's detail fields) into the heap style text *ui_style, which is
/// replaced by the merged text. \return 0 in every case (failures are
/// reported). A parse and a print of the style.
SNS_EXPORT int mergeStyle(ModuleConfig* moduleConfig, char** ui_style, char* ui_styleDiversity);
/// Applies one merge operation op ("Delete", "Replace", "Add", ...) for the
/// tab with key tab_key to the parsed style. \return 0.
SNS_EXPORT int updateStyleTab(TiXmlDocument* doc_style, const char* op, const char* tab_key,
                              const TiXmlElement* new_tab);

// ---- dynamic style ----
/// Trims the style text szStyle by the ranges the ISP of camera
/// p_channelID (1-based) reports and prints the result into out.
/// \return 0 in every case. One ISP call for the command list and one per
/// ranged command.
SNS_EXPORT int getDnaStyle(int p_channelID, const char* szStyle, std::string& out, bool p_bShowWDRFalg);
/// Applies command cmd's range to every setting with that id under elem.
/// \return 0; -1 when an item without "index" was met.
SNS_EXPORT int doDnaStyle(TiXmlElement* elem, int cmd, const ia_dynamic_params_attr_st* range);
/// Sets node to the setting with id id under elem (untouched when none).
/// \return 0.
SNS_EXPORT int getNodebyCmdId(TiXmlElement* elem, int id, TiXmlElement*& node);
/// Reads the "value" of the setting with id id under elem into value.
/// \return 0.
SNS_EXPORT int getDnaValbyCmdId(TiXmlElement* elem, int id, int& value);
/// Sets "enable_list" on the setting with id id (112 or 128 only).
/// \return 0.
SNS_EXPORT int ModifyNodebyCmdId(TiXmlElement* elem, int id);
/// Removes node from its parent. \return 0; -1 when root or node is null.
SNS_EXPORT int DeleteNode(TiXmlElement* root, TiXmlElement* node);

// ---- factory row ----
/// Derives the factory row of camera p_channelID from the style text: the
/// style trimmed by the ISP's ranges, its settings in document order, each
/// value brought into range by the ISP. p_pKeyVal holds p_nCapacity entries
/// (countStyleSettings(p_szStyle) is always enough); settings beyond the
/// capacity are refused with a report. *p_pnKeyValNum receives the count.
/// \return 0. ISP calls as getDnaStyle() and one correction per setting.
SNS_EXPORT int getFctData(int p_channelID, char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, bool p_bShowWDRFalg,
                          u32 p_nCapacity);
/// Appends the settings under pRootNode to p_pKeyVal from position
/// *p_pnKeyValNum on (at most p_nCapacity in all) and advances the count.
/// \return 0.
SNS_EXPORT int style2KeyVal(TiXmlElement* pRootNode, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, u32 p_nCapacity);
/// getFctData() into an array of SNS_KEYVAL_ARRAY_ENTRIES entries.
SNS_EXPORT int getFctData(int p_channelID, char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, bool p_bShowWDRFalg);
/// style2KeyVal() into an array of SNS_KEYVAL_ARRAY_ENTRIES entries.
SNS_EXPORT int style2KeyVal(TiXmlElement* pRootNode, KeyVal* p_pKeyVal, u32* p_pnKeyValNum);
/// Number of "id" attributes in a style text, counted without parsing it
/// (init sizes its rows by it): an upper bound of the factory row's length
/// whatever ranges the ISP reports.
SNS_EXPORT u32 countStyleSettings(const char* p_szStyle);
