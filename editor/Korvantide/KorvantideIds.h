#pragma once
// The editor program's resource and command ids (one place).
#include <cstdint>

#include "platform/ui/app.h"

namespace tolvex::korvantide {

using ui::CommandId;

// Menus, templates, accelerators, toolbar.
inline constexpr uint32_t IDR_MAINFRAME = 128;
inline constexpr uint32_t IDR_KORVANTIDE_TYPE = 322;
inline constexpr uint32_t IDR_SEFLAYOUT_TYPE = 325;
inline constexpr uint32_t IDR_TEXTEDIT_TYPE = 329;
inline constexpr uint32_t IDR_TEXTEDIT_SRVR_EMB = 331;
inline constexpr uint32_t IDR_TEXTEDIT_SRVR_IP = 330;

// Dialogs, controls and bitmaps.
inline constexpr uint32_t IDD_ABOUTBOX = 100;
inline constexpr uint32_t IDD_SEF_FILE_QUERY = 290;
inline constexpr uint32_t IDB_QUERY_BANNER = 292;
inline constexpr uint32_t IDB_QUERY_OVERLAY = 293;
inline constexpr uint32_t IDD_SPLASH = 299;
inline constexpr uint32_t IDD_SRC_MAKER_OPTIONS = 320;
inline constexpr int32_t IDC_BUILD_LABEL_APP = 1011;
inline constexpr int32_t IDC_BUILD_LABEL_SDK = 1012;
inline constexpr int32_t IDC_BUILD_VALUE_APP = 1014;
inline constexpr int32_t IDC_BUILD_VALUE_SDK = 1015;
inline constexpr int32_t IDC_SEF_FILE_EDIT = 1052;
inline constexpr int32_t IDC_SEF_FILE_BROWSE = 1053;
inline constexpr int32_t IDC_LOGO = 1080;
inline constexpr int32_t IDC_NOTICE = 1083;
inline constexpr int32_t IDC_APP_NOTE = 1085;
inline constexpr int32_t IDC_BANNER_FRAME = 1086;
inline constexpr int32_t IDC_QUERY_LABEL = 1087;
inline constexpr int32_t IDC_SPLASH_TITLE = 1088;
inline constexpr int32_t IDC_OUTPUT_FILE = 1090;
inline constexpr int32_t IDC_KIND_TRANSLATE = 1091;
inline constexpr int32_t IDC_KIND_GENERATE = 1092;
inline constexpr int32_t IDC_KIND_TRANSACT_SQL = 1093;
inline constexpr int32_t IDC_SHOW_COMMENT = 1094;
inline constexpr int32_t IDC_GENERATOR_NAME = 1095;
inline constexpr int32_t IDC_KIND_DOC_SAMPLE = 1096;

// Commands of the editor's own (the framework's are in platform/ui/app.h).
inline constexpr CommandId ID_EDIT_UNDO = 57643;
inline constexpr CommandId ID_EDIT_CUT = 57635;
inline constexpr CommandId ID_EDIT_COPY = 57634;
inline constexpr CommandId ID_EDIT_PASTE = 57637;
inline constexpr CommandId ID_NEXT_PANE = 57680;
inline constexpr CommandId ID_PREV_PANE = 57681;
inline constexpr CommandId ID_TEST_ALL = 32772;
inline constexpr CommandId ID_TEST_1 = 33108;
inline constexpr CommandId ID_TOOL_ITEM_FIRST = 33110;
inline constexpr CommandId ID_TOOL_ITEM_LAST = 33130;
inline constexpr CommandId ID_DOCUMENT_LAYOUT = 33139;
inline constexpr uint32_t kRecentFileCount = 4;

// Strings.
inline constexpr uint32_t IDS_APP_TITLE = 57344;
inline constexpr uint32_t IDS_DOCUMENT_CHANGED = 61448;
inline constexpr const char* kRegistryKey = "Tolvex";
inline constexpr const char* kAppTitle = "Tolvex Korvantide";
// "SOFTWARE\" + registry key + "\" + application title + "\Settings" (HKCU).
inline constexpr const char* kSettingsKey = "SOFTWARE\\Tolvex\\Tolvex Korvantide\\Settings";
inline constexpr const char* kSefFileValue = "SefFile";
inline constexpr const char* kSmokeTestValue = "EnableSmokeTestingForKorvantide";
// The code generators (HKLM): one sub-key per generator, its "ProgID".
inline constexpr const char* kPlugInKey = "SOFTWARE\\Tolvex\\Korvantide\\Plug-In";
inline constexpr const char* kPlugInProgIdValue = "ProgID";
// The generator Test 1 creates.
inline constexpr const char* kSmokeTestProgId = "Tolvex_Pluvo_VB6.sefPluvoerator";
// Top-level menu texts the plug-in menus look for.
inline constexpr const char* kToolsMenuText = "&Tools";
inline constexpr const char* kTestMenuText = "Test";

// Window ids of the frames.
inline constexpr uint32_t kStatusBarId = 59393;
inline constexpr uint32_t kToolBarId = 59392;
inline constexpr uint32_t kSplitterId = 59648;

// The template document names the finders look for.
inline constexpr const char* kGuidelineDocName = "UNTITLED";
inline constexpr const char* kLayoutDocName = "SEFVIEW";
inline constexpr const char* kTextEditDocName = "TEXTED";

// Message-list severities.
enum Severity : int32_t { kNotify = 1, kWarning = 2, kSevere = 3, kSystem = 5 };

}  // namespace tolvex::korvantide
