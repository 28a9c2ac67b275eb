#pragma once

// The integer, handle and record types of the window-system layer. The names and integer widths
// are those of the Windows dialog API (LP64 here: WPARAM and LPARAM are pointer-sized), kept on
// purpose so that dialog code reads as it would on Windows. Handles are opaque: the layer looks
// every handle up in its tables and never dereferences one it was given.

#include <cstdint>

namespace winlayer {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using BOOL = int;
using UINT = unsigned int;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using INT_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using COLORREF = DWORD;  // 0x00BBGGRR

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

// Opaque handle types; the structs are never defined.
struct WindowHandle;
struct DeviceContextHandle;
struct BrushHandle;
struct FontHandle;
using HWND = WindowHandle*;
using HDC = DeviceContextHandle*;
using HBRUSH = BrushHandle*;
using HFONT = FontHandle*;
using HGDIOBJ = void*;  // any brush or font handle

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    friend bool operator==(const RECT&, const RECT&) = default;
};

// The text metrics the layer computes (a subset of the platform record).
struct TEXTMETRICA {
    LONG tmHeight = 0;
    LONG tmAveCharWidth = 0;
};

// What an owner-drawn control's parent receives with WM_DRAWITEM.
struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem = nullptr;
    HDC hDC = nullptr;
    RECT rcItem;
    UINT_PTR itemData = 0;
};

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = FALSE;
    RECT rcPaint;
};

// A dialog procedure and a window-subclass procedure.
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using SUBCLASSPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM, UINT_PTR id, DWORD_PTR reference_data);

// The halves of a message parameter, a parameter from them, and a colour from its parts.
constexpr WORD LOWORD(UINT_PTR value)
{
    return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD HIWORD(UINT_PTR value)
{
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
constexpr WPARAM MAKEWPARAM(WORD low, WORD high)
{
    return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16);
}
constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue)
{
    return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) |
           (static_cast<COLORREF>(blue) << 16);
}

}  // namespace winlayer
