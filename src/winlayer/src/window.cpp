/*
 * Emulates a small part of the platform's window API over records kept in the windows() table.
 * create_window adds a record and links it into its parent's child list, and calls that take a
 * handle look it up first, so an unknown or destroyed handle yields 0, FALSE or nullptr. A message
 * enters through SendMessageA, passes down the window's subclass chain from newest to oldest by
 * way of DefSubclassProc, and ends in class_procedure, which answers dialog, combo-box and common
 * text and font messages. The index of each running subclass is kept on the window's
 * subclass_calls stack, which is how DefSubclassProc knows where to continue. BeginPaint and
 * EndPaint lend the painter a device context and move what it drew onto the window, while
 * user_selects and user_clicks imitate user input by sending WM_COMMAND to the parent.
 */
#include <winlayer/win_constants.h>
#include <winlayer/window.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "handle_tables.h"

namespace winlayer {

namespace {

// Null for a handle that was never added or has since been removed, which is what lets each caller
// refuse stale handles.
Window* find(HWND window)
{
    return windows().find(window);
}

// The text a window shows: a combo box's selected entry, else its own text.
std::string_view shown_text(const Window& window)
{
    if (window.kind != ControlClass::combo_box) return window.text;
    // No selection (-1), or an index past the list, shows empty text. The view points into the
    // record, so it stays valid only while the window and its list are unchanged.
    if (window.selection < 0 || static_cast<std::size_t>(window.selection) >= window.items.size()) return {};
    return window.items[static_cast<std::size_t>(window.selection)];
}

// WM_GETTEXT: at most buffer_size - 1 characters and a terminating zero; the count copied.
LRESULT copy_text(std::string_view text, WPARAM buffer_size, LPARAM buffer)
{
    char* target = reinterpret_cast<char*>(buffer);
    // A null buffer or a zero size writes nothing. With size 0, buffer_size - 1 would wrap to the
    // largest WPARAM.
    if (target == nullptr || buffer_size == 0) return 0;
    // E.g. text "hello world" with size 5 gives count = min(11, 4) = 4, so "hell" and a zero are
    // written and 4 is returned.
    const std::size_t count = std::min<std::size_t>(text.size(), buffer_size - 1);
    std::memcpy(target, text.data(), count);
    target[count] = '\0';
    return static_cast<LRESULT>(count);
}

// The combo-box messages; anything else goes to the common handling.
std::optional<LRESULT> combo_box_message(Window& combo, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Computed once for every message. WPARAM is unsigned, so a -1 index arrives as a huge value
    // and counts as invalid.
    const bool valid_index = wparam < combo.items.size();
    switch (message) {
        case CB_ADDSTRING:
            if (lparam == 0) return CB_ERR;
            combo.items.emplace_back(reinterpret_cast<const char*>(lparam));
            // Returns the new entry's index, which is 0 for the first string added.
            return static_cast<LRESULT>(combo.items.size() - 1);
        case CB_RESETCONTENT:
            combo.items.clear();
            // The selection is dropped too, since its index would point past the emptied list.
            combo.selection = -1;
            return 0;
        case CB_SETCURSEL:
            // An index outside the list (-1 included) clears the selection.
            combo.selection = valid_index ? static_cast<int>(wparam) : -1;
            return valid_index ? static_cast<LRESULT>(wparam) : CB_ERR;
        case CB_GETCURSEL:
            // Returns -1 when nothing is selected.
            return combo.selection;
        case CB_GETCOUNT:
            return static_cast<LRESULT>(combo.items.size());
        case CB_GETLBTEXTLEN:
            return valid_index ? static_cast<LRESULT>(combo.items[wparam].size()) : CB_ERR;
        case CB_GETLBTEXT: {
            // As on the platform, the caller's buffer must hold the whole entry (see CB_GETLBTEXTLEN).
            if (!valid_index || lparam == 0) return CB_ERR;
            const std::string& entry = combo.items[wparam];
            // Copies size() + 1 bytes, which is the entry followed by its terminating zero.
            std::memcpy(reinterpret_cast<char*>(lparam), entry.c_str(), entry.size() + 1);
            return static_cast<LRESULT>(entry.size());
        }
        default:
            // nullopt tells class_procedure to try the common messages, so WM_GETTEXT and the like
            // still reach a combo box.
            return std::nullopt;
    }
}

// Messages every window class answers alike, after its own.
LRESULT class_procedure(HWND handle, Window& window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // A dialog with its own procedure gets every message, and all handling below is skipped. A
    // dialog without one is handled like any control.
    if (window.kind == ControlClass::dialog && window.dialog_proc != nullptr) {
        return window.dialog_proc(handle, message, wparam, lparam);
    }
    if (window.kind == ControlClass::combo_box) {
        if (const auto result = combo_box_message(window, message, wparam, lparam)) return *result;
    }
    switch (message) {
        case WM_SETTEXT:
            // A null text pointer sets empty text instead of being read.
            window.text = lparam != 0 ? reinterpret_cast<const char*>(lparam) : "";
            return TRUE;
        case WM_GETTEXT:
            // Goes through shown_text, so a combo box reports its selected entry and not the text
            // set by WM_SETTEXT.
            return copy_text(shown_text(window), wparam, lparam);
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(shown_text(window).size());
        case WM_SETFONT:
            window.font = reinterpret_cast<HFONT>(wparam);
            // A nonzero lparam asks for a redraw, which is only counted here.
            if (lparam != 0) ++window.redraw_requests;
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(window.font);
        default:
            // Messages that nothing handles answer 0.
            return 0;
    }
}

// Runs the subclass below `remaining` (the newest when all remain), or the class procedure when
// none remains. The window may be destroyed by the procedure it calls, so it is looked up again.
LRESULT dispatch(HWND handle, std::size_t remaining, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Looked up on every step, because a procedure earlier in the chain may have destroyed the
    // window.
    Window* window = find(handle);
    if (window == nullptr) return 0;
    // remaining counts from 1. With subclasses [A, B, C], remaining 3 runs C and remaining 0
    // reaches the class procedure. A value above the size also falls back to the class procedure.
    if (remaining == 0 || remaining > window->subclasses.size()) {
        return class_procedure(handle, *window, message, wparam, lparam);
    }
    // Copied, because the procedure may install subclasses, and the vector can reallocate while
    // the procedure runs.
    const Subclass subclass = window->subclasses[remaining - 1];
    // Pushes the running subclass's index so DefSubclassProc can continue below it. For example, C
    // pushes 2, and DefSubclassProc then dispatches with remaining 2, which runs B.
    window->subclass_calls.push_back(remaining - 1);
    // Pops on every exit, including an exception from the procedure. It looks the window up again
    // and skips the pop if the window is gone.
    struct PopOnExit {
        HWND handle;
        ~PopOnExit()
        {
            if (Window* still = find(handle); still != nullptr && !still->subclass_calls.empty()) {
                still->subclass_calls.pop_back();
            }
        }
    } pop{handle};
    return subclass.proc(handle, message, wparam, lparam, subclass.id, subclass.reference_data);
}

void notify_parent(HWND control, WORD code)
{
    const Window* window = find(control);
    if (window == nullptr) return;
    // wparam carries the control's id in its low word and the notification code in its high word.
    // A control without a parent sends to a null handle, which SendMessageA answers with 0.
    SendMessageA(window->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(window->id), code),
                 reinterpret_cast<LPARAM>(control));
}

}  // namespace

HandleTable<Window>& windows()
{
    // A function-local static, built on the first call and shared by every caller afterwards.
    static HandleTable<Window> table;
    return table;
}

HWND create_window(ControlClass kind, HWND parent, int id, DWORD style, DWORD ex_style, RECT rect,
                   std::string_view text)
{
    Window* parent_window = find(parent);
    // A null parent makes a top-level window, but a non-null parent that is unknown creates
    // nothing.
    if (parent != nullptr && parent_window == nullptr) return nullptr;
    const HWND handle = windows().add<HWND>({.kind = kind,
                                             .parent = parent,
                                             .id = id,
                                             .style = style,
                                             .ex_style = ex_style,
                                             .rect = rect,
                                             .text = std::string(text)});
    // Linking the child lets GetDlgItem find it and lets DestroyWindow take it down with its
    // parent.
    if (parent_window != nullptr) parent_window->children.push_back(handle);
    return handle;
}

const Window* find_window(HWND window)
{
    return find(window);
}

BOOL DestroyWindow(HWND window)
{
    Window* record = find(window);
    if (record == nullptr) return FALSE;
    // Iterates over a copy, because each child's DestroyWindow erases that child from this
    // record's children. Children are destroyed before their parent.
    for (const HWND child : std::vector<HWND>(record->children)) DestroyWindow(child);
    // For a top-level window, find(nullptr) gives no parent, so nothing is erased.
    if (Window* parent = find(record->parent)) std::erase(parent->children, window);
    if (record->template_font != nullptr) DeleteObject(record->template_font);
    // After removal the handle is unknown, so later calls with it return FALSE, 0 or nullptr.
    windows().remove(window);
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id)
{
    const Window* record = find(dialog);
    if (record == nullptr) return nullptr;
    // Searches only direct children, in creation order. The first child with a matching id wins,
    // so a duplicate id hides later controls.
    for (const HWND child : record->children) {
        if (const Window* control = find(child); control != nullptr && control->id == id) return child;
    }
    return nullptr;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    const Window* record = find(window);
    if (record == nullptr) return 0;
    // Starts with the newest subclass. A window without subclasses goes straight to its class
    // procedure.
    return dispatch(window, record->subclasses.size(), message, wparam, lparam);
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam)
{
    // An id with no matching child gives a null handle, which SendMessageA answers with 0.
    return SendMessageA(GetDlgItem(dialog, id), message, wparam, lparam);
}

LONG_PTR GetWindowLongPtrA(HWND window, int index)
{
    const Window* record = find(window);
    if (record == nullptr) return 0;
    switch (index) {
        case GWL_STYLE:
            return record->style;
        case GWL_EXSTYLE:
            return record->ex_style;
        case GWLP_USERDATA:
            return record->user_data;
        case GWLP_ID:
            return record->id;
        default:
            // Unknown indexes read as 0.
            return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    Window* record = find(window);
    if (record == nullptr) return 0;
    // Read before the switch writes, so the previous value is what gets returned. An unknown index
    // returns 0 and changes nothing.
    const LONG_PTR previous = GetWindowLongPtrA(window, index);
    switch (index) {
        case GWL_STYLE:
            record->style = static_cast<DWORD>(value);
            break;
        case GWL_EXSTYLE:
            record->ex_style = static_cast<DWORD>(value);
            break;
        case GWLP_USERDATA:
            record->user_data = value;
            break;
        case GWLP_ID:
            record->id = static_cast<int>(value);
            break;
        default:
            return 0;
    }
    return previous;
}

BOOL SetWindowPos(HWND window, HWND /*insert_after*/, int x, int y, int width, int height, UINT flags)
{
    Window* record = find(window);
    if (record == nullptr) return FALSE;
    if ((flags & SWP_NOMOVE) == 0) {
        // Moving keeps the size: {10, 20, 110, 70} moved to (0, 0) becomes {0, 0, 100, 50}.
        record->rect = {x, y, x + (record->rect.right - record->rect.left),
                        y + (record->rect.bottom - record->rect.top)};
    }
    if ((flags & SWP_NOSIZE) == 0) {
        // Applied after any move, so the new width and height count from the new top-left corner.
        record->rect.right = record->rect.left + width;
        record->rect.bottom = record->rect.top + height;
    }
    // Stored even when SWP_NOMOVE and SWP_NOSIZE together leave the rectangle untouched.
    record->last_position_flags = flags;
    return TRUE;
}

int GetWindowTextLengthA(HWND window)
{
    // Goes through the message path, so subclasses see the request and a combo box counts its
    // selected entry.
    return static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
}

int GetWindowTextA(HWND window, char* buffer, int buffer_size)
{
    // A zero or negative size returns 0 before anything is sent or written.
    if (buffer_size <= 0) return 0;
    return static_cast<int>(
        SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(buffer_size), reinterpret_cast<LPARAM>(buffer)));
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    const Window* record = find(window);
    // Client coordinates start at 0, 0. The width and height come from the window rectangle.
    if (record == nullptr || rect == nullptr) return FALSE;
    *rect = {0, 0, record->rect.right - record->rect.left, record->rect.bottom - record->rect.top};
    return TRUE;
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    Window* record = find(dialog);
    if (record == nullptr || record->kind != ControlClass::dialog) return FALSE;
    // Only records the result. The dialog is not destroyed here.
    record->end_result = result;
    return TRUE;
}

BOOL SetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR reference_data)
{
    Window* record = find(window);
    if (record == nullptr || proc == nullptr) return FALSE;
    // Installing the same procedure and id again only replaces its reference data.
    for (Subclass& installed : record->subclasses) {
        // The procedure and the id together identify one installation.
        if (installed.proc == proc && installed.id == id) {
            installed.reference_data = reference_data;
            return TRUE;
        }
    }
    // A new installation becomes the newest, so it runs first.
    record->subclasses.push_back({proc, id, reference_data});
    return TRUE;
}

LRESULT DefSubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    const Window* record = find(window);
    if (record == nullptr) return 0;
    // Outside any subclass call the stack is empty, and 0 sends the message straight to the class
    // procedure. Inside a call, back() is the running subclass's index, and dispatch runs the
    // subclass below it.
    const std::size_t remaining = record->subclass_calls.empty() ? 0 : record->subclass_calls.back();
    return dispatch(window, remaining, message, wparam, lparam);
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    if (find(window) == nullptr || paint == nullptr) return nullptr;
    *paint = {};
    // rcPaint covers the whole client area, and every other PAINTSTRUCT field stays zero.
    GetClientRect(window, &paint->rcPaint);
    // Each BeginPaint adds a new device context tied to this window, and EndPaint expects that
    // same context back.
    paint->hdc = device_contexts().add<HDC>({.window = window});
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint)
{
    Window* record = find(window);
    DeviceContext* context = paint != nullptr ? find_device_context(paint->hdc) : nullptr;
    // The context must belong to this window, so a context from another window's BeginPaint is
    // refused.
    if (record == nullptr || context == nullptr || context->window != window) return FALSE;
    // Keeps the drawing order and appends after anything painted earlier.
    std::move(context->drawn.begin(), context->drawn.end(), std::back_inserter(record->painted));
    DeleteDC(paint->hdc);
    return TRUE;
}

void user_selects(HWND combo, int index)
{
    // Sent as a message so subclasses see it. An out-of-range index clears the selection, yet the
    // parent is still notified.
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    notify_parent(combo, CBN_SELCHANGE);
}

void user_clicks(HWND button)
{
    // Only the parent is notified, and nothing about the button changes.
    notify_parent(button, BN_CLICKED);
}

}  // namespace winlayer
