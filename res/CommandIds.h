// Numeric command ids: a menu item, its accelerator and its toolbar button share one id.
#pragma once

namespace mivo {

using CommandId = int;

inline constexpr CommandId ID_SEPARATOR = 0;
inline constexpr CommandId ID_FILE_NEW = 57600;
inline constexpr CommandId ID_FILE_OPEN = 57601;
inline constexpr CommandId ID_FILE_SAVE = 57603;
inline constexpr CommandId ID_FILE_SAVE_AS = 57604;
inline constexpr CommandId ID_FILE_PRINT_SETUP = 57606;
inline constexpr CommandId ID_FILE_PRINT = 57607;
inline constexpr CommandId ID_FILE_PRINT_PREVIEW = 57608;
inline constexpr CommandId ID_FILE_MRU_FILE1 = 57616;
inline constexpr CommandId ID_FILE_MRU_LAST = 57631; // the range the recent-file entries may use
inline constexpr CommandId ID_EDIT_COPY = 57634;
inline constexpr CommandId ID_EDIT_CUT = 57635;
inline constexpr CommandId ID_EDIT_PASTE = 57637;
inline constexpr CommandId ID_EDIT_UNDO = 57643;
inline constexpr CommandId ID_APP_ABOUT = 57664;
inline constexpr CommandId ID_APP_EXIT = 57665;
inline constexpr CommandId ID_HELP_INDEX = 57666;
inline constexpr CommandId ID_HELP_USING = 57667;
inline constexpr CommandId ID_CONTEXT_HELP = 57668;
inline constexpr CommandId ID_VIEW_TOOLBAR = 59392;
inline constexpr CommandId ID_VIEW_STATUS_BAR = 59393;
inline constexpr CommandId ID_CONV = 32000;

// The frame's bars carry the ids of the commands that show and hide them.
inline constexpr CommandId AFX_IDW_TOOLBAR = ID_VIEW_TOOLBAR;
inline constexpr CommandId AFX_IDW_STATUS_BAR = ID_VIEW_STATUS_BAR;

// Shared by the menu, the accelerator table, the icon, the toolbar bitmap and the
// document template string.
inline constexpr int IDR_MAINFRAME = 100;
inline constexpr int IDD_ABOUTBOX = 101;

} // namespace mivo
