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
#include <filesystem>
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
// stream writers. A member call (after "." or "->") is some object's own and not matched.
const std::regex creating_call(
    R"((^|[^.>\w])((std::|fs::|filesystem::|cv::|::)?\b(create_directories|create_directory|)"
    R"(create_directory_symlink|create_symlink|create_hard_link|copy_file|copy_symlink|mkdir|mkdirat|)"
    R"(mkdtemp|mkstemp|mkstemps|mkostemp|mkostemps|mkfifo|mkfifoat|mknod|mknodat|creat|tmpfile|tmpnam|)"
    R"(tempnam|rename|renameat|renameat2|link|linkat|symlink|symlinkat|imwrite|imwritemulti)\s*\())");
const std::regex filesystem_copy(R"(\b(fs|filesystem)::copy\s*\()");
const std::regex creating_flag(R"(\b(O_CREAT|O_TMPFILE)\b)");
const std::regex writing_stream(
    R"(\b((basic_|w)?o?fstream|(Tiled|MultiPart|Rgba|DeepScanLine)?OutputFile|StdOFStream|VideoWriter)\b)");
// Opens that create with a writing mode ("w", "a" or "+"); a mode that is not a literal counts too.
const std::regex opening_call(R"(\b(fopen|fopen64|freopen|TIFFOpen|TIFFFdOpen)\s*\()");
const std::regex read_only_open(
    R"(\b(fopen|fopen64|freopen|TIFFOpen|TIFFFdOpen)\s*\([^,;]*,\s*"[^"wa+]*"\s*[,)])");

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
            const std::vector<std::string> bare = lines_of(code_of(text, false));
            const std::vector<std::string> literal = lines_of(code_of(text, true));
            for (std::size_t i = 0; i < bare.size(); ++i) {
                const std::string& line = bare[i];
                if (line.find("#include") != std::string::npos) continue;
                std::smatch match;
                std::string what;
                if (std::regex_search(line, match, creating_call)) {
                    what = match[4];
                } else if (std::regex_search(line, match, filesystem_copy)) {
                    what = "copy";
                } else if (std::regex_search(line, match, creating_flag) ||
                           std::regex_search(line, match, writing_stream)) {
                    what = match[0];
                } else if (std::regex_search(line, match, opening_call) &&
                           !std::regex_search(literal[i], read_only_open)) {
                    what = match[1].str() + " for writing";
                }
                if (!what.empty()) found.push_back(file.string() + ":" + std::to_string(i + 1) + ": " + what);
            }
        }
    }
    return found;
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
          "const char* raw = R\"(mkdir(x) O_CREAT)\";\n");
    plant("src/platform/src/file.cpp", "::mkdirat(at, part, 0777); open_file_at(f, n, O_CREAT, 0600);\n");
    plant("tests/platform/file_test.cpp", "std::ofstream(path) << text; fs::create_directories(folder);\n");

    const std::string planted = "tools/writer/src/planted.cpp:";
    EXPECT_EQ(creating_calls(root), (std::vector<std::string>{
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
                                    }));
}

}  // namespace
