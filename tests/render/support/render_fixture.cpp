#include "render_fixture.h"

#include <resgen/resource_tree.h>
#include <test_support/temp_folder.h>

namespace BrellixCore::render_testing {

const std::filesystem::path& generated_program_data()
{
    static const std::unique_ptr<test_support::temp_folder> folder = [] {
        auto made = std::make_unique<test_support::temp_folder>("brellix-render-tree");
        resgen::generate_tree(made->path());
        return made;
    }();
    return folder->path();
}

}  // namespace BrellixCore::render_testing
