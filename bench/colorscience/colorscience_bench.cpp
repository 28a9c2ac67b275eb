// Costs of the colour-science building blocks that the render side calls per resource build:
// a 4096-sample pass through a curve's decoding and encoding, spline evaluation and set-up,
// curve sampling and the white-balance matrix.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <colorscience/catalogue.h>
#include <colorscience/transfer_functions.h>
#include <colorscience/white_balance.h>
#include <math/constrained_cubic_spline.h>
#include <math/curve.h>
#include <math/pchip_spline.h>

namespace {

constexpr int curve_samples = 4096;

// One exposure-curve build: decode each code value of [E(0), E(0) + 1], scale, encode again.
void BM_TransferFunctionRoundTrip(benchmark::State& state)
{
    const auto id = static_cast<std::int32_t>(state.range(0));
    const colorscience::scalar_function decode = colorscience::to_linear_scalar_map.lookup(id);
    const colorscience::scalar_function encode = colorscience::from_linear_scalar_map.lookup(id);
    const double offset = encode(0.0);
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < curve_samples; ++i) {
            const double code = static_cast<double>(i) / (curve_samples - 1) + offset;
            sum += encode(decode(code) * 2.0) - offset;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * curve_samples);
}
// S-Log3, LogC3, Canon Log 3, N-Log, Rec. 709, ACEScc, HLG: the branchy and the plain curves.
BENCHMARK(BM_TransferFunctionRoundTrip)->Arg(2)->Arg(4)->Arg(10)->Arg(12)->Arg(17)->Arg(19)->Arg(24);

std::vector<math::vector2<float>> user_curve_points()
{
    return {{-0.1f, -0.12f}, {0.0f, 0.0f}, {0.25f, 0.3f}, {0.5f, 0.55f},
            {0.75f, 0.8f},   {1.0f, 1.0f}, {1.1f, 1.1f}};
}

void BM_ConstrainedCubicEvaluate(benchmark::State& state)
{
    math::constrained_cubic_spline<float> spline;
    spline.set_points(user_curve_points());
    spline.set_range(-0.1f, 1.1f);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < curve_samples; ++i) sum += spline(static_cast<float>(i) / (curve_samples - 1)).y;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * curve_samples);
}
BENCHMARK(BM_ConstrainedCubicEvaluate);

void BM_PchipEvaluate(benchmark::State& state)
{
    math::pchip_spline<float> spline;
    spline.set_table_size(curve_samples);
    spline.set_points(user_curve_points());
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < curve_samples; ++i) sum += spline(static_cast<float>(i) / (curve_samples - 1)).y;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * curve_samples);
}
BENCHMARK(BM_PchipEvaluate);

// Setting the points samples the whole table: the cost of one film-LUT hue curve.
void BM_PchipSetPoints(benchmark::State& state)
{
    math::pchip_spline<float> spline;
    spline.set_table_size(static_cast<std::uint32_t>(state.range(0)));
    const auto points = user_curve_points();
    for (auto _ : state) {
        spline.set_points(points);
        benchmark::DoNotOptimize(spline(0.5f));
    }
}
BENCHMARK(BM_PchipSetPoints)->Arg(500)->Arg(4096);

void BM_SampleGrainWeights(benchmark::State& state)
{
    const std::vector<math::vector2<float>>& weights = BrellixCore::grain_weight_points;
    for (auto _ : state) benchmark::DoNotOptimize(BrellixCore::sample_curve(weights, 256, 0.0f, 1.0f));
}
BENCHMARK(BM_SampleGrainWeights);

void BM_WhiteBalanceMatrix(benchmark::State& state)
{
    colorscience::white_balance_model model(12);
    model.set_temperature(1000.0f);
    model.set_tint(25.0f);
    for (auto _ : state) benchmark::DoNotOptimize(model.adaptation_matrix());
}
BENCHMARK(BM_WhiteBalanceMatrix);

}  // namespace

BENCHMARK_MAIN();
