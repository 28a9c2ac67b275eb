// Everything the programs and libraries make on disk goes through src/platform's creators
// (platform/file.h: make_folders, file_replacement, create_file, rename_without_replacing,
// make_private_temporary_folder), which never follow a link another user planted in a shared
// folder. Product code elsewhere (src/, extern/brellix-core/, extern/openfx/, tools/, bench/; tests
// make their fixtures as they like) that calls a creating primitive fails this check, named by file
// and line, so that no new creator misses the rule.
#include <gtest/gtest.h>
#include <test_support/file_text.h>
#include <test_support/temp_folder.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
// GCC 12 sees std::function members of the regex compiler's states as maybe uninitialized when
// sanitizers instrument it (a false report inside the standard library).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The text with comments removed and string and character literals emptied (their quotes kept),
// line for line; with `keep_strings`, literals keep their text.
std::string code_of(const std::string& text, bool keep_strings)
{
    std::string code;
    code.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? text.size() : end + 2;
            for (; i < stop; ++i)
                if (text[i] == '\n') code += '\n';
        } else if (c == 'R' && text.compare(i, 2, "R\"") == 0 && (i == 0 || !std::isalnum(text[i - 1]))) {
            const std::size_t open = text.find('(', i);
            const std::string closing = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = text.find(closing, open);
            const std::size_t stop = end == std::string::npos ? text.size() : end + closing.size();
            code += "\"\"";
            for (; i < stop; ++i)
                if (text[i] == '\n') code += '\n';
        } else if (c == '"' || (c == '\'' && (i == 0 || !std::isxdigit(text[i - 1])))) {
            code += c;
            for (++i; i < text.size() && text[i] != c && text[i] != '\n'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) {
                    if (keep_strings) code += text[i];
                    ++i;
                }
                if (keep_strings) code += text[i];
            }
            if (i < text.size() && text[i] == c) code += text[i++];
        } else {
            code += c;
            ++i;
        }
    }
    return code;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Calls that make a name on disk: folders, files, links, renames, temporary names, image and
// stream writers, commands run. A member call (after "." or "->") is some object's own and not
// matched. The code is read whole, so a call split before its "(" is read as one.
const std::string creating_names =
    "create_directories|create_directory|create_directory_symlink|create_symlink|create_hard_link|"
    "copy_file|copy_symlink|mkdir|mkdirat|mkdtemp|mkstemp|mkstemps|mkostemp|mkostemps|mkfifo|mkfifoat|"
    "mknod|mknodat|creat|tmpfile|tmpnam|tempnam|tempfile|rename|renameat|renameat2|link|linkat|symlink|"
    "symlinkat|imwrite|imwritemulti|exr_start_write|system|popen|posix_spawn|posix_spawnp|"
    // OpenCV's own folder makers (opencv2/core/utils/filesystem.hpp)
    "createDirectory|createDirectories|getCacheDirectory";
const std::regex creating_call("(^|[^.>\\w])((std::|fs::|filesystem::|cv::|::)?\\b(" + creating_names +
                               ")\\s*\\()");
const std::regex filesystem_copy(R"(\b(fs|filesystem)::copy\s*\()");
// A name given to std::filesystem (`namespace stdfs = std::filesystem;`), whose calls are read too.
const std::regex filesystem_alias(R"(\bnamespace\s+(\w+)\s*=\s*(::)?std::(__fs::)?filesystem\s*;)");
const std::regex creating_flag(R"(\b(O_CREAT|O_TMPFILE)\b)");
const std::regex writing_stream(
    R"(\b((basic_|w)?o?fstream|(basic_)?filebuf|(Tiled|MultiPart|Rgba|DeepScanLine)?OutputFile|StdOFStream|)"
    R"(VideoWriter|FileStorage)\b)");
// OpenEXR's writers also write to a stream of the caller's (a class derived from Imf::OStream),
// which makes nothing on disk: such a writer, built on a variable of such a class declared in the
// same file, passes.
const std::regex exr_writer(R"(^(Tiled|MultiPart|Rgba|DeepScanLine)?OutputFile$)");
const std::regex own_exr_stream(R"(\b(class|struct)\s+(\w+)\s*(final\s*)?:\s*public\s+(Imf::)?OStream\b)");
// Opens that create with a writing mode ("w", "a" or "+"); a mode that is not a literal counts too.
const std::regex opening_call(
    R"(\b(fopen|fopen64|freopen|TIFFOpen|TIFFOpenExt|TIFFFdOpen|TIFFClientOpen|TIFFClientOpenExt)\s*\()");
const std::regex read_only_open(
    R"(\b(fopen|fopen64|freopen|TIFFOpen|TIFFOpenExt|TIFFFdOpen|TIFFClientOpen|TIFFClientOpenExt)\s*\()"
    R"([^,;]*,\s*"[^"wa+]*"\s*[,)])");
const std::string opening_names =
    "fopen|fopen64|freopen|TIFFOpen|TIFFOpenExt|TIFFFdOpen|TIFFClientOpen|TIFFClientOpenExt";
const std::string flagged_names = "open|open64|openat|openat64|open_file|open_file_at";
// An open whose flags are not spelt out as O_ names: O_CREAT may hide in a number (0100) or in a
// constant held elsewhere (`const int flags = 0100 | 01;`). The flags are the second argument of
// open, the third of openat; of a choice (`read ? O_RDONLY : O_WRONLY`), its branches.
const std::regex flagged_open("(^|[^.>\\w])(::)?(" + flagged_names + ")\\s*\\(");
const std::regex flag_word(R"([A-Za-z_]\w*|[0-9]\w*)");
const std::regex named_flag(R"(O_[A-Z0-9_]+|0[uUlL]*)");
const std::regex number_word(R"([0-9]\w*)");
// A creating or opening function taken by address, whose calls through the pointer show neither
// name nor mode nor flags: `&mkdir`, `&::open`, `auto f = fopen;`, `std::fopen` given as an argument.
// The "&" starts an expression (after "=", "(", ",", "{", "?", ":" or return), not a reference's
// declaration (`const auto &link = ...`).
const std::regex address_taken("(^|[=(,{?:]|\\breturn)\\s*&\\s*(::)?((std|fs|filesystem|cv|utils)::)*(" + creating_names + "|" +
                               opening_names + "|" + flagged_names + ")\\b(?!\\s*\\()");
const std::regex opener_named("(^|[^.>\\w])((std::|::)?\\b(" + opening_names + ")|(std::|::)(open|open64|openat|openat64))\\b(?!\\s*\\()");

// The arguments of the call whose "(" is at `open` in `code`, split at their top-level commas.
std::vector<std::string> call_arguments(const std::string& code, std::size_t open)
{
    std::vector<std::string> arguments(1);
    int depth = 0;
    for (std::size_t i = open; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '(' || c == '[' || c == '{') {
            if (depth++ == 0) continue;
        } else if (c == ')' || c == ']' || c == '}') {
            if (--depth == 0) break;
        } else if (c == ',' && depth == 1) {
            arguments.emplace_back();
            continue;
        }
        arguments.back() += c;
    }
    return arguments;
}

// "path:line: what" for each creating call in the product code under `root`.
std::vector<std::string> creating_calls(const fs::path& root)
{
    std::vector<std::string> found;
    const std::vector<std::string> extensions = {".c",   ".cc",  ".cpp", ".cxx", ".h",  ".hh",
                                                 ".hpp", ".hxx", ".inl", ".ipp", ".mm", ".cu"};
    for (const char* product : {"src", "extern/brellix-core", "extern/openfx", "tools", "bench"}) {
        if (!fs::is_directory(root / product)) continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(root / product)) {
            const fs::path relative = entry.path().lexically_relative(root);
            if (entry.is_regular_file() && *relative.begin() != "tests" &&
                relative.string().rfind("src/platform/", 0) != 0 &&
                std::find(extensions.begin(), extensions.end(), entry.path().extension()) != extensions.end())
                files.push_back(relative);
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            const std::string text = test_support::read_text(root / file);
            const std::string bare = code_of(text, false);
            const std::string literal = code_of(text, true);
            // Each line's first finding, in the order of the checks below.
            std::map<std::size_t, std::string> lines;
            const auto line_of = [](const std::string& code, std::size_t at) {
                return static_cast<std::size_t>(std::count(code.begin(), code.begin() + at, '\n'));
            };
            // `at` is the group where the call's name starts (the text before it may end a line).
            const auto find_all = [&](const std::regex& pattern, auto&& what, int at = 0) {
                for (auto m = std::sregex_iterator(bare.begin(), bare.end(), pattern);
                     m != std::sregex_iterator(); ++m) {
                    const std::size_t line = line_of(bare, static_cast<std::size_t>(m->position(at)));
                    const std::string call = what(*m);
                    if (!call.empty()) lines.emplace(line, call);
                }
            };
            const std::vector<std::string> literal_lines = lines_of(literal);
            std::vector<std::size_t> literal_starts{0};
            for (std::size_t i = 0; i < literal.size(); ++i)
                if (literal[i] == '\n') literal_starts.push_back(i + 1);
            find_all(
                creating_call, [](const std::smatch& m) { return m[4].str(); }, 2);
            find_all(filesystem_copy, [](const std::smatch&) { return std::string("copy"); });
            for (auto a = std::sregex_iterator(bare.begin(), bare.end(), filesystem_alias);
                 a != std::sregex_iterator(); ++a) {
                const std::regex aliased("\\b" + (*a)[1].str() + "::(copy|" + creating_names + ")\\s*\\(");
                find_all(aliased, [](const std::smatch& m) { return m[1].str(); });
            }
            find_all(creating_flag, [](const std::smatch& m) { return m[0].str(); });
            std::vector<std::string> memory_streams;
            for (auto c = std::sregex_iterator(bare.begin(), bare.end(), own_exr_stream);
                 c != std::sregex_iterator(); ++c) {
                const std::regex declared("\\b" + (*c)[2].str() + R"(\s+(\w+)\s*[;({])");
                for (auto v = std::sregex_iterator(bare.begin(), bare.end(), declared);
                     v != std::sregex_iterator(); ++v)
                    memory_streams.push_back((*v)[1].str());
            }
            find_all(writing_stream, [&](const std::smatch& m) {
                if (!std::regex_match(m[0].str(), exr_writer)) return m[0].str();
                // The writer's first argument: `OutputFile name(stream, ...)` or `OutputFile(stream, ...)`.
                std::smatch call;
                const auto after = bare.begin() + m.position(0) + m.length(0);
                if (!std::regex_search(after, bare.end(), call, std::regex(R"(^\s*\w*\s*\()")))
                    return m[0].str();
                std::string first =
                    call_arguments(bare, static_cast<std::size_t>(call[0].second - bare.begin()) - 1)[0];
                first.erase(0, first.find_first_not_of(" \t\n"));
                first.erase(first.find_last_not_of(" \t\n") + 1);
                const bool in_memory =
                    std::find(memory_streams.begin(), memory_streams.end(), first) != memory_streams.end();
                return in_memory ? std::string() : m[0].str();
            });
            find_all(opening_call, [&](const std::smatch& m) {
                // Its mode is read where strings keep their text: from the call's line on.
                const std::size_t line = line_of(bare, static_cast<std::size_t>(m.position(1)));
                const std::string from =
                    literal.substr(line < literal_starts.size() ? literal_starts[line] : 0);
                std::smatch call;
                std::string::const_iterator at = from.begin();
                while (std::regex_search(at, from.end(), call, opening_call)) {
                    if (call[1] == m[1]) {
                        at = call[0].first;
                        break;
                    }
                    at = call[0].second;
                }
                const bool read_only = std::regex_search(at, from.end(), call, read_only_open,
                                                         std::regex_constants::match_continuous);
                return read_only ? std::string() : m[1].str() + " for writing";
            });
            find_all(
                flagged_open,
                [&](const std::smatch& m) {
                    const std::size_t open = static_cast<std::size_t>(m.position(0) + m.length(0)) - 1;
                    const std::vector<std::string> arguments = call_arguments(bare, open);
                    const std::size_t flags = m[3].str().find("at") != std::string::npos ? 2 : 1;
                    if (arguments.size() <= flags) return std::string();
                    std::string given = arguments[flags];
                    if (const std::size_t choice = given.find('?'); choice != std::string::npos)
                        given.erase(0, choice + 1);
                    for (auto w = std::sregex_iterator(given.begin(), given.end(), flag_word);
                         w != std::sregex_iterator(); ++w) {
                        const std::string word = w->str();
                        if (std::regex_match(word, named_flag)) continue;
                        return m[3].str() + (std::regex_match(word, number_word) ? " with numeric flags"
                                                                                 : " with flags held in " + word);
                    }
                    return std::string();
                },
                3);
            find_all(
                address_taken, [](const std::smatch& m) { return m[5].str() + " taken by address"; }, 5);
            find_all(
                opener_named,
                [](const std::smatch& m) { return (m[4].matched ? m[4] : m[6]).str() + " taken by address"; },
                2);
            for (const auto& [line, what] : lines) {
                if (literal_lines.size() > line && literal_lines[line].find("#include") != std::string::npos)
                    continue;
                found.push_back(file.string() + ":" + std::to_string(line + 1) + ": " + what);
            }
        }
    }
    return found;
}

// Creating functions as the product's object files call them (their undefined symbols, demangled):
// what makes a name on disk whatever its arguments, however the call is spelt (an alias, a
// macro, a call split over lines). An open that may only read (open, openat, fopen, TIFFOpen,
// TIFFClientOpen) is left to the source check above, which reads its flags and mode.
const std::regex creating_symbol(
    R"(^(creat|creat64|mkdir|mkdirat|mkdtemp|mkstemp|mkstemp64|mkstemps|mkstemps64|mkostemp|mkostemp64|)"
    R"(mkostemps|mkostemps64|mkfifo|mkfifoat|mknod|mknodat|rename|renameat|renameat2|link|linkat|symlink|)"
    R"(symlinkat|tmpfile|tmpfile64|tmpnam|tmpnam_r|tempnam|system|popen|posix_spawn|posix_spawnp|execl|)"
    R"(execle|execlp|execv|execve|execvp|execvpe|fexecve|exr_start_write)$)"
    R"(|^std::filesystem::(\w+::)?(create_directory|create_directories|create_directory_symlink|)"
    R"(create_symlink|create_hard_link|copy|copy_file|copy_symlink|rename)\()"
    R"(|^std::basic_(ofstream|fstream|filebuf)<.*>::(basic_ofstream|basic_fstream|open)\()"
    R"(|^cv::(imwrite|imwritemulti|tempfile)\(|^cv::(FileStorage|VideoWriter)::(FileStorage|VideoWriter|open)\()"
    R"(|^cv::utils::fs::(createDirectory|createDirectories|getCacheDirectory)\()"
    R"(|^Imf\w*::(\w*OutputFile|StdOFStream)::\w+\(char const\*)");

// "object: symbol" for each creating function an object file calls.
std::vector<std::string> creating_symbols(const std::vector<std::string>& objects)
{
    std::vector<std::string> found;
    for (const std::string& object : objects) {
        const std::string command =
            std::string(NM_PROGRAM) + " --undefined-only --demangle '" + object + "' 2>&1";
        FILE* listing = ::popen(command.c_str(), "r");
        if (listing == nullptr) {
            found.push_back(object + ": cannot run nm");
            continue;
        }
        char line[4096];
        while (std::fgets(line, sizeof line, listing) != nullptr) {
            std::string symbol(line);
            symbol.erase(symbol.find_last_not_of(" \n") + 1);
            const std::size_t kind = symbol.find(" U ");
            if (kind == std::string::npos) continue;
            symbol.erase(0, kind + 3);
            if (std::regex_search(symbol, creating_symbol)) found.push_back(object + ": " + symbol);
        }
        if (::pclose(listing) != 0) found.push_back(object + ": nm failed");
    }
    return found;
}

// Each object file listed in `list` (one a line), failing the test for one not built.
std::vector<std::string> built_objects(const char* list)
{
    std::vector<std::string> built;
    for (const std::string& object : lines_of(test_support::read_text(list))) {
        if (object.empty()) continue;
        if (!fs::exists(object)) ADD_FAILURE() << object << " is not built: build every product target first";
        built.push_back(object);
    }
    return built;
}

TEST(CreatingCalls, ProductObjectsCallNoCreatingFunctionOutsideThePlatformLibrary)
{
    const std::vector<std::string> built = built_objects(PRODUCT_OBJECTS);
    ASSERT_GT(built.size(), 100u) << "the product's object files were not found";
    // The benchmarks' objects are read too, where they are built.
    const bool benchmarks_read = std::any_of(built.begin(), built.end(), [](const std::string& object) {
        return object.find("/bench/") != std::string::npos;
    });
    EXPECT_EQ(benchmarks_read, BENCHMARKS_BUILT != 0);
    for (const std::string& call : creating_symbols(built))
        ADD_FAILURE() << call << " makes a name on disk: use src/platform's creators (platform/file.h)";
}

// The symbol reader finds what an object calls (its undefined symbols, not those it defines): each
// creating function of an object built for this test, by its demangled name.
TEST(CreatingCalls, TheSymbolReaderFindsEveryCreatingFunctionAnObjectCalls)
{
    const std::vector<std::string> objects = built_objects(CREATING_OBJECT);
    ASSERT_EQ(objects.size(), 1u);
    std::vector<std::string> found;
    for (std::string call : creating_symbols(objects)) {
        call.erase(0, objects[0].size() + 2);
        found.push_back(call.substr(0, call.find('(')));
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"cv::utils::fs::createDirectories", "mkdir",
                                               "std::filesystem::create_directories", "symlink"}));
}

// The demangled names the symbol check refuses, and some alike that only read or only name.
TEST(CreatingCalls, CreatingSymbolsAreToldFromReadingOnes)
{
    for (const char* creating : {
             "cv::utils::fs::createDirectory(std::__cxx11::basic_string<char, std::char_traits<char>, "
             "std::allocator<char> > const&)",
             "mkdir",
             "rename",
             "system",
             "popen",
             "posix_spawnp",
             "exr_start_write",
             "std::filesystem::copy(std::filesystem::__cxx11::path const&, std::filesystem::__cxx11::path "
             "const&, std::filesystem::copy_options)",
             "std::filesystem::create_directories(std::filesystem::__cxx11::path const&)",
             "std::basic_filebuf<char, std::char_traits<char> >::open(char const*, std::_Ios_Openmode)",
             "std::basic_ofstream<char, std::char_traits<char> >::basic_ofstream(char const*, "
             "std::_Ios_Openmode)",
             "std::basic_fstream<char, std::char_traits<char> >::open(std::__cxx11::basic_string<char, "
             "std::char_traits<char>, std::allocator<char> > const&, std::_Ios_Openmode)",
             "cv::imwrite(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > "
             "const&, "
             "cv::_InputArray const&, std::vector<int, std::allocator<int> > const&)",
             "cv::FileStorage::FileStorage(std::__cxx11::basic_string<char, std::char_traits<char>, "
             "std::allocator<char> > const&, int, std::__cxx11::basic_string<char, std::char_traits<char>, "
             "std::allocator<char> > const&)",
             "Imf_3_1::RgbaOutputFile::RgbaOutputFile(char const*, Imf_3_1::Header const&, "
             "Imf_3_1::RgbaChannels, "
             "int)",
         })
        EXPECT_TRUE(std::regex_search(std::string(creating), creating_symbol)) << creating;
    for (const char* reading : {
             "open",
             "openat",
             "fopen",
             "TIFFClientOpenExt",
             "exr_start_read",
             "renamed",
             "std::basic_ifstream<char, std::char_traits<char> >::basic_ifstream(char const*, "
             "std::_Ios_Openmode)",
             "std::filesystem::status(std::filesystem::__cxx11::path const&)",
             "cv::imdecode(cv::_InputArray const&, int)",
             "cv::utils::fs::isDirectory(std::__cxx11::basic_string<char, std::char_traits<char>, "
             "std::allocator<char> > const&)",
             "Imf_3_1::InputFile::InputFile(char const*, int)",
         })
        EXPECT_FALSE(std::regex_search(std::string(reading), creating_symbol)) << reading;
}

TEST(CreatingCalls, ProductCodeMakesNothingOnDiskOutsideThePlatformLibrary)
{
    const std::vector<std::string> found = creating_calls(SOURCE_ROOT);
    for (const std::string& call : found)
        ADD_FAILURE() << call << " makes a name on disk: use src/platform's creators (platform/file.h)";
}

// Each creating call planted in product code is named by file and line; the same words in comments
// and strings, reading opens and streams, member calls, the platform library and tests pass.
TEST(CreatingCalls, EachPlantedCallIsNamedByFileAndLine)
{
    const test_support::temp_folder tree{"creating-calls"};
    const fs::path root = tree.path();
    const auto plant = [&](const fs::path& file, const std::string& text) {
        fs::create_directories((root / file).parent_path());
        test_support::write_text(root / file, text);
    };
    plant("tools/writer/src/planted.cpp",
          "#include <fstream>\n"
          "void f() {\n"
          "    std::filesystem::create_directories(folder);\n"
          "    fs::create_directory(folder); ::mkdir(name, 0700);\n"
          "    mkdirat(fd, name, 0777);\n"
          "    char* made = mkdtemp(pattern);\n"
          "    int fd = mkstemp(pattern);\n"
          "    int file = ::open(name, O_WRONLY | O_CREAT, 0644);\n"
          "    openat(folder, name, O_RDWR |\n"
          "           O_CREAT | O_EXCL);\n"
          "    FILE* out = std::fopen(name, \"wb\");\n"
          "    FILE* any = fopen(name, mode);\n"
          "    freopen(name, \"a+\", stdout);\n"
          "    std::ofstream stream(name);\n"
          "    std::fstream both(name);\n"
          "    cv::imwrite(name, image);\n"
          "    std::rename(from, to); fs::rename(from, to);\n"
          "    renameat(a, from, b, to);\n"
          "    ::link(from, to); symlink(text, name);\n"
          "    FILE* t = tmpfile();\n"
          "    fs::copy(from, to);\n"
          "    TIFF* tiff = TIFFOpen(name, \"w\");\n"
          "    Imf::RgbaOutputFile exr(name, header);\n"
          "    namespace stdfs = std::filesystem;\n"
          "    stdfs::copy(from, to);\n"
          "    std::filebuf buffer;\n"
          "    cv::FileStorage storage(name, cv::FileStorage::WRITE);\n"
          "    exr_start_write(&context, name, EXR_WRITE_FILE_DIRECTLY, &init);\n"
          "    TIFFClientOpen(name, mode, handle, r, w, s, c, z, m, u);\n"
          "    std::system(command); FILE* p = popen(command, \"r\");\n"
          "    int numeric = ::open(name, O_WRONLY | 0100, 0644);\n"
          "    std::filesystem::create_directories\n"
          "        (folder);\n"
          "    auto write_file = &fopen; write_file(name, \"w\");\n"
          "    FILE* (*opener)(const char*, const char*) = std::fopen;\n"
          "    call_with(std::fopen, name);\n"
          "    const int flags = 0100 | 01; ::open(name, flags);\n"
          "    openat(folder, name, read ? O_RDONLY : creating, 0600);\n"
          "    cv::utils::fs::createDirectories(folder);\n"
          "    using namespace cv::utils::fs; createDirectory(folder);\n"
          "    auto make = &::mkdir; auto made = &cv::utils::fs::createDirectories;\n"
          "    int (*opened)(const char*, int, ...) = &::open;\n"
          "    return &std::filesystem::create_directories;\n"
          "    Imf::OutputFile named(memory_name, header);\n"
          "}\n");
    plant("src/reader/reader.cpp",
          "// create_directories(folder) and mkdir(name) and O_CREAT, said in a comment\n"
          "/* std::ofstream out(name);\n"
          "   rename(from, to); */\n"
          "const char* text = \"mkdir(name) O_CREAT rename(a, b) std::ofstream\";\n"
          "std::ifstream in(name);\n"
          "FILE* file = std::fopen(name, \"rb\");\n"
          "TIFF* tiff = TIFFOpen(name, \"r\");\n"
          "const auto& refused = e.link(); archive->rename(x);\n"
          "int flags = O_RDONLY | O_NOFOLLOW; rename_archive(from, to);\n"
          "const char* raw = R\"(mkdir(x) O_CREAT)\";\n"
          "int fd = ::open(name, O_RDONLY | O_NOFOLLOW); openat(folder, names[1], O_RDONLY, 0);\n"
          "TIFF* memory = TIFFClientOpenExt(\"image\", \"rm\", &stream, r, w, s, c, z, m, u, options);\n"
          "const std::error_code e = std::make_error_code(std::errc::io_error); filesystem_error(x);\n"
          "int held = ::open(\"/dev/null\", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY | O_NOCTTY);\n"
          "const auto &link = found.link(); const fs::path& system = where; use(a && system, link);\n"
          "std::string open(const std::string& path); reader.open(name, flags); file->fopen;\n"
          "class Memory : public Imf::OStream {}; Memory memory; Imf::OutputFile exr(memory, header, 0);\n");
    plant("src/platform/src/file.cpp", "::mkdirat(at, part, 0777); open_file_at(f, n, O_CREAT, 0600);\n");
    plant("tests/platform/file_test.cpp", "std::ofstream(path) << text; fs::create_directories(folder);\n");

    const std::string planted = "tools/writer/src/planted.cpp:";
    const std::vector<std::string> expected{
        planted + "3: create_directories",
        planted + "4: create_directory",
        planted + "5: mkdirat",
        planted + "6: mkdtemp",
        planted + "7: mkstemp",
        planted + "8: O_CREAT",
        planted + "10: O_CREAT",
        planted + "11: fopen for writing",
        planted + "12: fopen for writing",
        planted + "13: freopen for writing",
        planted + "14: ofstream",
        planted + "15: fstream",
        planted + "16: imwrite",
        planted + "17: rename",
        planted + "18: renameat",
        planted + "19: link",
        planted + "20: tmpfile",
        planted + "21: copy",
        planted + "22: TIFFOpen for writing",
        planted + "23: RgbaOutputFile",
        planted + "25: copy",
        planted + "26: filebuf",
        planted + "27: FileStorage",
        planted + "28: exr_start_write",
        planted + "29: TIFFClientOpen for writing",
        planted + "30: system",
        planted + "31: open with numeric flags",
        planted + "32: create_directories",
        planted + "34: fopen taken by address",
        planted + "35: fopen taken by address",
        planted + "36: fopen taken by address",
        planted + "37: open with flags held in flags",
        planted + "38: openat with flags held in creating",
        planted + "39: createDirectories",
        planted + "40: createDirectory",
        planted + "41: mkdir taken by address",
        planted + "42: open taken by address",
        planted + "43: create_directories taken by address",
        planted + "44: OutputFile",
    };
    const std::vector<std::string> found = creating_calls(root);
    EXPECT_EQ(found, expected);
    // Which, for a list too long to print whole.
    for (const std::string& call : expected)
        if (std::find(found.begin(), found.end(), call) == found.end()) ADD_FAILURE() << call << " not named";
    for (const std::string& call : found)
        if (std::find(expected.begin(), expected.end(), call) == expected.end())
            ADD_FAILURE() << call << " named, but nothing was planted there";
}

}  // namespace
