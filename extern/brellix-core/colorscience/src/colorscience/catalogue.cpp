#include <colorscience/catalogue.h>

namespace BrellixCore::detail {

namespace {

using look_factors = std::array<float, film_look::count>;

// Every stock's grain response carries its code as name, and its view LUT is the code + "vLUT".
FilmStock film_stock(const char* code, const char* name, const char* guid, std::int32_t channels,
                     bool monochrome, const look_factors& look)
{
    return FilmStock{code, name, guid, code, std::string(code) + "vLUT", channels, monochrome, look};
}

// Look factors of the colour stocks 0 to 4, and of the black-and-white stocks 8 to 13, apart
// from the grain strength factor.
look_factors colour_look(float grain_strength)
{
    return {0.75f, grain_strength, 1, 0.25f, 1.2f, -2, 1, 2, 0, 0, 0, -2, 1, 2};
}
constexpr look_factors black_and_white_look{0.75f, 1.5f, 1.5f, 0.5f, 1.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0};

constexpr const char* shared_grain_map = "176ed792-ae50-48a4-af68-a4f1552645dd";

}  // namespace

const std::array<FilmStock, film_stock_count>& film_stock_rows()
{
    static const std::array<FilmStock, film_stock_count> rows = {
        film_stock("5207", "KD 5207 Vis3", shared_grain_map, 3, false, colour_look(1.82f)),
        film_stock("5213", "KD 5213 Vis3", "06fa31de-483a-4fbd-abc8-d1f902bcc2fc", 3, false,
                   colour_look(1.3f)),
        film_stock("8543", "FJ 8543 VD", "a47111b4-a2da-418c-9a86-62c536a3709b", 3, false,
                   colour_look(1.73f)),
        film_stock("8553", "FJ 8553 ET", "735c5075-f32c-4474-be0d-24182826ed50", 3, false,
                   colour_look(1.73f)),
        film_stock("8563", "FJ 8563 RL", "a47111b4-a2da-418c-9a86-62c536a3709b", 3, false,
                   colour_look(1.73f)),
        film_stock("FujiAstia100", "FJ Ast 100", "4d551d36-c1c9-45bc-9eb8-5069937874f1", 3, false,
                   {1, 1.04f, 1, 0.25f, 1.2f, -2, 0, 2, 0, 0, 1, -2, 0, 2}),
        film_stock("FujiProvia100", "FJ Prov 100", "4f67bfe1-cf62-482c-9cc1-136494a95b82", 3, false,
                   {1, 1.19f, 1, 0.25f, 1.2f, -2, 0, 2, -1, 0, 1, -3, 0, 3}),
        film_stock("FujiVelvia100", "FJ Velv 100", "4f67bfe1-cf62-482c-9cc1-136494a95b82", 3, false,
                   {1, 1.15f, 1, 0.25f, 1.2f, -2, 0.5f, 2, 0, 0, 0, -3.5f, 0.5f, 3}),
        film_stock("FujiNeopan", "FJ Neo", shared_grain_map, 1, true, black_and_white_look),
        film_stock("IlfordDelta400", "IL D400", shared_grain_map, 1, true, black_and_white_look),
        film_stock("IlfordDelta3200", "IL D3200", shared_grain_map, 1, true, black_and_white_look),
        film_stock("IlfordFP4", "IL FN FP", shared_grain_map, 1, true, black_and_white_look),
        film_stock("KodakT-max", "KD TMx 100", shared_grain_map, 1, true, black_and_white_look),
        film_stock("KodakTriX", "KD TrX 400", shared_grain_map, 1, true, black_and_white_look),
        film_stock("FujiProH", "FJ H400 Pro", "a0622ea8-7919-4104-8550-9bc5b9d6548f", 3, false,
                   {1, 0.9f, 1, 0.25f, 1.2f, 0, 1, 0, 0, 0, 0, -2, 1, 4}),
        film_stock("FujiPro160S", "FJ H160s Pro", "dcb9df0b-877f-4d5c-9f89-ba4edea8f1a4", 3, false,
                   {1, 1.37f, 1, 0.25f, 1.2f, 0, 1, 0, 0, 0, 0, -2, 1, 2}),
        film_stock("FujiSuperia400", "FJ SuperX 400", "bea3e890-2e50-42ac-b97f-d30d4679793b", 3, false,
                   {1, 0.96f, 1, 0.25f, 1.2f, -2, 1, 2, 0, 0, 0, -2, 1, 2}),
        film_stock("KodakPortra", "KD P400 Ptra", "5c248a16-4e39-432b-aaf9-badf4844094d", 3, false,
                   {1, 1.08f, 1, 0.25f, 1.2f, -2, 0, 2, 0, 0, 0, -2, 0, 2}),
        film_stock("Polaroid", "Plrd 600", "5c248a16-4e39-432b-aaf9-badf4844094d", 3, false,
                   {0.1f, 1.54f, 1, 0.25f, 1.2f, 0, 0, 0, 0, 0, 0, -2, 0, 2}),
    };
    return rows;
}

const std::array<FilmSize, film_size_count>& film_size_rows()
{
    static const std::array<FilmSize, film_size_count> rows = {{
        {"8mm", 5.5f, 75.0f},
        {"Super 8", 4.0f, 67.0f},
        {"16mm", 2.4f, 50.25f},
        {"Super 16", 2.0f, 41.0f},
        {"35mm Academy", 1.2f, 0.0f},
        {"35mm 3 Perf", 1.1f, 0.0f},
        {"Super 35", 1.0f, 0.0f},
        {"35mm Full Frame", 0.7f, 0.0f},
    }};
    return rows;
}

const std::array<LutSize, lut_size_count>& lut_size_rows()
{
    static const std::array<LutSize, lut_size_count> rows = {{
        {"Select Size", 0},
        {"16 cubed", 16},
        {"17 cubed", 17},
        {"32 cubed", 32},
        {"33 cubed", 33},
        {"64 cubed", 64},
    }};
    return rows;
}

const std::vector<math::vector2<float>>& grain_weight_rows()
{
    static const std::vector<math::vector2<float>> points = {
        {0.0f, 1.0f}, {0.188f, 0.78f}, {0.384f, 0.276f}, {1.0f, 1.0f}};
    return points;
}

}  // namespace BrellixCore::detail
