// The window-system layer under the dialog: handle checks, combo-box texts, subclass chains and
// dialog creation from a template.
#include <gtest/gtest.h>
#include <winlayer/dialog_template.h>
#include <winlayer/win_constants.h>
#include <winlayer/window.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace winlayer;

TEST(WinLayer, UnknownAndDestroyedHandlesAreRefused)
{
    // Created and then destroyed, so its handle is stale rather than never issued.
    const HWND window = create_window(ControlClass::combo_box, nullptr, 1, 0, 0, {}, "");
    ASSERT_EQ(DestroyWindow(window), TRUE);
    int unknown = 0;
    // The address of a local int was never registered as a window, so it stands for a handle the
    // layer never issued.
    const HWND bogus = reinterpret_cast<HWND>(&unknown);
    // A stale handle and an unknown one are refused alike, and each call returns its failure value
    // instead of touching memory.
    for (const HWND handle : {window, bogus}) {
        EXPECT_EQ(find_window(handle), nullptr);
        EXPECT_EQ(SendMessageA(handle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x")), 0);
        EXPECT_EQ(SetWindowLongPtrA(handle, GWLP_USERDATA, 5), 0);
        EXPECT_EQ(GetDlgItem(handle, 1), nullptr);
        EXPECT_EQ(EndDialog(handle, 1), FALSE);
        EXPECT_EQ(DestroyWindow(handle), FALSE);
    }
    // The same int is not a device context or a GDI object either; selecting it into a real
    // context returns null.
    const HDC dc = reinterpret_cast<HDC>(&unknown);
    EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
    EXPECT_EQ(ExtTextOutA(dc, 0, 0, 0, nullptr, "x", 1, nullptr), FALSE);
    EXPECT_EQ(SelectObject(CreateCompatibleDC(nullptr), reinterpret_cast<HGDIOBJ>(&unknown)), nullptr);
}

TEST(WinLayer, ComboBoxTextsAndSelection)
{
    const HWND combo = create_window(ControlClass::combo_box, nullptr, 1, 0, 0, {}, "");
    for (const char* entry : {"first", "second"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    // A combo's window text is its selected entry's text, so with nothing selected its length is
    // 0.
    EXPECT_EQ(GetWindowTextLengthA(combo), 0);  // nothing selected

    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(GetWindowTextLengthA(combo), 6);
    std::array<char, 4> small{'?', '?', '?', '?'};
    // A 4-byte buffer takes 3 characters and the terminator, so "second" comes back as "sec" with
    // 3 returned.
    EXPECT_EQ(GetWindowTextA(combo, small.data(), static_cast<int>(small.size())), 3);
    EXPECT_EQ(std::string(small.data()), "sec");
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXTLEN, 0, 0), 5);
    // Index 2 is past the two entries, so its length is CB_ERR.
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXTLEN, 2, 0), CB_ERR);

    // A position past the list (or -1) clears the selection.
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 2, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), -1);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 0);
    DestroyWindow(combo);
}

// Global so the subclass procedures, which take no test state, can record the order they run in.
std::vector<std::string> calls;

// Each template character is a distinct function, so 'a' and 'b' register as different procedures;
// each records its name and its reference data.
template <char name>
LRESULT recording_subclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR data)
{
    calls.push_back(std::string(1, name) + std::to_string(data));
    // Passes the message on to the next older subclass, and after the last of them to the control
    // itself.
    return DefSubclassProc(window, message, wparam, lparam);
}

TEST(WinLayer, SubclassesRunNewestFirstThenTheControl)
{
    const HWND combo = create_window(ControlClass::combo_box, nullptr, 1, 0, 0, {}, "");
    SetWindowSubclass(combo, recording_subclass<'a'>, 0, 1);
    SetWindowSubclass(combo, recording_subclass<'b'>, 0, 2);
    SetWindowSubclass(combo, recording_subclass<'a'>, 0, 3);  // same procedure and id: new data only
    calls.clear();
    EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("entry")), 0);
    // Newest first: 'b' runs before 'a', and re-registering 'a' changed only its data to 3, not
    // its place in the chain.
    EXPECT_EQ(calls, (std::vector<std::string>{"b2", "a3"}));
    // The chain still ends at the control, which adds the entry.
    EXPECT_EQ(find_window(combo)->items, std::vector<std::string>{"entry"});
    EXPECT_TRUE(find_window(combo)->subclass_calls.empty());
    DestroyWindow(combo);
}

// Static members capture what WM_INITDIALOG carried, since a plain dialog procedure has no other
// place to store it.
struct InitDialog {
    static inline WPARAM focus = 0;
    static inline LPARAM init = 0;
    static INT_PTR proc(HWND, UINT message, WPARAM wparam, LPARAM lparam)
    {
        // The comma operator stores both parameters under the one condition.
        if (message == WM_INITDIALOG) focus = wparam, init = lparam;
        return 0;
    }
};

TEST(WinLayer, DialogFromTemplate)
{
    const std::array<DialogItemTemplate, 2> items{{
        {7, ControlClass::static_text, "Title", 10, 5, 90, 10, WS_CHILD},
        {8, ControlClass::combo_box, "", 10, 26, 155, 200, WS_CHILD | WS_TABSTOP},
    }};
    const DialogTemplate dialog{.resource_id = 9,
                                .style = WS_POPUP | DS_SETFONT,
                                .width = 175,
                                .height = 95,
                                .font_face = "Arial",
                                .font_points = 9,
                                .font_weight = FW_NORMAL,
                                .font_char_set = DEFAULT_CHARSET,
                                .items = items};
    const HWND handle = create_dialog(dialog, nullptr, InitDialog::proc, 42);
    const HWND combo = GetDlgItem(handle, 8);
    // The focus parameter is the combo, item 8, the only item with WS_TABSTOP.
    EXPECT_EQ(InitDialog::focus, reinterpret_cast<WPARAM>(combo));
    EXPECT_EQ(InitDialog::init, 42);
    // Dialog units with base units 8 x 16: x / 4 * 8, y / 8 * 16.
    EXPECT_EQ(find_window(combo)->rect, (RECT{20, 52, 330, 452}));
    EXPECT_EQ(find_window(handle)->rect, (RECT{0, 0, 350, 190}));
    EXPECT_EQ(find_window(GetDlgItem(handle, 7))->text, "Title");
    const GdiObject* font = find_gdi_object(find_window(combo)->font);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->font.height, -12);  // 9 points at 96 dots per inch
    EXPECT_EQ(font->font.face, "Arial");

    // EndDialog records its result on the dialog without destroying it, so its record can still be
    // read.
    EXPECT_EQ(EndDialog(handle, 77), TRUE);
    EXPECT_EQ(find_window(handle)->end_result, 77);
    DestroyWindow(handle);
    // Destroying the dialog destroys its child controls with it.
    EXPECT_EQ(find_window(combo), nullptr);
}

}  // namespace
