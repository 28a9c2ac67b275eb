/*
 * Implements the layer's drawing calls over two handle tables, one for brushes and fonts and one
 * for device contexts, each a function-local static created on first use. Create calls add a
 * record and return its handle, and delete calls remove it. Every other call looks its handles up
 * first and returns the platform's failure value when one is unknown or of the wrong kind. A
 * device context keeps only its font, colours and background mode. ExtTextOutA and FillRect append
 * each draw, with those settings, to its drawn list, so drawing code can be compared call by call.
 * Text metrics come from the layer's own size model.
 */
#include <winlayer/gdi.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "handle_tables.h"

namespace winlayer {

namespace {

// The platform keeps at most 31 characters of a face name.
constexpr std::size_t max_face_length = 31;

// Returns null both for an unknown handle and for one of the other kind, so a font handed to
// FillRect fails like a deleted brush.
const GdiObject* find_object_of_kind(HGDIOBJ object, GdiObject::Kind kind)
{
    const GdiObject* found = find_gdi_object(object);
    return found != nullptr && found->kind == kind ? found : nullptr;
}

// Sets one setting of a device context; the previous value, or `failure` for an unknown context.
template <class Value>
Value replace_setting(HDC dc, Value DeviceContext::*setting, Value value, Value failure)
{
    DeviceContext* context = find_device_context(dc);
    if (context == nullptr) return failure;
    // The member pointer chooses which setting is replaced, and exchange hands back the old value.
    return std::exchange(context->*setting, value);
}

}  // namespace

HandleTable<GdiObject>& gdi_objects()
{
    static HandleTable<GdiObject> table;
    return table;
}

HandleTable<DeviceContext>& device_contexts()
{
    static HandleTable<DeviceContext> table;
    return table;
}

const GdiObject* find_gdi_object(HGDIOBJ object)
{
    return gdi_objects().find(object);
}

DeviceContext* find_device_context(HDC dc)
{
    return device_contexts().find(dc);
}

TEXTMETRICA metrics_of(const FontDescription* font)
{
    // Heights are taken as magnitudes. A font of height -12 and width 0 gives a cell of 12 and an
    // average width of 12*2/5 = 4 after integer division.
    const LONG height = font == nullptr || font->height == 0 ? system_font_height : std::abs(font->height);
    const LONG width = font != nullptr && font->width != 0 ? std::abs(font->width) : height * 2 / 5;
    return {.tmHeight = height, .tmAveCharWidth = width};
}

HBRUSH CreateSolidBrush(COLORREF colour)
{
    return gdi_objects().add<HBRUSH>({.kind = GdiObject::Kind::brush, .colour = colour});
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD char_set, DWORD out_precision,
                  DWORD clip_precision, DWORD quality, DWORD pitch_and_family, const char* face)
{
    FontDescription font{.height = height,
                         .width = width,
                         .escapement = escapement,
                         .orientation = orientation,
                         .weight = weight,
                         .italic = italic != 0,
                         .underline = underline != 0,
                         .strike_out = strike_out != 0,
                         .char_set = char_set,
                         .out_precision = out_precision,
                         .clip_precision = clip_precision,
                         .quality = quality,
                         .pitch_and_family = pitch_and_family};
    // strnlen stops at 31 characters, so a longer face is cut and a shorter one is kept whole.
    if (face != nullptr) font.face.assign(face, strnlen(face, max_face_length));
    return gdi_objects().add<HFONT>({.kind = GdiObject::Kind::font, .font = std::move(font)});
}

BOOL DeleteObject(HGDIOBJ object)
{
    return gdi_objects().remove(object) ? TRUE : FALSE;
}

HDC CreateCompatibleDC(HDC)
{
    // The argument is ignored. The new context starts with the system font, black text, a white
    // background and opaque mode.
    return device_contexts().add<HDC>({});
}

BOOL DeleteDC(HDC dc)
{
    return device_contexts().remove(dc) ? TRUE : FALSE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    DeviceContext* context = find_device_context(dc);
    const GdiObject* selected = find_gdi_object(object);
    if (context == nullptr || selected == nullptr) return nullptr;
    // A brush is only ever used by FillRect here, so only a font selection is kept.
    if (selected->kind != GdiObject::Kind::font) return nullptr;
    // A null previous font stands for the system font, matching the meaning of a null font field.
    const HFONT previous = context->font;
    context->font = static_cast<HFONT>(object);
    return previous;
}

COLORREF SetTextColor(HDC dc, COLORREF colour)
{
    // An unknown context returns CLR_INVALID here; SetBkMode returns 0 instead.
    return replace_setting(dc, &DeviceContext::text_colour, colour, CLR_INVALID);
}

COLORREF SetBkColor(HDC dc, COLORREF colour)
{
    return replace_setting(dc, &DeviceContext::background_colour, colour, CLR_INVALID);
}

int SetBkMode(HDC dc, int mode)
{
    return replace_setting(dc, &DeviceContext::background_mode, mode, 0);
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics)
{
    const DeviceContext* context = find_device_context(dc);
    if (context == nullptr || metrics == nullptr) return FALSE;
    // A deleted font or a non-font handle in the context falls back to the system font's metrics.
    const GdiObject* font = find_object_of_kind(context->font, GdiObject::Kind::font);
    *metrics = metrics_of(font != nullptr ? &font->font : nullptr);
    return TRUE;
}

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                 const int* /*spacing*/)
{
    DeviceContext* context = find_device_context(dc);
    // A null text is accepted only with count 0. Exactly count bytes are copied, so the text needs
    // no terminator, and spacing is ignored.
    if (context == nullptr || (text == nullptr && count != 0)) return FALSE;
    context->drawn.push_back(TextDrawing{.x = x,
                                         .y = y,
                                         .options = options,
                                         .rect = rect != nullptr ? *rect : RECT{},
                                         .text = std::string(text != nullptr ? text : "", count),
                                         .text_colour = context->text_colour,
                                         .background_colour = context->background_colour,
                                         .background_mode = context->background_mode,
                                         .font = context->font});
    return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    DeviceContext* context = find_device_context(dc);
    const GdiObject* fill = find_object_of_kind(brush, GdiObject::Kind::brush);
    // Returns 0 on any unknown handle or a null rect, and 1 after a fill is recorded.
    if (context == nullptr || rect == nullptr || fill == nullptr) return 0;
    context->drawn.emplace_back(std::in_place_type<RectFill>,
                                RectFill{.rect = *rect, .colour = fill->colour});
    return 1;
}

LONG GetDialogBaseUnits()
{
    // Packs 8 into the low word and 16 into the high word, so dialog units scale by 8/4
    // horizontally and 16/8 vertically.
    return (16 << 16) | 8;
}

}  // namespace winlayer
