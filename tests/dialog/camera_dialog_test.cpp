// The camera-choice dialog driven through the window-system layer as a host would drive it: created
// from template 101 with a camera list, then picked, clicked, drawn and painted.
#include <dialog/camera_dialog.h>
#include <dialog/camera_dialog_template.h>
#include <gtest/gtest.h>
#include <test_support/camera_record.h>
#include <winlayer/dialog_template.h>
#include <winlayer/win_constants.h>
#include <winlayer/window.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Readable failure messages for recorded drawing.
namespace winlayer {
// Google Test prints a value through a PrintTo found in the value's own namespace, so a failed
// comparison of recorded drawing shows the rectangle and colour; the colour is printed in hex and
// the stream is put back to decimal for whatever follows.
void PrintTo(const RectFill& fill, std::ostream* out)
{
    *out << "fill {" << fill.rect.left << "," << fill.rect.top << "," << fill.rect.right << ","
         << fill.rect.bottom << "} colour " << std::hex << fill.colour << std::dec;
}
// Prints every field the comparisons check: position, options, both colours in hex, and the
// background mode in decimal.
void PrintTo(const TextDrawing& text, std::ostream* out)
{
    *out << "text \"" << text.text << "\" at " << text.x << "," << text.y << " options " << text.options
         << std::hex << " colour " << text.text_colour << " on " << text.background_colour << std::dec
         << " mode " << text.background_mode;
}
}  // namespace winlayer

namespace {

using namespace winlayer;
using BrellixCore::CameraProfile;
using BrellixCore::selected_camera;
using CameraList = std::vector<CameraProfile>;
using test_support::camera;

// Arden appears in two separate runs; the model name "A1" also exists under Corvo.
const CameraList kCameras = {
    camera(1, "Arden", "A1", "Log A"),   camera(2, "Arden", "A1", "Rec709"),
    camera(3, "Arden", "A2", "Log A"),   camera(4, "Belmont", "B7", "B-Log"),
    camera(5, "Belmont", "B7", "B-Raw"), camera(6, "Corvo", "A1", "Corvo Log"),
    camera(7, "Arden", "A3", "Log A"),
};

// The font every combo box is given on opening and selected into a device context by the edit and
// static colour answers; font_of compares it whole against the recorded font object.
const FontDescription kDialogFont{
    .height = 18, .char_set = ANSI_CHARSET, .pitch_and_family = FF_SWISS, .face = "Arial"};

// selected_camera is global and outlives any one dialog (reopening shows it), so SetUp clears it
// before each test; TearDown destroys whatever dialog is still open.
class CameraDialog : public ::testing::Test {
protected:
    void SetUp() override { selected_camera = {}; }
    void TearDown() override { close(); }

    // The list is copied into cameras_ first, and its address is passed as the creation parameter,
    // so the dialog's pointer to it stays valid as long as the fixture lives; opening stores that
    // pointer as the dialog's user data.
    void open(const CameraList& cameras, const DialogTemplate& dialog = BrellixCore::camera_dialog_template)
    {
        cameras_ = cameras;
        dialog_ =
            create_dialog(dialog, nullptr, BrellixCore::dialog_proc, reinterpret_cast<LPARAM>(&cameras_));
    }
    // Nulling the handle lets a test close explicitly and TearDown close again without destroying
    // anything twice.
    void close()
    {
        if (dialog_ != nullptr) DestroyWindow(dialog_);
        dialog_ = nullptr;
    }

    HWND control(int id) const { return GetDlgItem(dialog_, id); }
    // Dereferences find_window unchecked, so it is only used on controls of a dialog that is still
    // open.
    const Window& record(int id) const { return *find_window(control(id)); }
    const Window& dialog() const { return *find_window(dialog_); }

    // Returns whatever the dialog procedure answers, which several tests check (1 for a handled
    // command, 0 for drawing).
    LRESULT send(UINT message, WPARAM wparam, LPARAM lparam)
    {
        return SendMessageA(dialog_, message, wparam, lparam);
    }

    // What WM_PAINT draws on a combo box's closed face.
    std::vector<DrawCall> paint(int combo_id)
    {
        // Drawing accumulates on the control's record, so only calls added by this WM_PAINT are
        // returned: with 2 calls recorded before and 2 added, elements 2 and 3 come back.
        const std::size_t before = record(combo_id).painted.size();
        SendMessageA(control(combo_id), WM_PAINT, 0, 0);
        const auto& painted = record(combo_id).painted;
        return {painted.begin() + static_cast<std::ptrdiff_t>(before), painted.end()};
    }

    CameraList cameras_;
    HWND dialog_ = nullptr;
};

// An unknown handle yields an empty description rather than a crash, so the comparison fails and
// prints both values.
const FontDescription& font_of(HFONT font)
{
    static const FontDescription none{};
    const GdiObject* object = find_gdi_object(font);
    return object != nullptr ? object->font : none;
}

// Takes INT_PTR because a dialog procedure returns a brush as its message result; anything that is
// not a known brush maps to CLR_INVALID so the comparison fails.
COLORREF brush_colour(INT_PTR brush)
{
    const GdiObject* object = find_gdi_object(reinterpret_cast<HGDIOBJ>(brush));
    return object != nullptr && object->kind == GdiObject::Kind::brush ? object->colour : CLR_INVALID;
}

TEST(CameraDialogTemplate, HoldsTheNumbersOfTemplate101)
{
    const DialogTemplate& dialog = BrellixCore::camera_dialog_template;
    EXPECT_EQ(dialog.resource_id, 101);
    EXPECT_EQ(dialog.style, 0x800010C0u);
    EXPECT_EQ(dialog.ex_style, 0u);
    EXPECT_EQ((std::vector<int>{dialog.x, dialog.y, dialog.width, dialog.height}),
              (std::vector<int>{0, 0, 175, 95}));
    EXPECT_EQ(dialog.font_face, "Arial");
    EXPECT_EQ(dialog.font_points, 9);
    EXPECT_EQ(dialog.font_weight, 400);
    EXPECT_FALSE(dialog.font_italic);
    EXPECT_EQ(dialog.font_char_set, 1);
    EXPECT_EQ(BrellixCore::camera_dialog_layout, (std::array<BYTE, 2>{0, 0}));

    struct Row {
        int id;
        ControlClass kind;
        std::string_view text;
        short x, y, width, height;
        DWORD style;
    };
    // Rows are in template order; the loop below pairs items and rows by index, so reordering
    // either breaks the test.
    const Row expected[] = {
        {102, ControlClass::button, "", 125, 80, 40, 12, 0x5001000B},
        {103, ControlClass::button, "", 77, 80, 40, 12, 0x5001000B},
        {104, ControlClass::combo_box, "", 10, 26, 155, 200, 0x50210213},
        {105, ControlClass::combo_box, "", 10, 44, 155, 200, 0x50210213},
        {106, ControlClass::combo_box, "", 10, 62, 155, 200, 0x50210213},
        {107, ControlClass::static_text, "Choose your camera", 10, 5, 90, 10, 0x50020000},
    };
    // ASSERT rather than EXPECT so the loop never indexes past the end of expected.
    ASSERT_EQ(dialog.items.size(), std::size(expected));
    for (std::size_t i = 0; i < dialog.items.size(); ++i) {
        const DialogItemTemplate& item = dialog.items[i];
        const Row& row = expected[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(item.id, row.id);
        EXPECT_EQ(item.kind, row.kind);
        EXPECT_EQ(item.text, row.text);
        EXPECT_EQ((std::vector<int>{item.x, item.y, item.width, item.height}),
                  (std::vector<int>{row.x, row.y, row.width, row.height}));
        EXPECT_EQ(item.style, row.style);
    }
}

TEST_F(CameraDialog, OpeningStripsTheFrameAndFillsTheCombos)
{
    // Frame styles and edges a host might add are removed; other bits are kept.
    DialogTemplate framed = BrellixCore::camera_dialog_template;
    // Adds frame bits to a copy of the template; opening must strip them again, which the check of
    // the dialog's style against the template's value shows.
    framed.style |= WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    // 0x8 is not one of the edge bits, so it is the one extended bit expected to survive.
    framed.ex_style = WS_EX_DLGMODALFRAME | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | 0x8;
    open(kCameras, framed);

    EXPECT_EQ(dialog().style, 0x800010C0u);
    EXPECT_EQ(dialog().ex_style, 0x8u);
    EXPECT_EQ(dialog().last_position_flags, 0x227u);
    // The stored user data is exactly the pointer passed at creation, the same list the fixture
    // keeps.
    EXPECT_EQ(dialog().user_data, reinterpret_cast<LONG_PTR>(&cameras_));

    // The first dialog: every make in list order (Arden twice, in its two runs), nothing selected,
    // no models and no profiles.
    EXPECT_EQ(record(104).items, (std::vector<std::string>{"Arden", "Belmont", "Corvo", "Arden"}));
    // Model and profile combos stay empty until a make is picked.
    EXPECT_TRUE(record(105).items.empty());
    EXPECT_TRUE(record(106).items.empty());
    for (const int combo : {104, 105, 106}) {
        SCOPED_TRACE(combo);
        EXPECT_EQ(record(combo).selection, -1);
        EXPECT_EQ(font_of(record(combo).font), kDialogFont);
        // Opening asks each combo to redraw once and installs one subclass on each.
        EXPECT_EQ(record(combo).redraw_requests, 1);
        EXPECT_EQ(record(combo).subclasses.size(), 1u);
    }
    // The other controls keep the template's font.
    EXPECT_EQ(font_of(record(107).font).height, -12);
    EXPECT_EQ(font_of(record(107).font).weight, 400);
    // Filling the combos chooses no camera.
    EXPECT_EQ(selected_camera, CameraProfile{});
}

TEST_F(CameraDialog, PicksRefillTheDependentCombosAndChooseACamera)
{
    open(kCameras);
    struct Step {
        const char* what;
        int combo;
        int index;
        std::vector<std::string> models;
        int model_selection;
        std::vector<std::string> profiles;
        int profile_selection;
        std::uint32_t chosen_id;
    };
    const std::vector<std::string> arden_models{"A1", "A2", "A3"};
    // Trace: Arden (ids 1, 2, 3, 7) gives models A1, A2, A3; model A1 exists as ids 1, 2 and 6, so
    // three profiles with id 1 first; Belmont has B7 with ids 4 and 5; model A1 under Arden alone
    // drops Corvo's id 6.
    const Step steps[] = {
        // A make lists the profiles of its first model under every make.
        {"make Arden", 104, 0, arden_models, 0, {"Log A", "Rec709", "Corvo Log"}, 0, 1},
        {"model A2", 105, 1, arden_models, 1, {"Log A"}, 0, 3},
        {"make Belmont", 104, 1, {"B7"}, 0, {"B-Log", "B-Raw"}, 0, 4},
        {"profile B-Raw", 106, 1, {"B7"}, 0, {"B-Log", "B-Raw"}, 1, 5},
        // Arden's second run lists all of Arden's models.
        {"make Arden again", 104, 3, arden_models, 0, {"Log A", "Rec709", "Corvo Log"}, 0, 1},
        // A model lists only the profiles of that make and model.
        {"model A1", 105, 0, arden_models, 0, {"Log A", "Rec709"}, 0, 1},
        {"profile Rec709", 106, 1, arden_models, 0, {"Log A", "Rec709"}, 1, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Each step makes one pick and then checks both dependent combos and the chosen id, so
        // later steps start from the earlier step's state.
        user_selects(control(step.combo), step.index);
        EXPECT_EQ(record(105).items, step.models);
        EXPECT_EQ(record(105).selection, step.model_selection);
        EXPECT_EQ(record(106).items, step.profiles);
        EXPECT_EQ(record(106).selection, step.profile_selection);
        EXPECT_EQ(selected_camera.id, step.chosen_id);
    }

    // A dialog opened again shows the choice: the first Arden, model A1, and the profiles of every
    // record of model A1 with Rec709 selected.
    close();
    open(kCameras);
    // Id 2 shows as the first Arden entry (index 0), model A1, and Rec709 at index 1 among the
    // three A1 profiles of every make.
    EXPECT_EQ(record(104).selection, 0);
    EXPECT_EQ(record(105).items, arden_models);
    EXPECT_EQ(record(105).selection, 0);
    EXPECT_EQ(record(106).items, (std::vector<std::string>{"Log A", "Rec709", "Corvo Log"}));
    EXPECT_EQ(record(106).selection, 1);
}

TEST_F(CameraDialog, OnlyApplyAndCancelEndTheDialog)
{
    struct Case {
        const char* what;
        WPARAM command;
        std::optional<INT_PTR> result;
    };
    // Enter and Escape arrive as IDOK and IDCANCEL, which do not end the dialog; 5 is a
    // notification other than BN_CLICKED from the Apply button.
    const Case cases[] = {
        {"Apply", MAKEWPARAM(102, BN_CLICKED), 102},
        {"Cancel", MAKEWPARAM(103, BN_CLICKED), 103},
        {"Enter", MAKEWPARAM(IDOK, BN_CLICKED), std::nullopt},
        {"Escape", MAKEWPARAM(IDCANCEL, BN_CLICKED), std::nullopt},
        {"Apply, another notification", MAKEWPARAM(102, 5), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case opens its own dialog, so the choice is cleared per case as well as in SetUp.
        selected_camera = {};
        open(kCameras);
        // Picking Belmont chooses id 4 before the command, so the check below shows no ending path
        // undoes a choice.
        user_selects(control(104), 1);
        // Every command here is answered 1; the lparam is the handle of the control the command
        // names.
        EXPECT_EQ(send(WM_COMMAND, c.command, reinterpret_cast<LPARAM>(control(LOWORD(c.command)))), 1);
        // nullopt means EndDialog was never called; otherwise the result is the button's id, 102
        // or 103.
        EXPECT_EQ(dialog().end_result, c.result);
        EXPECT_EQ(selected_camera.id, 4u);  // kept whichever way the dialog ends
        close();
    }
}

TEST_F(CameraDialog, OwnerDrawnButtonsAndEntries)
{
    open(kCameras);
    const HDC dc = CreateCompatibleDC(nullptr);
    // 15 tall and 7 wide, so the text widths follow from the character count: Cancel is 6 x 7 = 42
    // and Apply is 5 x 7 = 35.
    const HFONT font = CreateFontA(15, 7, 0, 0, 0, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, "Arial");
    SelectObject(dc, font);
    // Centre (11 + 90) / 2 = 50; text top (5 + 28 - 15) / 2 = 9.
    const RECT rect{11, 5, 90, 28};
    struct Case {
        const char* what;
        UINT control;
        UINT item;
        UINT state;
        std::string text;
        int x;
        COLORREF text_colour;
        COLORREF background;
    };
    // Pressing changes colours only: Cancel stays at x 29 and Apply at x 30. Combo entries draw at
    // x 2 whatever the rectangle's left edge; an index past the four makes draws empty text with
    // the same colours.
    const Case cases[] = {
        {"Cancel", 103, 0, 0, "Cancel", 50 - 42 / 2, RGB(181, 181, 181), RGB(33, 33, 39)},
        {"Cancel pressed", 103, 0, ODS_SELECTED, "Cancel", 29, RGB(151, 151, 151), RGB(33, 33, 39)},
        {"Apply", 102, 0, 0, "Apply", 50 - 35 / 2 - 7 / 2, RGB(0, 0, 0), RGB(108, 108, 114)},
        {"Apply pressed", 102, 0, ODS_SELECTED, "Apply", 30, RGB(0, 0, 0), RGB(83, 83, 89)},
        {"make entry", 104, 1, 0, "Belmont", 8 >> 2, RGB(181, 181, 181), RGB(43, 43, 43)},
        {"make entry selected", 104, 2, ODS_SELECTED, "Corvo", 2, RGB(181, 181, 181), RGB(43, 43, 43)},
        {"missing entry", 104, 9, 0, "", 2, RGB(181, 181, 181), RGB(43, 43, 43)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The type follows the control id: the make combo is drawn as a list entry, 102 and 103 as
        // buttons.
        DRAWITEMSTRUCT item{.CtlType = c.control == 104 ? ODT_COMBOBOX : ODT_BUTTON,
                            .CtlID = c.control,
                            .itemID = c.item,
                            .itemState = c.state,
                            .hwndItem = control(static_cast<int>(c.control)),
                            .hDC = dc,
                            .rcItem = rect};
        // Cleared per case so each case compares exactly the calls its own WM_DRAWITEM makes.
        find_device_context(dc)->drawn.clear();
        EXPECT_EQ(send(WM_DRAWITEM, c.control, reinterpret_cast<LPARAM>(&item)), 0);
        const TextDrawing expected{.x = c.x,
                                   .y = 9,
                                   .options = ETO_OPAQUE | ETO_CLIPPED,
                                   .rect = rect,
                                   .text = c.text,
                                   .text_colour = c.text_colour,
                                   .background_colour = c.background,
                                   .background_mode = OPAQUE,
                                   .font = font};
        // One opaque, clipped text call paints the background and the text together; no separate
        // fill is recorded.
        EXPECT_EQ(find_device_context(dc)->drawn, std::vector<DrawCall>{expected});
    }

    // Item -1 (an empty list) draws nothing; neither does a missing record.
    find_device_context(dc)->drawn.clear();
    // itemID -1 is what an empty list reports as the item to draw.
    DRAWITEMSTRUCT empty{
        .CtlID = 104, .itemID = static_cast<UINT>(-1), .hwndItem = control(104), .hDC = dc, .rcItem = rect};
    EXPECT_EQ(send(WM_DRAWITEM, 104, reinterpret_cast<LPARAM>(&empty)), 0);
    // lparam 0 carries no DRAWITEMSTRUCT at all; both are answered 0 and draw nothing.
    EXPECT_EQ(send(WM_DRAWITEM, 104, 0), 0);
    EXPECT_TRUE(find_device_context(dc)->drawn.empty());
    DeleteDC(dc);
    DeleteObject(font);
}

TEST_F(CameraDialog, ComboFacesShowTheChosenCamera)
{
    open(kCameras);
    RECT face{};
    // The face is the combo's client rectangle; the text is centred vertically with kDialogFont's
    // height of 18, so a face 0 to 30 tall puts it at 6.
    GetClientRect(control(104), &face);
    const int top = (face.top + face.bottom - 18) / 2;
    const auto expected_face = [&](std::string text) {
        // A face is a fill of the whole face followed by one opaque text call in the combo's own
        // font.
        return std::vector<DrawCall>{RectFill{face, RGB(43, 43, 43)},
                                     TextDrawing{.x = 2,
                                                 .y = top,
                                                 .options = ETO_OPAQUE | ETO_CLIPPED,
                                                 .rect = face,
                                                 .text = std::move(text),
                                                 .text_colour = RGB(181, 181, 181),
                                                 .background_colour = RGB(43, 43, 43),
                                                 .background_mode = OPAQUE,
                                                 .font = record(104).font}};
    };
    EXPECT_EQ(paint(104), expected_face(""));  // the first dialog shows empty faces

    // Picking Belmont chooses id 4, so all three faces follow it: Belmont, B7, B-Log.
    user_selects(control(104), 1);
    EXPECT_EQ(paint(104), expected_face("Belmont"));
    EXPECT_EQ(paint(105), expected_face("B7"));
    EXPECT_EQ(paint(106), expected_face("B-Log"));
    // The face follows the chosen camera, not the combo box's selection.
    SendMessageA(control(104), CB_SETCURSEL, 2, 0);
    EXPECT_EQ(paint(104), expected_face("Belmont"));
}

TEST_F(CameraDialog, ControlColourAnswers)
{
    open(kCameras);
    // Edit and static colour requests both set up the given device context (font, colours, opaque
    // mode) and return the dialog's background brush.
    for (const UINT message : {WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC}) {
        SCOPED_TRACE(message);
        const HDC dc = CreateCompatibleDC(nullptr);
        EXPECT_EQ(
            brush_colour(send(message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control(107)))),
            RGB(33, 33, 39));
        const DeviceContext& context = *find_device_context(dc);
        EXPECT_EQ(font_of(context.font), kDialogFont);
        EXPECT_EQ(context.text_colour, RGB(181, 181, 181));
        EXPECT_EQ(context.background_colour, RGB(33, 33, 39));
        EXPECT_EQ(context.background_mode, OPAQUE);
        DeleteDC(dc);
    }
    // The dialog background request returns the same brush without needing a device context.
    EXPECT_EQ(brush_colour(send(WM_CTLCOLORDLG, 0, 0)), RGB(33, 33, 39));
    // A 0 answer leaves these messages to default handling.
    for (const UINT message : {WM_CTLCOLORBTN, WM_CTLCOLORLISTBOX, WM_MEASUREITEM}) {
        EXPECT_EQ(send(message, 0, 0), 0) << message;
    }
}

TEST_F(CameraDialog, MissingCameraListIsLoggedAndTheButtonsStillEndTheDialog)
{
    // Every message that needs the list logs its absence; the two buttons end the dialog all the
    // same, as a cancel, since nothing could be chosen.
    const std::string error = "[ERR] dialog_proc: Failed to retrieve profile from dialog user data.\n";
    const struct {
        const char* what;
        WPARAM command;
        std::optional<INT_PTR> result;
    } cases[] = {
        {"make picked", MAKEWPARAM(104, CBN_SELCHANGE), std::nullopt},
        {"Enter", MAKEWPARAM(IDOK, BN_CLICKED), std::nullopt},
        {"Apply", MAKEWPARAM(102, BN_CLICKED), 103},
        {"Cancel", MAKEWPARAM(103, BN_CLICKED), 103},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        // A zero creation parameter leaves no list in the user data: creation logs the error once
        // and fills no combo.
        dialog_ = create_dialog(BrellixCore::camera_dialog_template, nullptr, BrellixCore::dialog_proc, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), error);
        EXPECT_TRUE(record(104).items.empty());

        testing::internal::CaptureStdout();
        // Without a list every command is answered 0, unlike the 1 returned when a list is
        // present.
        EXPECT_EQ(send(WM_COMMAND, c.command, 0), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), error);
        EXPECT_EQ(dialog().end_result, c.result);
        close();
    }
}

TEST_F(CameraDialog, LongNamesAndProfileNamesThatArePrefixes)
{
    // A 300-character make and a 300-character model ending in "1"; the first two records share
    // both and differ only in profile.
    const std::string make(300, 'M');
    const std::string model = std::string(299, 'X') + "1";
    open({camera(1, make, model, "Log 2"), camera(2, make, model, "Log"), camera(3, "Other", "Y", "Log")});

    user_selects(control(104), 0);
    EXPECT_EQ(selected_camera.id, 1u);
    // Only models of the picked make are listed; Other's Y is left out.
    EXPECT_EQ(record(105).items, std::vector<std::string>{model});
    user_selects(control(105), 0);
    EXPECT_EQ(record(106).items, (std::vector<std::string>{"Log 2", "Log"}));
    // "Log" picks its own record, not the earlier "Log 2" it begins.
    user_selects(control(106), 1);
    EXPECT_EQ(selected_camera.id, 2u);

    // The whole name is drawn, in a list entry and on the face.
    const HDC dc = CreateCompatibleDC(nullptr);
    DRAWITEMSTRUCT item{
        .CtlID = 104, .itemID = 0, .hwndItem = control(104), .hDC = dc, .rcItem = {0, 0, 300, 20}};
    send(WM_DRAWITEM, 104, reinterpret_cast<LPARAM>(&item));
    ASSERT_EQ(find_device_context(dc)->drawn.size(), 1u);
    // The entry at index 0 is drawn with all 300 characters of the make.
    EXPECT_EQ(std::get<TextDrawing>(find_device_context(dc)->drawn[0]).text, make);
    DeleteDC(dc);
    // Element 0 of a face is the fill, element 1 its text.
    EXPECT_EQ(std::get<TextDrawing>(paint(105).at(1)).text, model);
}

}  // namespace
