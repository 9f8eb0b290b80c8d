// The viewer's string table, menu, accelerator table and bar layouts.
#include "MivoResources.h"

#include <QStringList>

#include <array>

// The macro must be used outside any namespace.
static void InitMivoQrc()
{
    // The macro declares an external function named after the .qrc file and calls it. Inside
    // mivo::res that declaration would name a function of the namespace, which does not exist, and
    // linking would fail.
    Q_INIT_RESOURCE(mivo);
}

namespace mivo::res {

namespace {

// The id is a plain int because the table mixes command ids with other string numbers. The text
// must be Latin-1, since LoadResString converts it as such.
struct StringEntry {
    int id;
    const char* text;
};

// The table needs no order, but ids should be unique: the lookup stops at the first match, so a
// second entry with the same id would be unreachable. For commands a line break separates the
// status prompt from the tooltip.
constexpr std::array kStringTable = {
    StringEntry{IDR_MAINFRAME, kDocTemplate},
    StringEntry{IDS_APP_NAME, kAppName},
    StringEntry{ID_FILE_NEW, "Create a new document\nNew"},
    StringEntry{ID_FILE_OPEN, "Open an existing document\nOpen"},
    StringEntry{ID_FILE_SAVE, "Save the active document\nSave"},
    StringEntry{ID_FILE_SAVE_AS, "Save the active document with a new name"},
    StringEntry{ID_FILE_PRINT, "Print the active document\nPrint"},
    StringEntry{ID_FILE_PRINT_PREVIEW, "Display full pages"},
    StringEntry{ID_FILE_PRINT_SETUP, "Change the printer and printing options"},
    StringEntry{ID_FILE_MRU_FILE1, "Open this document"},
    StringEntry{ID_FILE_MRU_FILE1 + 1, "Open this document"},
    StringEntry{ID_FILE_MRU_FILE1 + 2, "Open this document"},
    StringEntry{ID_FILE_MRU_FILE1 + 3, "Open this document"},
    StringEntry{ID_APP_EXIT, "Quit the application; prompts to save documents"},
    StringEntry{ID_EDIT_UNDO, "Undo the last action"},
    StringEntry{ID_EDIT_CUT, "Cut the selection and put it on the Clipboard\nCut"},
    StringEntry{ID_EDIT_COPY, "Copy the selection and put it on the Clipboard\nCopy"},
    StringEntry{ID_EDIT_PASTE, "Insert Clipboard contents\nPaste"},
    StringEntry{ID_VIEW_TOOLBAR, "Show or hide the toolbar"},
    StringEntry{ID_VIEW_STATUS_BAR, "Show or hide the status bar"},
    StringEntry{ID_HELP_INDEX, "List Help topics"},
    StringEntry{ID_HELP_USING, "Display instructions about how to use help"},
    StringEntry{ID_APP_ABOUT, "Display program information and version number\nAbout"},
    StringEntry{ID_CONTEXT_HELP, "Display help for clicked on buttons, menus and windows\nHelp"},
    StringEntry{61184, "Change the window size"},
    StringEntry{61185, "Change the window position"},
    StringEntry{61186, "Reduce the window to an icon"},
    StringEntry{61187, "Enlarge the window to full size"},
    StringEntry{61188, "Switch to the next document window"},
    StringEntry{61189, "Switch to the previous document window"},
    StringEntry{61190, "Close the active window and prompts to save the documents"},
    StringEntry{61202, "Restore the window to normal size"},
    StringEntry{61203, "Activate Task List"},
    StringEntry{57346, "Select an object on which to get Help"},
};

using K = MenuKind;

// The hints after \t are only text: the keys come from the accelerator table alone.
constexpr std::array kMainMenu = {
    MenuEntry{K::Popup, 0, "&File"},
    MenuEntry{K::Command, ID_FILE_NEW, "&New\tCtrl+N"},
    MenuEntry{K::Command, ID_FILE_OPEN, "&Open...\tCtrl+O"},
    MenuEntry{K::Command, ID_FILE_SAVE, "&Save\tCtrl+S"},
    MenuEntry{K::Command, ID_FILE_SAVE_AS, "Save &As..."},
    MenuEntry{K::Separator, 0, nullptr},
    MenuEntry{K::Command, ID_FILE_PRINT, "&Print...\tCtrl+P"},
    MenuEntry{K::Command, ID_FILE_PRINT_PREVIEW, "Print Pre&view"},
    MenuEntry{K::Command, ID_FILE_PRINT_SETUP, "P&rint Setup..."},
    MenuEntry{K::Separator, 0, nullptr},
    MenuEntry{K::Command, ID_FILE_MRU_FILE1, "Recent File"},
    MenuEntry{K::Separator, 0, nullptr},
    MenuEntry{K::Command, ID_APP_EXIT, "E&xit"},
    MenuEntry{K::EndPopup, 0, nullptr},
    MenuEntry{K::Popup, 0, "&Edit"},
    MenuEntry{K::Command, ID_EDIT_UNDO, "&Undo\tCtrl+Z"},
    MenuEntry{K::Separator, 0, nullptr},
    MenuEntry{K::Command, ID_EDIT_CUT, "Cu&t\tCtrl+X"},
    MenuEntry{K::Command, ID_EDIT_COPY, "&Copy\tCtrl+C"},
    MenuEntry{K::Command, ID_EDIT_PASTE, "&Paste\tCtrl+V"},
    MenuEntry{K::EndPopup, 0, nullptr},
    MenuEntry{K::Popup, 0, "&View"},
    MenuEntry{K::Command, ID_VIEW_TOOLBAR, "&Toolbar"},
    MenuEntry{K::Command, ID_VIEW_STATUS_BAR, "&Status Bar"},
    MenuEntry{K::EndPopup, 0, nullptr},
    MenuEntry{K::Popup, 0, "&Help"},
    MenuEntry{K::Command, ID_HELP_INDEX, "&Index"},
    MenuEntry{K::Command, ID_HELP_USING, "&Using Help"},
    MenuEntry{K::Separator, 0, nullptr},
    MenuEntry{K::Command, ID_APP_ABOUT, "&About Mivo..."},
    MenuEntry{K::EndPopup, 0, nullptr},
    MenuEntry{K::Command, ID_CONV, "&Conv"},
};

// Nothing derives the menu hints from these entries or compares the two, so changing a key means
// editing both tables.
const std::array kAccelerators = {
    Accelerator{Qt::CTRL | Qt::Key_N, ID_FILE_NEW},
    Accelerator{Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
    Accelerator{Qt::CTRL | Qt::Key_S, ID_FILE_SAVE},
    Accelerator{Qt::CTRL | Qt::Key_X, ID_APP_EXIT},
    Accelerator{Qt::CTRL | Qt::Key_C, ID_CONV},
};

// Position here is not position in the toolbar bitmap, because separators have no image.
// ID_FILE_PRINT is entry 8 counted from 0, but two separators come before it, so its image is
// number 6 and starts at x = 6 * 16 = 96.
constexpr std::array kToolbarButtons = {
    ID_FILE_NEW, ID_FILE_OPEN,   ID_FILE_SAVE,  ID_SEPARATOR, ID_EDIT_CUT,     ID_EDIT_COPY,
    ID_EDIT_PASTE, ID_SEPARATOR, ID_FILE_PRINT, ID_APP_ABOUT, ID_CONTEXT_HELP,
};
// Adding or removing an entry stops the build here. Swapping two buttons does not, though the
// images then have to be swapped as well.
static_assert(kToolbarButtons.size() == 11);

constexpr std::array kIndicators = {ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR};

} // namespace

void InitResources()
{
    InitMivoQrc();
}

QString GetDocString(DocStringIndex index)
{
    // The split keeps empty fields, and the index relies on that: the template's third field is
    // empty, and if it were dropped FilterName would return ".pcd" instead of "pcd File (*.pcd)".
    const QStringList fields = QString::fromLatin1(kDocTemplate).split(QLatin1Char('\n'));
    const auto i = static_cast<qsizetype>(index);
    // Guards against a template with fewer fields than the enum has values; the missing ones read
    // as empty.
    return i < fields.size() ? fields[i] : QString();
}

QString LoadResString(int id)
{
    // A linear search is enough for a table of this size and lets entries be added anywhere.
    for (const StringEntry& e : kStringTable) {
        if (e.id == id)
            return QString::fromLatin1(e.text);
    }
    // An unknown id is not an error. The prompt and tooltip functions build on this and also come
    // out empty.
    return {};
}

QString CommandPrompt(CommandId id)
{
    // Text without a line break is returned whole, so "Display full pages" is its own prompt.
    return LoadResString(id).section(QLatin1Char('\n'), 0, 0);
}

QString CommandTooltip(CommandId id)
{
    // "Open an existing document\nOpen" gives "Open"; without a line break there is no section 1
    // and the result is empty.
    return LoadResString(id).section(QLatin1Char('\n'), 1, 1);
}

std::span<const MenuEntry> MainMenu()
{
    // The span points into a table with static storage, so callers may keep it for the life of the
    // program. The same holds for the three functions below.
    return kMainMenu;
}

std::span<const Accelerator> Accelerators()
{
    return kAccelerators;
}

std::span<const CommandId> ToolbarButtons()
{
    return kToolbarButtons;
}

std::span<const CommandId> StatusIndicators()
{
    return kIndicators;
}

} // namespace mivo::res
