// The viewer's resources as data: string table, menu, accelerators, toolbar and status
// bar layout, template string. Images live beside this file in mivo.qrc.
#pragma once

#include "CommandIds.h"

#include <QKeyCombination>
#include <QString>

#include <span>

namespace mivo::res {

// String 57344, the application name: the caption of every message box.
inline constexpr int IDS_APP_NAME = 57344;
inline constexpr const char* kAppName = "Mivo Windows Application";

// Template string 100: window title, document name, file-new name, filter name,
// filter extension.
inline constexpr const char* kDocTemplate = "MIVO\nmivo\n\npcd File (*.pcd)\n.pcd";

enum class DocStringIndex { WindowTitle = 0, DocName = 1, FileNewName = 2, FilterName = 3, FilterExt = 4 };
QString GetDocString(DocStringIndex index);

// The string of an id ("prompt\ntooltip" for commands), or an empty string.
QString LoadResString(int id);
QString CommandPrompt(CommandId id);  // the part before the line break
QString CommandTooltip(CommandId id); // the part after it, or empty

enum class MenuKind { Command, Separator, Popup, EndPopup };

struct MenuEntry {
    MenuKind kind;
    CommandId id;
    const char* text;
};

// Menu 100, in order; a Command outside any popup sits directly on the menu bar.
std::span<const MenuEntry> MainMenu();

struct Accelerator {
    QKeyCombination keys;
    CommandId id;
};

// Accelerator table 100.
std::span<const Accelerator> Accelerators();

// The toolbar's 11 entries; ID_SEPARATOR is a gap. The images in ":/res/toolbar.xpm"
// are kToolbarImageWidth wide each, in the order of the non-separator entries.
std::span<const CommandId> ToolbarButtons();
inline constexpr int kToolbarImageWidth = 16;
inline constexpr int kToolbarImageHeight = 15;
inline constexpr const char* kToolbarImage = ":/res/toolbar.xpm";
inline constexpr const char* kAppIcon = ":/res/mivo.png";

// Registers the images of mivo.qrc; the linker would drop them from the static library
// otherwise. Call once before the first image is loaded.
void InitResources();

// Status bar indicators: three separators, so three panes and no keyboard states.
std::span<const CommandId> StatusIndicators();

// About box 101.
inline constexpr const char* kAboutCaption = "About Mivo ";
inline constexpr const char* kAboutVersion = "Mivo Version 1.0";
inline constexpr const char* kAboutOk = "OK";

} // namespace mivo::res
