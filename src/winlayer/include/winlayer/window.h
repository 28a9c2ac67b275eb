#pragma once

// The window table of the window-system layer: dialogs and their controls (buttons, combo boxes,
// static texts) with their styles, user data, texts, combo lists and selections, fonts and
// subclass procedures, and the platform calls that read and change them. Messages are delivered
// at once on the calling thread; the layer is meant for the one thread that runs a dialog.

#include <winlayer/gdi.h>
#include <winlayer/win_types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace winlayer {

enum class ControlClass { dialog, button, combo_box, static_text };

struct Subclass {
    SUBCLASSPROC proc = nullptr;
    UINT_PTR id = 0;
    DWORD_PTR reference_data = 0;
};

struct Window {
    ControlClass kind = ControlClass::dialog;
    HWND parent = nullptr;
    int id = 0;
    DWORD style = 0;
    DWORD ex_style = 0;
    LONG_PTR user_data = 0;
    RECT rect;  // in pixels, relative to the parent's client area
    std::string text;
    HFONT font = nullptr;
    int redraw_requests = 0;  // WM_SETFONT calls with redraw set
    std::vector<HWND> children;

    // Combo boxes: the list and the selected entry (-1: none).
    std::vector<std::string> items;
    int selection = -1;

    // Dialogs: the dialog procedure, the font made from the template, the EndDialog result.
    DLGPROC dialog_proc = nullptr;
    HFONT template_font = nullptr;
    std::optional<INT_PTR> end_result;

    UINT last_position_flags = 0;      // of the last SetWindowPos call
    std::vector<Subclass> subclasses;  // in order of installation; the last one runs first
    std::vector<std::size_t>
        subclass_calls;             // for DefSubclassProc: how many subclasses remain below each running one
    std::vector<DrawCall> painted;  // everything drawn between BeginPaint and EndPaint
};

// Adds a window (and, with a parent, makes it the parent's child). Its rect is in pixels.
HWND create_window(ControlClass kind, HWND parent, int id, DWORD style, DWORD ex_style, RECT rect,
                   std::string_view text);
const Window* find_window(HWND window);

// The platform calls (same names, arguments and failure results). A handle the layer does not know
// makes each call fail.
BOOL DestroyWindow(HWND window);  // with its children
HWND GetDlgItem(HWND dialog, int id);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);  // the previous value
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags);
int GetWindowTextLengthA(HWND window);
int GetWindowTextA(HWND window, char* buffer, int buffer_size);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL SetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR reference_data);
LRESULT DefSubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);  // paints the whole client area
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// What a user's actions send: a combo-box pick (selection, then CBN_SELCHANGE to the parent) and a
// button click (BN_CLICKED to the parent).
void user_selects(HWND combo, int index);
void user_clicks(HWND button);

}  // namespace winlayer
