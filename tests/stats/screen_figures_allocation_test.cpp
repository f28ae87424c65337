// The numbers path allocates nothing per table: counted by replacing the global allocation in this
// test program.
#include "stats/figures.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> allocations{0};

} // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace varnok::stats {
namespace {

TEST(ScreenFigures, AllocateNothingPerTable) {
    // Tables that take every path: refusals, the t test, the bracketing search of the limits.
    const CountTable tables[] = {
        {20, 10, 5, 65}, {0, 0, 0, 0},     {99998, 1, 1, 99998}, {99990, 3, 9, 99996},
        {5, 0, 0, 5},    {1, 5, 0, 5},     {0, 0, 3, 4},         {99999, 99999, 99999, 99999},
        {51, 0, 0, 50},  {25, 25, 25, 25},
    };
    ScreenValues values;
    screenFigureValues(tables[0], values); // anything done once, before counting
    const long before = allocations.load();
    for (const CountTable& table : tables) {
        screenFigureValues(table, values);
    }
    EXPECT_EQ(allocations.load() - before, 0);
}

} // namespace
} // namespace varnok::stats
