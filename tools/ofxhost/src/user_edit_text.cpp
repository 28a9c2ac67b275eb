// User edits written as text, as the command line passes them.
#include <algorithm>
#include <charconv>

#include "objects.h"

namespace ofxhost {

namespace {

std::vector<std::string> split_commas(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

// Locale-free, so a host process running under a decimal-comma locale reads "0.5" as 0.5.
template <typename T>
bool parse_number(const std::string& text, T& out)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

// The comma-separated values of a parameter of `dimension` values; `bad` is thrown for any other text.
template <typename T>
std::vector<T> values_of(const std::string& text, int dimension, const std::string& bad)
{
    std::vector<T> values;
    for (const std::string& part : split_commas(text)) {
        T v{};
        if (!parse_number(part, v)) throw HostError(bad);
        values.push_back(v);
    }
    if (values.size() != static_cast<std::size_t>(dimension)) throw HostError(bad);
    return values;
}

// The value `text` writes for a parameter of `info`'s numeric kind; `bad` is thrown for a text
// that writes none.
ParamValue numeric_value(const ParamInfo& info, const ParamKind& kind, const std::string& text,
                         const std::string& bad)
{
    if (kind.kind == ValueKind::Double) return values_of<double>(text, kind.dimension, bad);
    if (info.type == kOfxParamTypeBoolean) {
        if (text == "true" || text == "1" || text == "yes" || text == "on") return std::vector<int>{1};
        if (text == "false" || text == "0" || text == "no" || text == "off") return std::vector<int>{0};
        throw HostError(bad);
    }
    int index = 0;
    if (info.type == kOfxParamTypeChoice && !parse_number(text, index)) {
        // A choice may be named by its option's text.
        const auto it = std::find(info.options.begin(), info.options.end(), text);
        if (it == info.options.end()) throw HostError(bad);
        return std::vector<int>{static_cast<int>(it - info.options.begin())};
    }
    return values_of<int>(text, kind.dimension, bad);
}

}  // namespace

bool Instance::user_edit_text(const std::string& name, const std::string& text)
{
    const ParamInfo info = param(name);
    const ParamKind* kind = param_kind(info.type);
    if (info.type == kOfxParamTypePushButton) {
        user_press(name);
        return true;
    }
    switch (kind->kind) {
        case ValueKind::None:
            throw HostError("parameter \"" + name + "\" takes no value");
        case ValueKind::String:
            user_edit(name, text);
            // The plug-in answers the edit before user_edit returns: what it kept is there now.
            return std::get<std::string>(value(name)) == text;
        case ValueKind::Int:
        case ValueKind::Double:
            user_edit(name, numeric_value(info, *kind, text,
                                          "bad value \"" + text + "\" for parameter \"" + name + "\""));
            return true;
    }
    return true;
}

}  // namespace ofxhost
