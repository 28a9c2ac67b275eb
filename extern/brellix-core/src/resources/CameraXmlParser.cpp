#include <Brellix/CameraXmlParser.h>

#include <Brellix/FileBytes.h>

#include <colorscience/logger.h>
#include <colorscience/transfer_functions.h>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace BrellixCore {

namespace {

namespace fs = std::filesystem;
using boost::property_tree::ptree;

struct gamma_name {
    std::string_view name;
    transfer_function_id id;
};

// In the order they are compared; the first match wins. The texts are the camera lists' own
// spellings ("SRGB", "LogC", "BMPCC4K_Film_v4_ISO_400"), kept as written.
constexpr auto gamma_names = std::to_array<gamma_name>({
    {"S-Log2", transfer_function_id::slog2},
    {"S-Log3", transfer_function_id::slog3},
    {"IPP2", transfer_function_id::ipp2},
    {"LogC", transfer_function_id::logc3},
    {"V-Log", transfer_function_id::vlog},
    {"V-LogL", transfer_function_id::vlog_l},
    {"F-Log", transfer_function_id::flog},
    {"D-Log", transfer_function_id::dlog},
    {"C-Log", transfer_function_id::clog},
    {"C-Log2", transfer_function_id::clog2},
    {"C-Log3", transfer_function_id::clog3},
    {"BMPCC4K_Film_v4_ISO_400", transfer_function_id::bmpcc4k_filmv4_iso_400},
    {"BMPCC4K_Film_v4_ISO_800", transfer_function_id::bmpcc4k_filmv4_iso_800},
    {"BM_URSA_MP_Film_v4_ISO_800", transfer_function_id::bm_ursa_mp_filmv4_iso_800},
    {"N-Log", transfer_function_id::nlog},
    {"SRGB", transfer_function_id::srgb},
    {"Rec709", transfer_function_id::rec709},
    {"ACEScct", transfer_function_id::acescct},
    {"ACEScc", transfer_function_id::acescc},
    {"Cineon", transfer_function_id::cineon},
    {"Protune", transfer_function_id::protune},
    {"HLG", transfer_function_id::hlg_2100},
});

// The texts of one list kind: its file prefix, its log lines and the reader of one "profile".
struct list_kind {
    const char* prefix;
    const char* used_format;
    const char* nothing_read;
    std::function<CameraProfile(const ptree& profile, const std::string& manufacturer,
                                const std::string& model)>
        read_profile;
};

// Element and attribute names ("profile", "ty_id", "tin", ...) are those of the installed camera
// lists and are kept as they spell them.
std::string attribute(const ptree& element, const char* name)
{
    return element.get_child("<xmlattr>").get_child(name).data();
}

CameraProfile read_pv_profile(const ptree& element, const std::string& manufacturer, const std::string& model)
{
    CameraProfile profile;
    profile.id = CameraXmlParser::parse_id(attribute(element, "id"));
    profile.ty_id = CameraXmlParser::parse_id(attribute(element, "ty_id"));
    profile.manufacturer = manufacturer;
    profile.model = model;
    profile.name = attribute(element, "name");
    profile.tin = attribute(element, "tin");
    const std::string log = attribute(element, "log");
    profile.log = CameraXmlParser::iequals(log, "yes") || CameraXmlParser::iequals(log, "true");
    profile.gamma = CameraXmlParser::gamma_from_name(attribute(element, "gamma"));
    return profile;
}

CameraProfile read_ty_profile(const ptree& element, const std::string& manufacturer, const std::string& model)
{
    const std::uint32_t id = CameraXmlParser::parse_id(attribute(element, "id"));
    std::string pack = attribute(element, "pack");
    CameraProfile profile;
    profile.ty_id = id;
    profile.manufacturer = manufacturer;
    profile.model = model;
    profile.name = attribute(element, "name");
    profile.pack = std::move(pack);
    return profile;
}

// The element nesting of an XML text is measured in one pass, without recursion, before the
// recursive parser sees it. The scan follows the parser's own reading of markup: comments, CDATA
// sections, processing instructions, declarations and quoted attribute values are skipped whole,
// so nothing inside them counts, and a tag closed by "/>" opens no level. Markup the parser would
// refuse is refused here as well, so the two can never disagree on where an element begins.
class nesting_scan {
public:
    // The parser reads up to the first NUL byte only.
    explicit nesting_scan(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

    // Throws std::runtime_error when the text nests deeper than `max_depth` or its markup is
    // broken; otherwise returns.
    void check(std::size_t max_depth)
    {
        std::size_t depth = 0;
        while ((at_ = text_.find('<', at_)) != std::string_view::npos) {
            const std::string_view markup = text_.substr(at_);
            if (markup.starts_with("<!--")) {
                skip_past("-->", 4);
            } else if (markup.starts_with("<![CDATA[")) {
                skip_past("]]>", 9);
            } else if (markup.starts_with("<!DOCTYPE") && markup.size() > 9 && is_blank(markup[9])) {
                skip_doctype();
            } else if (markup.starts_with("<!")) {
                skip_past(">", 2);
            } else if (markup.starts_with("<?")) {
                skip_past("?>", 2);
            } else if (markup.starts_with("</")) {
                if (depth == 0) broken();
                --depth;
                skip_past(">", 2);
            } else if (!skip_tag()) {
                if (++depth > max_depth) throw std::runtime_error("Camera list is nested too deeply");
            }
        }
    }

private:
    [[noreturn]] static void broken() { throw std::runtime_error("Camera list is not well-formed"); }

    static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool is_name_char(char c, std::string_view excluded)
    {
        return !is_blank(c) && c != '\0' && excluded.find(c) == std::string_view::npos;
    }

    // Moves behind the first `end` found at least `from` characters after the '<'.
    void skip_past(std::string_view end, std::size_t from)
    {
        const std::size_t found = text_.find(end, at_ + from);
        if (found == std::string_view::npos) broken();
        at_ = found + end.size();
    }

    // "<!DOCTYPE " up to its '>', skipping a bracketed internal subset whole.
    void skip_doctype()
    {
        std::size_t brackets = 0;
        for (std::size_t i = at_ + 10; i < text_.size(); ++i) {
            const char c = text_[i];
            if (c == '[') ++brackets;
            if (c == ']' && brackets > 0) --brackets;
            if (c == '>' && brackets == 0) {
                at_ = i + 1;
                return;
            }
        }
        broken();
    }

    std::size_t skip_name(std::size_t from, std::string_view excluded) const
    {
        while (from < text_.size() && is_name_char(text_[from], excluded)) ++from;
        return from;
    }
    std::size_t skip_blanks(std::size_t from) const
    {
        while (from < text_.size() && is_blank(text_[from])) ++from;
        return from;
    }
    char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

    // An element's start tag: its name, then attributes name="value" or name='value'. Moves behind
    // the tag and says whether it closed itself ("/>").
    bool skip_tag()
    {
        std::size_t i = skip_name(at_ + 1, "/>?");
        if (i == at_ + 1) broken();
        for (;;) {
            i = skip_blanks(i);
            if (at(i) == '>') {
                at_ = i + 1;
                return false;
            }
            if (at(i) == '/') {
                if (at(i + 1) != '>') broken();
                at_ = i + 2;
                return true;
            }
            const std::size_t name_end = skip_name(i, "/<>=?!");
            if (name_end == i) broken();
            i = skip_blanks(name_end);
            if (at(i) != '=') broken();
            i = skip_blanks(i + 1);
            const char quote = at(i);
            if (quote != '"' && quote != '\'') broken();
            const std::size_t closing = text_.find(quote, i + 1);
            if (closing == std::string_view::npos) broken();
            i = closing + 1;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Every "profile" of one list text in document order; any missing part throws.
std::vector<CameraProfile> read_list_text(std::string_view text, const list_kind& kind)
{
    nesting_scan(text).check(CameraXmlParser::max_list_depth);
    std::istringstream stream{std::string(text)};
    ptree document;
    boost::property_tree::read_xml(stream, document);

    std::vector<CameraProfile> profiles;
    for (const auto& [maker_tag, maker] : document.get_child("manufacturers")) {
        if (maker_tag != "manufacturer") continue;
        const std::string manufacturer = attribute(maker, "name");
        for (const auto& [model_tag, model] : maker.get_child("models")) {
            if (model_tag != "model") continue;
            const std::string model_name = attribute(model, "name");
            for (const auto& [profile_tag, profile] : model.get_child("profiles")) {
                if (profile_tag != "profile") continue;
                profiles.push_back(kind.read_profile(profile, manufacturer, model_name));
            }
        }
    }
    return profiles;
}

std::vector<CameraProfile> read_list_file(const fs::path& path, const list_kind& kind)
{
    const byte_buffer bytes = read_file(path.string(), resource_file::camera_list);
    return read_list_text({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, kind);
}

const list_kind& list_kind_of(camera_list_kind kind)
{
    // The prefixes name the installed list files ("pvCamList_v1.xml") and are kept as spelled;
    // "ty any" keeps its word order on purpose: it is the established log and error text.
    static const list_kind pv{"pvCamList_v", "Using pv xml: %s", "Could not parse any pv camera xmls",
                              read_pv_profile};
    static const list_kind ty{"tyCamList_v", "Using ty xml: %s", "Could not parse ty any camera xmls",
                              read_ty_profile};
    return kind == camera_list_kind::pv ? pv : ty;
}

std::vector<CameraProfile> parse_camera_list(const std::vector<fs::path>& folders, const list_kind& kind)
{
    for (const fs::path& path : CameraXmlParser::find_camera_xmls(folders, kind.prefix)) {
        const std::string narrow = path.string();
        try {
            std::vector<CameraProfile> profiles = read_list_file(path, kind);
            log_message(log_info, "CameraXmlParser", __FILE__, __LINE__, kind.used_format, narrow.c_str());
            return profiles;
        } catch (const std::exception& failure) {
            log_message(log_warning, "CameraXmlParser", __FILE__, __LINE__, "Failed to read '%s' : %s",
                        narrow.c_str(), failure.what());
        }
    }
    log_message(log_error, "CameraXmlParser", __FILE__, __LINE__, "%s", kind.nothing_read);
    throw std::runtime_error(kind.nothing_read);
}

}  // namespace

std::vector<fs::path> CameraXmlParser::find_camera_xmls(const std::vector<fs::path>& folders,
                                                        const std::string& prefix)
{
    std::vector<fs::path> found;
    for (const fs::path& folder : folders) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(prefix) && entry.path().extension() == ".xml" && entry.is_regular_file())
                found.push_back(entry.path());
        }
    }
    if (found.empty()) throw std::invalid_argument("Could not find camera xml");
    std::sort(found.begin(), found.end(), std::greater<>{});
    return found;
}

std::vector<CameraProfile> CameraXmlParser::parse_pv_camera_list(const std::vector<fs::path>& folders)
{
    return parse_camera_list(folders, list_kind_of(camera_list_kind::pv));
}

std::vector<CameraProfile> CameraXmlParser::parse_ty_camera_list(const std::vector<fs::path>& folders)
{
    return parse_camera_list(folders, list_kind_of(camera_list_kind::ty));
}

std::vector<CameraProfile> CameraXmlParser::read_camera_list(std::string_view text, camera_list_kind kind)
{
    return read_list_text(text, list_kind_of(kind));
}

std::int32_t CameraXmlParser::gamma_from_name(std::string_view name)
{
    for (const gamma_name& candidate : gamma_names)
        if (iequals(name, candidate.name)) return static_cast<std::int32_t>(candidate.id);
    return static_cast<std::int32_t>(transfer_function_id::srgb);
}

bool CameraXmlParser::iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    // toupper takes the value of an unsigned char; map each signed character there first.
    const auto upper = [](char c) {
        return std::toupper(static_cast<unsigned char>(c));
    };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && upper(a[i]) != upper(b[i])) return false;
    return true;
}

std::uint32_t CameraXmlParser::parse_id(const std::string& text)
{
    const auto invalid = [&text] {
        return std::invalid_argument("Invalid camera id: '" + text + "'");
    };
    if (text.empty()) throw invalid();
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') throw invalid();
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) throw invalid();
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace BrellixCore
