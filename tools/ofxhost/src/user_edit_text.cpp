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

}  // namespace

void Instance::user_edit_text(const std::string& name, const std::string& text)
{
    const ParamInfo info = param(name);
    const std::string& type = info.type;
    const ParamKind* kind = param_kind(type);
    const std::string bad = "bad value \"" + text + "\" for parameter \"" + name + "\"";
    if (type == kOfxParamTypePushButton) {
        user_press(name);
        return;
    }
    switch (kind->kind) {
        case ValueKind::None:
            throw HostError("parameter \"" + name + "\" takes no value");
        case ValueKind::String:
            user_edit(name, text);
            return;
        case ValueKind::Int: {
            if (type == kOfxParamTypeBoolean) {
                if (text == "true" || text == "1" || text == "yes" || text == "on")
                    return user_edit(name, std::vector<int>{1});
                if (text == "false" || text == "0" || text == "no" || text == "off")
                    return user_edit(name, std::vector<int>{0});
                throw HostError(bad);
            }
            int index = 0;
            if (type == kOfxParamTypeChoice && !parse_number(text, index)) {
                // A choice may be named by its option's text.
                const auto it = std::find(info.options.begin(), info.options.end(), text);
                if (it == info.options.end()) throw HostError(bad);
                return user_edit(name, std::vector<int>{static_cast<int>(it - info.options.begin())});
            }
            return user_edit(name, values_of<int>(text, kind->dimension, bad));
        }
        case ValueKind::Double:
            return user_edit(name, values_of<double>(text, kind->dimension, bad));
    }
}

}  // namespace ofxhost
