// The constant tables are built on their first use. Many threads touching them for the first time
// at once must see one complete table each, and nothing may write shared state afterwards
// (this binary also runs under ThreadSanitizer).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <colorscience/catalogue.h>
#include <colorscience/gamut_tables.h>
#include <colorscience/transfer_functions.h>
#include <colorscience/white_balance.h>

namespace {

TEST(ColourTablesConcurrency, FirstUseFromManyThreadsBuildsEachTableOnce)
{
    constexpr int thread_count = 8;
    std::atomic<int> ready{0};
    std::vector<const void*> film_stock_rows(thread_count);
    std::vector<const void*> rec709_matrices(thread_count);
    std::vector<float> red_gains(thread_count);
    std::vector<double> encoded_grey(thread_count);

    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < thread_count) std::this_thread::yield();  // start together

            film_stock_rows[t] = &BrellixCore::FilmStockTable[0];
            rec709_matrices[t] = &BrellixCore::gamut_ciexyz.at(12);
            colorscience::white_balance_model model(12);
            model.set_temperature(1000.0f);
            const math::matrix4<float> adaptation = BrellixCore::ciexyz_gamut.at(12) *
                                                    model.adaptation_matrix() *
                                                    BrellixCore::gamut_ciexyz.at(12);
            red_gains[t] = (adaptation * math::vector3<float>{1.0f, 1.0f, 1.0f}).x;
            encoded_grey[t] = colorscience::from_linear_scalar_map.lookup(2)(0.18);
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (int t = 1; t < thread_count; ++t) {
        EXPECT_EQ(film_stock_rows[t], film_stock_rows[0]);
        EXPECT_EQ(rec709_matrices[t], rec709_matrices[0]);
        EXPECT_EQ(red_gains[t], red_gains[0]);
        EXPECT_EQ(encoded_grey[t], encoded_grey[0]);
    }
    EXPECT_EQ(BrellixCore::FilmStockTable.size(), 19u);
    EXPECT_EQ(BrellixCore::gamut_ciexyz.size(), 33u);
}

}  // namespace
