#include <colorscience/gamut_tables.h>

#include <stdexcept>

#include <colorscience/color_matrix.h>

namespace BrellixCore {

namespace {

// One name per id, in id order.
constexpr auto gamut_names = std::to_array<std::string_view>({
    "Unknown Gamut",
    "S-Gamut",
    "S-Gamut3",
    "S-Gamut3Cine",
    "V-Gamut",
    "Red Wide Gamut",
    "Alexa Wide Gamut",
    "F-Gamut",
    "D-Gamut",
    "Cinema Gamut",
    "Blackmagic Design Wide Gamut v4",
    "N-Gamut",
    "Rec709",
    "AP0",
    "AP1",
    "Rec2020",
    "ACES2065-1",
    "Protune",
    "Blackmagic Design Wide Gamut v1",
    "Blackmagic Design Wide Gamut v3",
    "DCIP3",
    "Dragon Color 2",
    "Dragon Color",
    "Red Color 3",
    "TYNDREL_0",
    "Rec601 625",
    "Rec601 525",
    "DaVinci Wide Gamut",
    "SMPTE 240M",
    "Arri Wide Gamut 4",
    "F-Gamut C",
    "P3 DCI",
    "P3 D60",
    "P3 D65",
    "Apple Wide Gamut",
});
static_assert(gamut_names.size() == gamut_id_count);

// The white points, each written with the same digits wherever it occurs.
constexpr math::vector2<float> d65{0.31271f, 0.32902f};
constexpr math::vector2<float> aces_white{0.32168f, 0.33767f};
constexpr math::vector2<float> dci_white{0.314f, 0.351f};

// Primaries shared by several gamuts.
constexpr gamut_chromaticities sony_s_gamut{{{0.73f, 0.28f}, {0.14f, 0.855f}, {0.1f, -0.05f}, d65}};
constexpr gamut_chromaticities bt2020{{{0.708f, 0.292f}, {0.17f, 0.797f}, {0.131f, 0.046f}, d65}};
constexpr gamut_chromaticities aces_ap0{{{0.7347f, 0.2653f}, {0.0f, 1.0f}, {0.0001f, -0.077f}, aces_white}};
constexpr math::vector2<float> p3_red{0.68f, 0.32f};
constexpr math::vector2<float> p3_green{0.265f, 0.69f};
constexpr math::vector2<float> p3_blue{0.15f, 0.06f};

}  // namespace

std::string_view gamut_name(std::int32_t id)
{
    // A camera pack may carry any id; it still needs a name for the cache keys built from it.
    if (id < 0 || id >= gamut_id_count) return "Unknown Gamma";
    return gamut_names[static_cast<std::size_t>(id)];
}

namespace detail {

// The three tables are built in this order, each complete before the next starts: a table's
// builder first asks for the one it derives from. They are torn down in the reverse order.

const std::map<std::int32_t, gamut_chromaticities>& gamut_primaries_map()
{
    static const std::map<std::int32_t, gamut_chromaticities> primaries = {
        {1, sony_s_gamut},
        {2, sony_s_gamut},
        {3, {{{0.766f, 0.275f}, {0.225f, 0.8f}, {0.089f, -0.087f}, d65}}},
        {4, {{{0.729999f, 0.28f}, {0.165f, 0.84f}, {0.1f, -0.03f}, d65}}},
        {5, {{{0.780308f, 0.304253f}, {0.121594f, 1.493995f}, {0.095612f, -0.084589f}, d65}}},
        {6, {{{0.684f, 0.313f}, {0.221f, 0.848f}, {0.0861f, -0.102f}, d65}}},
        {7, bt2020},
        {8, {{{0.710045f, 0.310001f}, {0.209957f, 0.880087f}, {0.089994f, -0.080013f}, d65}}},
        {9, {{{0.7393f, 0.2704f}, {0.1786f, 1.0986f}, {0.0708f, -0.1173f}, {0.3217f, 0.3377f}}}},
        {10, {{{0.717722f, 0.317118f}, {0.228041f, 0.861569f}, {0.100584f, -0.082045f}, d65}}},
        {11, bt2020},
        {12, {{{0.64f, 0.33f}, {0.3f, 0.6f}, {0.15f, 0.06f}, d65}}},
        {13, aces_ap0},
        {14, {{{0.713f, 0.293f}, {0.165f, 0.83f}, {0.128f, 0.044f}, aces_white}}},
        {15, bt2020},
        {16, aces_ap0},
        {17, {{{0.69848f, 0.193026f}, {0.329555f, 1.024597f}, {0.108443f, -0.034679f}, d65}}},
        {18, {{{0.9173f, 0.2502f}, {0.2833f, 1.7072f}, {0.0856f, -0.0708f}, {0.3135f, 0.3305f}}}},
        {19, {{{0.8608f, 0.3689f}, {0.3282f, 0.6156f}, {0.0783f, -0.0233f}, d65}}},
        {20, {{p3_red, p3_green, p3_blue, d65}}},
        {21, {{{0.7587f, 0.3304f}, {0.2949f, 0.7081f}, {0.1442f, 0.0504f}, d65}}},
        {22, {{{0.7587f, 0.3304f}, {0.2949f, 0.7081f}, {0.086f, -0.0459f}, d65}}},
        {23, {{{0.7026f, 0.3302f}, {0.2958f, 0.6897f}, {0.1111f, -0.0043f}, d65}}},
        {24, {{{0.7639f, 0.2915f}, {0.1576f, 0.9325f}, {0.079f, -0.1155f}, d65}}},
        {25, {{{0.64f, 0.33f}, {0.29f, 0.6f}, {0.15f, 0.06f}, d65}}},
        {26, {{{0.63f, 0.34f}, {0.31f, 0.595f}, {0.155f, 0.07f}, d65}}},
        {27, {{{0.8f, 0.313f}, {0.1682f, 0.9877f}, {0.079f, -0.1155f}, d65}}},
        {29, {{{0.7347f, 0.2653f}, {0.1424f, 0.8576f}, {0.0991f, -0.0308f}, d65}}},
        {30, {{{0.7347f, 0.2653f}, {0.0263f, 0.9737f}, {0.1173f, -0.0224f}, d65}}},
        {31, {{p3_red, p3_green, p3_blue, dci_white}}},
        {32, {{p3_red, p3_green, p3_blue, aces_white}}},
        {33, {{p3_red, p3_green, p3_blue, d65}}},
        {34, {{{0.725f, 0.301f}, {0.221f, 0.814f}, {0.068f, -0.076f}, d65}}},
    };
    return primaries;
}

const std::map<std::int32_t, math::matrix4<float>>& gamut_ciexyz_map()
{
    static const std::map<std::int32_t, math::matrix4<float>> matrices = [] {
        std::map<std::int32_t, math::matrix4<float>> built;
        for (const auto& [id, chromaticities] : gamut_primaries_map()) {
            built.emplace(id, colorscience::rgb_to_xyz_matrix(chromaticities));
        }
        return built;
    }();
    return matrices;
}

const std::map<std::int32_t, math::matrix4<float>>& ciexyz_gamut_map()
{
    static const std::map<std::int32_t, math::matrix4<float>> matrices = [] {
        std::map<std::int32_t, math::matrix4<float>> built;
        for (const auto& [id, to_xyz] : gamut_ciexyz_map()) built.emplace(id, to_xyz.inverse());
        return built;
    }();
    return matrices;
}

}  // namespace detail

}  // namespace BrellixCore
