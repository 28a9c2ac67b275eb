// An object for the creating-calls test to read: it calls creating functions, each spelt another
// way (a C function, a standard library function, OpenCV's folder maker, one taken by address),
// which the symbol reader must find in it as in the product's objects. Compiled, never linked.
#include <opencv2/core.hpp>
#include <opencv2/core/utils/filesystem.hpp>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

void creating_object_calls(const char* name)
{
    ::mkdir(name, 0700);
    std::filesystem::create_directories(name);
    cv::utils::fs::createDirectories(name);
    int (*const make_link)(const char*, const char*) = &::symlink;
    make_link(name, name);
}
