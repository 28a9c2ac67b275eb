// Finding and reading the PV and TY camera lists.

#include <Brellix/CameraXmlParser.h>
#include <Brellix/FileBytes.h>

#include "registry_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include <pthread.h>

namespace BrellixCore {
namespace {

using namespace registry_test;
using ::testing::HasSubstr;

// Keeps profile names in read order, so one vector comparison checks both which profiles were read
// and their order.
std::vector<std::string> names_of(const std::vector<CameraProfile>& profiles)
{
    std::vector<std::string> names;
    for (const CameraProfile& p : profiles) names.push_back(p.name);
    return names;
}

// Each test gets its own temp folder, and folders() makes that folder the only search location, so
// no list from anywhere else is seen.
class CameraList : public ::testing::Test {
protected:
    temp_folder folder;
    std::vector<fs::path> folders() const { return {folder.path()}; }
    void write(const std::string& name, const std::string& text) { write_text(folder.path() / name, text); }
};

TEST_F(CameraList, ReadsEveryFieldOfBothListsInDocumentOrder)
{
    // Profiles sit under manufacturers, manufacturer, models, model and profiles, and each profile
    // takes its manufacturer and model names from those enclosing elements.
    write("pvCamList_v1.xml",
          "<manufacturers>"
          "<manufacturer name=\"Sony\"><models>"
          "<model name=\"FX6\"><profiles>" +
              pv_profile("2", "101", "S-Log3", "Sony_FX6", "yes", "S-Log3") +
              pv_profile("3", "0", "Rec709", "Disp") +
              "</profiles></model>"
              "</models></manufacturer>"
              "<manufacturer name=\"ARRI\"><models><model name=\"Mini\"><profiles>" +
              pv_profile("4", "102", "LogC", "Arri", "true", "LogC") +
              "</profiles></model></models></manufacturer>"
              "</manufacturers>");
    write("tyCamList_v1.xml", camera_list(ty_profile("101", "Sony_Pack", "S-Log3 pack")));

    const std::vector<CameraProfile> pv = CameraXmlParser::parse_pv_camera_list(folders());
    // Gamma comes from the gamma attribute, not from the name. The Rec709 profile passes no gamma
    // to pv_profile and ends up with 13 rather than 17. Only the profiles given "yes" or "true"
    // are log.
    const std::vector<CameraProfile> expected{
        {2, "Sony", "FX6", "S-Log3", "Sony_FX6", true, 2, 101, ""},
        {3, "Sony", "FX6", "Rec709", "Disp", false, 13, 0, ""},
        {4, "ARRI", "Mini", "LogC", "Arri", true, 4, 102, ""},
    };
    EXPECT_EQ(pv, expected);

    const std::vector<CameraProfile> ty = CameraXmlParser::parse_ty_camera_list(folders());
    // The ty list yields its ty id, pack and name, and its tin stays empty.
    ASSERT_EQ(ty.size(), 1u);
    EXPECT_EQ(ty[0].ty_id, 101u);
    EXPECT_EQ(ty[0].pack, "Sony_Pack");
    EXPECT_EQ(ty[0].name, "S-Log3 pack");
    EXPECT_EQ(ty[0].manufacturer, "Sony");
    EXPECT_EQ(ty[0].tin, "");
}

TEST_F(CameraList, NewestVersionIsReadAndNamedInTheInfoLine)
{
    write("pvCamList_v2.xml", camera_list(pv_profile("1", "0", "two", "t")));
    write("pvCamList_v3.xml", camera_list(pv_profile("1", "0", "three", "t")));
    stdout_capture capture;
    // With v2 and v3 both present, only v3 is read, and the info line names its full path.
    const auto profiles = CameraXmlParser::parse_pv_camera_list(folders());
    const std::string log = capture.text();
    EXPECT_EQ(names_of(profiles), std::vector<std::string>{"three"});
    EXPECT_THAT(log, HasSubstr("[INF] CameraXmlParser: Using pv xml: " +
                               (folder.path() / "pvCamList_v3.xml").string()));
}

TEST_F(CameraList, OrderIsByCharactersNotByNumber)
{
    write("pvCamList_v9.xml", "");
    write("pvCamList_v10.xml", "");
    write("pvCamList_v2.xml", "");
    // Names sort as strings with the highest first: at the first differing character '9' > '2' >
    // '1', so v9 comes before v2, and v10 is tried last.
    const auto found = CameraXmlParser::find_camera_xmls(folders(), "pvCamList_v");
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].filename(), "pvCamList_v9.xml");
    EXPECT_EQ(found[1].filename(), "pvCamList_v2.xml");
    EXPECT_EQ(found[2].filename(), "pvCamList_v10.xml");
}

TEST_F(CameraList, BrokenNewerListFallsBackToTheOlderOneWithAWarning)
{
    // The first profile in v3 lacks an attribute that pv_profile writes. That fails all of v3,
    // including its valid second profile, so v2 is read in full instead.
    write("pvCamList_v3.xml",
          camera_list("<profile id=\"1\" name=\"x\" tin=\"t\" log=\"no\" gamma=\"SRGB\"/>" +
                      pv_profile("2", "0", "newer", "t")));
    write("pvCamList_v2.xml", camera_list(pv_profile("1", "0", "a", "t") + pv_profile("2", "0", "b", "t")));
    stdout_capture capture;
    const auto profiles = CameraXmlParser::parse_pv_camera_list(folders());
    const std::string log = capture.text();
    EXPECT_EQ(names_of(profiles), (std::vector<std::string>{"a", "b"}));
    EXPECT_THAT(log, HasSubstr("[WRN] CameraXmlParser: Failed to read '" +
                               (folder.path() / "pvCamList_v3.xml").string() + "' : "));
}

TEST_F(CameraList, OnlyRegularFilesWithTheExactPrefixAndExtensionAreLists)
{
    write("pvcamlist_v5.xml", camera_list(pv_profile("1", "0", "lower", "t")));
    write("pvCamList_v6.XML", camera_list(pv_profile("1", "0", "upper", "t")));
    write("pvCamList_v7", camera_list(pv_profile("1", "0", "none", "t")));
    fs::create_directories(folder.path() / "pvCamList_v8.xml");
    fs::create_symlink(folder.path() / "missing.xml", folder.path() / "pvCamList_v9.xml");
    // A lower-case prefix, an upper-case extension, no extension, a directory and a dangling
    // symlink are each passed over. That leaves no candidate, which is reported as
    // invalid_argument.
    EXPECT_EQ(failure_text<std::invalid_argument>(
                  [&] { CameraXmlParser::find_camera_xmls(folders(), "pvCamList_v"); }),
              "Could not find camera xml");

    write("real.xml", camera_list(pv_profile("1", "0", "linked", "t")));
    // A symlink that points to a regular file is accepted as a list, so the file check follows
    // links.
    fs::create_symlink(folder.path() / "real.xml", folder.path() / "pvCamList_v1.xml");
    EXPECT_EQ(names_of(CameraXmlParser::parse_pv_camera_list(folders())), std::vector<std::string>{"linked"});
}

TEST_F(CameraList, MissingFolderIsAFileSystemError)
{
    // A search folder that does not exist lets the filesystem error through, instead of giving
    // "Could not find camera xml".
    EXPECT_THROW(CameraXmlParser::find_camera_xmls({folder.path() / "absent"}, "pvCamList_v"),
                 fs::filesystem_error);
}

TEST_F(CameraList, EveryListFailingLogsAndThrowsTheListsOwnText)
{
    write("pvCamList_v1.xml", "<manufacturers><unclosed>");
    write("tyCamList_v1.xml", "<other/>");
    stdout_capture capture;
    // The two texts differ in word order ("ty any") and are matched exactly as they stand. Each
    // one is both logged at ERR and thrown.
    EXPECT_EQ(failure_text<std::runtime_error>([&] { CameraXmlParser::parse_pv_camera_list(folders()); }),
              "Could not parse any pv camera xmls");
    EXPECT_EQ(failure_text<std::runtime_error>([&] { CameraXmlParser::parse_ty_camera_list(folders()); }),
              "Could not parse ty any camera xmls");
    const std::string log = capture.text();
    EXPECT_THAT(log, HasSubstr("[ERR] CameraXmlParser: Could not parse any pv camera xmls\n"));
    EXPECT_THAT(log, HasSubstr("[ERR] CameraXmlParser: Could not parse ty any camera xmls\n"));
}

TEST_F(CameraList, UnrelatedElementsAreSkippedAndOnlyTheFirstModelsElementIsRead)
{
    // The comment, the manufacturerX element and stray text are passed over. Within one
    // manufacturer only the first models element is read, so model B's profile never appears.
    write("pvCamList_v1.xml",
          "<manufacturers><!-- note --><manufacturerX name=\"n\"/>text"
          "<manufacturer name=\"M\"><models><model name=\"A\"><profiles><!-- c --><other/>" +
              pv_profile("1", "0", "first", "t") +
              "</profiles></model><modelish/></models>"
              "<models><model name=\"B\"><profiles>" +
              pv_profile("2", "0", "ignored", "t") +
              "</profiles></model></models></manufacturer></manufacturers>");
    EXPECT_EQ(names_of(CameraXmlParser::parse_pv_camera_list(folders())), std::vector<std::string>{"first"});
}

TEST_F(CameraList, EmptyManufacturersIsAReadList)
{
    // An empty v2 still counts as read, so the older v1 is never tried even though it holds a
    // profile.
    write("pvCamList_v2.xml", "<manufacturers/>");
    write("pvCamList_v1.xml", camera_list(pv_profile("1", "0", "older", "t")));
    EXPECT_TRUE(CameraXmlParser::parse_pv_camera_list(folders()).empty());
}

TEST_F(CameraList, TextsAreTakenAsTheyStand)
{
    // Leading and trailing spaces in the name, tin, manufacturer and model attributes are kept,
    // with no trimming.
    write("pvCamList_v1.xml",
          camera_list(pv_profile("1", "0", " padded name ", " tin "), " Maker ", "Model "));
    const auto profiles = CameraXmlParser::parse_pv_camera_list(folders());
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].name, " padded name ");
    EXPECT_EQ(profiles[0].tin, " tin ");
    EXPECT_EQ(profiles[0].manufacturer, " Maker ");
    EXPECT_EQ(profiles[0].model, "Model ");
}

// `count` copies of `open`, then of `close`, inside the root "manufacturers": nested count + 1 deep
// when each `open` opens one element that the matching `close` ends.
std::string nested(std::size_t count, const std::string& open, const std::string& close)
{
    // For example, nested(2, "<a>", "</a>") gives "<manufacturers><a><a></a></a></manufacturers>",
    // which is three elements deep.
    std::string text = "<manufacturers>";
    for (std::size_t i = 0; i < count; ++i) text += open;
    for (std::size_t i = 0; i < count; ++i) text += close;
    return text + "</manufacturers>";
}

TEST(CameraListNesting, DepthIsCountedByElementsWhateverTheirContent)
{
    // Each open opens exactly one element: at the deepest allowed nesting the list reads (its
    // unknown elements are skipped), one level more is refused before parsing. Markup inside
    // comments, CDATA, processing instructions and attribute values never opens or closes one,
    // and a self-closing tag opens none.
    const struct {
        std::string open;
        std::string close;
    } cases[] = {
        {"<a>", "</a>"},
        {"<a x=\"/>\">", "</a>"},
        {"<a x='>' y=\"<b>\">", "</a >"},
        {"<a\n x = \"1\"\ty='2'>", "</a>"},
        {"<a><![CDATA[</a>]]>", "</a>"},
        {"<a><!--</a>-->", "</a>"},
        {"<a><?pi </a>?>", "</a>"},
        {"<a><!DOCTYPE d [<!ENTITY e '</a>'>]>", "</a>"},
        {"<a/><a>", "</a>"},
        {"<a><!-- <b><b><b> --><![CDATA[<c><c>]]><?pi <d> ?><e/>", "</a>"},
    };
    // The root manufacturers element is one level, so this many copies reach exactly
    // max_list_depth.
    const std::size_t levels_below_root = CameraXmlParser::max_list_depth - 1;
    for (const auto& c : cases) {
        // At the limit every inner element is unknown and skipped, so the result is an empty list
        // rather than a failure.
        EXPECT_TRUE(CameraXmlParser::read_camera_list(nested(levels_below_root, c.open, c.close),
                                                      camera_list_kind::pv)
                        .empty())
            << c.open;
        // One level past the limit and 30000 levels are both refused with the same text; the ty
        // kind shows the check does not depend on the list kind.
        for (const std::size_t count : {levels_below_root + 1, std::size_t{30000}})
            EXPECT_EQ(failure_text<std::runtime_error>([&] {
                          CameraXmlParser::read_camera_list(nested(count, c.open, c.close),
                                                            camera_list_kind::ty);
                      }),
                      "Camera list is nested too deeply")
                << c.open << " x " << count;
    }
    // The real structure is six levels deep; the parser reads no further than a NUL byte, and
    // neither does the scan.
    const std::string list = "<?xml version=\"1.0\"?>\n" + camera_list(pv_profile("1", "0", "one", "t"));
    // std::string("\0<a><<", 6) keeps the NUL and the unbalanced markup behind it, and the list
    // still yields its one profile.
    for (const std::string& text : {list, list + std::string("\0<a><<", 6)})
        EXPECT_EQ(CameraXmlParser::read_camera_list(text, camera_list_kind::pv).size(), 1u);
}

TEST(CameraListNesting, UnterminatedMarkupIsRefused)
{
    // Each text leaves a comment, CDATA section, processing instruction, attribute value, tag or
    // DOCTYPE open, or closes a root that was never opened.
    for (const std::string text : {"<manufacturers><!-- x", "<manufacturers><![CDATA[", "<manufacturers><? x",
                                   "<manufacturers><a x=\"/>", "<manufacturers><a x>", "<manufacturers><>",
                                   "</manufacturers>", "<manufacturers><!DOCTYPE x [>"})
        EXPECT_EQ(failure_text<std::runtime_error>(
                      [&] { CameraXmlParser::read_camera_list(text, camera_list_kind::pv); }),
                  "Camera list is not well-formed")
            << text;
}

// Runs `work` on a thread whose stack holds `stack_bytes`, as a host may describe on one.
void run_on_small_stack(std::size_t stack_bytes, const std::function<void()>& work)
{
    pthread_attr_t attributes;
    // The ASSERT macros return from this void helper on failure, so a failed setup step skips
    // creating the thread.
    ASSERT_EQ(::pthread_attr_init(&attributes), 0);
    ASSERT_EQ(::pthread_attr_setstacksize(&attributes, stack_bytes), 0);
    pthread_t thread;
    // A captureless lambda converts to the plain function pointer pthread_create takes; work
    // travels as void* and is cast back to call it.
    const auto body = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // const_cast only satisfies pthread_create's non-const void* parameter; body calls work
    // through a const pointer.
    ASSERT_EQ(::pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&work)), 0);
    ::pthread_attr_destroy(&attributes);
    // Joining keeps work, and everything it captures by reference, alive until the thread has
    // finished.
    ASSERT_EQ(::pthread_join(thread, nullptr), 0);
}

TEST_F(CameraList, HostileListsAreRefusedWithTheCouldNotParseLinesEvenOnASmallStack)
{
    // 30,000 levels would overflow any stack inside the recursive parser; an oversized list is
    // refused from its size (a sparse file, so the test costs no disk).
    write("pvCamList_v2.xml", nested(30000, "<manufacturer>", "</manufacturer>"));
    write("pvCamList_v1.xml", "");
    // The empty v1 is grown to one byte past largest_file_size for camera lists, so it is refused
    // from its size without being read.
    fs::resize_file(folder.path() / "pvCamList_v1.xml", largest_file_size(resource_file::camera_list) + 1);
    std::string failure;
    stdout_capture capture;
    // 256 KiB is the stack size the parse runs on, so a deep list must be refused before the
    // recursive parser could use up that stack.
    run_on_small_stack(256 * 1024, [&] {
        failure = failure_text<std::runtime_error>([&] { CameraXmlParser::parse_pv_camera_list(folders()); });
    });
    const std::string log = capture.text();
    EXPECT_EQ(failure, "Could not parse any pv camera xmls");
    // v2 is refused by the depth check. v1 gets a warning too, whose text after the path is left
    // unchecked.
    EXPECT_THAT(log, HasSubstr("[WRN] CameraXmlParser: Failed to read '" +
                               (folder.path() / "pvCamList_v2.xml").string() +
                               "' : Camera list is nested too deeply\n"));
    EXPECT_THAT(log, HasSubstr("[WRN] CameraXmlParser: Failed to read '" +
                               (folder.path() / "pvCamList_v1.xml").string() + "' : "));
    EXPECT_THAT(log, HasSubstr("[ERR] CameraXmlParser: Could not parse any pv camera xmls\n"));

    // A readable older list is still found behind the refused ones.
    write("pvCamList_v0.xml", camera_list(pv_profile("1", "0", "older", "t")));
    std::vector<CameraProfile> profiles;
    // The added v0 sorts after v2 and v1 and so is tried last, and its profile is read.
    run_on_small_stack(256 * 1024, [&] { profiles = CameraXmlParser::parse_pv_camera_list(folders()); });
    EXPECT_EQ(names_of(profiles), std::vector<std::string>{"older"});
}

TEST(CameraIds, OnlyStrictUnsignedDecimalNumbersAreIds)
{
    EXPECT_EQ(CameraXmlParser::parse_id("0"), 0u);
    EXPECT_EQ(CameraXmlParser::parse_id("0012"), 12u);
    // 4294967295 is the largest unsigned 32-bit value; one more, or a sign, a space or a decimal
    // point, is refused, while leading zeros are accepted.
    EXPECT_EQ(CameraXmlParser::parse_id("4294967295"), 4294967295u);
    for (const char* bad :
         {"", "12a", "-1", "-", " 12", "12 ", "+3", "4294967296", "99999999999999999999", "1.5"})
        EXPECT_THROW(CameraXmlParser::parse_id(bad), std::invalid_argument) << '"' << bad << '"';
}

TEST_F(CameraList, AnInvalidIdMakesTheWholeFileFail)
{
    // One bad id anywhere in v2 also discards v2's valid profile, and the fallback v1 is read with
    // a warning logged.
    for (const char* bad_id : {"12a", "-", "-1", " 12"}) {
        write("pvCamList_v2.xml",
              camera_list(pv_profile("1", "0", "good", "t") + pv_profile(bad_id, "0", "bad", "t")));
        write("pvCamList_v1.xml", camera_list(pv_profile("7", "0", "fallback", "t")));
        stdout_capture capture;
        EXPECT_EQ(names_of(CameraXmlParser::parse_pv_camera_list(folders())),
                  std::vector<std::string>{"fallback"})
            << bad_id;
        EXPECT_THAT(capture.text(), HasSubstr("[WRN]"));
    }
}

TEST(CameraLogFlags, YesAndTrueInAnyCaseAreLog)
{
    temp_folder folder;
    std::string profiles;
    const std::vector<std::pair<std::string, bool>> cases{{"YES", true},  {"True", true}, {"yes", true},
                                                          {"tRuE", true}, {"1", false},   {"y", false},
                                                          {"no", false},  {"", false},    {" yes", false}};
    // Each test text serves as both the profile's name and its log attribute, and the ids are the
    // indices, so read[i] pairs with cases[i].
    for (std::size_t i = 0; i < cases.size(); ++i)
        profiles += pv_profile(std::to_string(i), "0", cases[i].first, "t", cases[i].first);
    write_text(folder.path() / "pvCamList_v1.xml", camera_list(profiles));
    const auto read = CameraXmlParser::parse_pv_camera_list({folder.path()});
    ASSERT_EQ(read.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(read[i].log, cases[i].second) << '"' << cases[i].first << '"';
}

TEST(CameraGammaNames, NamesMapToTheirCurveIdsCaseInsensitively)
{
    // Unknown names, the empty string and near misses such as "S-Log 3" or "Log" all give 13, the
    // same id as "SRGB". C-Log gives 21 but C-Log2 gives 9, so names match whole, not by prefix.
    const std::vector<std::pair<std::string, std::int32_t>> cases{{"S-Log2", 1},
                                                                  {"s-log3", 2},
                                                                  {"S-LOG3", 2},
                                                                  {"IPP2", 3},
                                                                  {"logc", 4},
                                                                  {"LOGC", 4},
                                                                  {"V-Log", 5},
                                                                  {"V-LogL", 6},
                                                                  {"F-Log", 7},
                                                                  {"D-Log", 8},
                                                                  {"C-Log", 21},
                                                                  {"C-Log2", 9},
                                                                  {"C-Log3", 10},
                                                                  {"BMPCC4K_Film_v4_ISO_400", 11},
                                                                  {"BMPCC4K_Film_v4_ISO_800", 16},
                                                                  {"BM_URSA_MP_Film_v4_ISO_800", 23},
                                                                  {"N-Log", 12},
                                                                  {"SRGB", 13},
                                                                  {"Rec709", 17},
                                                                  {"ACEScct", 18},
                                                                  {"ACEScc", 19},
                                                                  {"Cineon", 20},
                                                                  {"Protune", 22},
                                                                  {"HLG", 24},
                                                                  {"", 13},
                                                                  {"S-Log 3", 13},
                                                                  {"Log", 13},
                                                                  {"unknown", 13}};
    for (const auto& [name, id] : cases)
        EXPECT_EQ(CameraXmlParser::gamma_from_name(name), id) << '"' << name << '"';
}

TEST(CameraGammaNames, IequalsComparesLengthThenLetters)
{
    EXPECT_TRUE(CameraXmlParser::iequals("", ""));
    EXPECT_TRUE(CameraXmlParser::iequals("aBc", "AbC"));
    // Strings of different lengths are unequal before any letters are compared.
    EXPECT_FALSE(CameraXmlParser::iequals("abc", "abcd"));
    // Only letter case is folded; '-' and '_' stay distinct.
    EXPECT_FALSE(CameraXmlParser::iequals("a-b", "a_b"));
    EXPECT_TRUE(CameraXmlParser::iequals("\xC3\xA9", "\xC3\xA9"));  // bytes above 127 compare safely
}

}  // namespace
}  // namespace BrellixCore
