// Pooling many studies of one test: bivariate random-effects models of sensitivity and specificity.
#pragma once

#include "stats/table.hpp"

#include <string>
#include <vector>

namespace varnok::pooling {

struct Study {
    std::string label;
    stats::CountTable table;
};

enum class Model { Reitsma, BinomialGlmm };

struct PoolOptions {
    Model model = Model::Reitsma;
    double correction = 0.5;   // added to every cell of a study with a zero cell (Reitsma)
    int quadraturePoints = 10; // adaptive Gauss-Hermite points per dimension (GLMM); 1 is Laplace
    double level = 0.95;
};

// What a fit gives back; its figures, regions and curve are described where it is defined.
struct PooledSummary;

} // namespace varnok::pooling
