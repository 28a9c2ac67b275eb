#pragma once

// Drawing objects and device contexts of the window-system layer. Nothing reaches a screen: a
// device context records every text and fill drawn on it, with the position and the colours in
// effect, so that drawing code can be checked exactly.

#include <winlayer/win_constants.h>
#include <winlayer/win_types.h>

#include <string>
#include <variant>
#include <vector>

namespace winlayer {

// The arguments a font was created with (face cut to 31 characters, as the platform does).
struct FontDescription {
    int height = 0;
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 0;
    bool italic = false;
    bool underline = false;
    bool strike_out = false;
    DWORD char_set = 0;
    DWORD out_precision = 0;
    DWORD clip_precision = 0;
    DWORD quality = 0;
    DWORD pitch_and_family = 0;
    std::string face;
    friend bool operator==(const FontDescription&, const FontDescription&) = default;
};

// A brush (solid, of `colour`) or a font (of `font`).
struct GdiObject {
    enum class Kind { brush, font } kind = Kind::brush;
    COLORREF colour = 0;
    FontDescription font;
};

// FillRect with a brush of `colour`.
struct RectFill {
    RECT rect;
    COLORREF colour = 0;
    friend bool operator==(const RectFill&, const RectFill&) = default;
};

// ExtTextOutA, with the device context's colours, background mode and font at the time.
struct TextDrawing {
    int x = 0;
    int y = 0;
    UINT options = 0;
    RECT rect;
    std::string text;
    COLORREF text_colour = 0;
    COLORREF background_colour = 0;
    int background_mode = 0;
    HFONT font = nullptr;
    friend bool operator==(const TextDrawing&, const TextDrawing&) = default;
};

using DrawCall = std::variant<RectFill, TextDrawing>;

// A device context: its selected font, colours and background mode, and what was drawn on it.
// `window` is the window being painted between BeginPaint and EndPaint, else null.
struct DeviceContext {
    HWND window = nullptr;
    HFONT font = nullptr;  // null: the system font
    COLORREF text_colour = 0x00000000;
    COLORREF background_colour = 0x00FFFFFF;
    int background_mode = OPAQUE;
    std::vector<DrawCall> drawn;
};

// The system font's height in pixels; metrics of a font whose height is 0 use it too.
inline constexpr LONG system_font_height = 16;

// The layer's own simple metrics model: the cell height is the font's height (its magnitude), or
// system_font_height when 0; the average character width is the font's width, or 2/5 of the height.
TEXTMETRICA metrics_of(const FontDescription* font);

// The platform calls (same names, arguments and failure results). A handle the layer does not
// know makes each call fail.
HBRUSH CreateSolidBrush(COLORREF colour);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD char_set, DWORD out_precision,
                  DWORD clip_precision, DWORD quality, DWORD pitch_and_family, const char* face);
BOOL DeleteObject(HGDIOBJ object);
HDC CreateCompatibleDC(HDC);  // a memory device context, unrelated to any window
BOOL DeleteDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);  // the previous object of that kind (null: the default)
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                 const int* spacing);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
LONG GetDialogBaseUnits();  // low word 8, high word 16 pixels

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Look-ups of the layer's tables (null for an unknown handle).
const GdiObject* find_gdi_object(HGDIOBJ object);
DeviceContext* find_device_context(HDC dc);

}  // namespace winlayer
