// Adaptive Gauss-Hermite quadrature of the binomial GLMM: it settles as the points grow, agrees
// with a brute-force rule of very high order, and its fit settles with it.
#include "fixtures.hpp"
#include "pooling/glmm.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace varnok::pooling {
namespace {

// Small studies, where the Laplace approximation is at its worst.
const std::vector<std::array<int, 4>> smallStudies{
    {4, 1, 1, 6}, {7, 0, 2, 5}, {3, 2, 2, 9}, {9, 1, 0, 4}, {5, 3, 3, 8}};

TEST(Quadrature, adaptiveSettlesOnTheBruteForceIntegral) {
    std::vector<Study> studies = testing::studiesOf(smallStudies);
    // Between-study SDs 0.8 and 1.1, correlation -0.5.
    GlmmParameters p{1.2, 1.0, {0.8, -0.55, 1.1 * std::sqrt(1 - 0.25)}};
    // The plain rule on the between-study normal itself needs many points but no adaptation.
    double bruteForce = glmmLogLikelihood(studies, p, 120, Quadrature::Plain);
    double previousError = INFINITY;
    for (int points : {1, 3, 5, 10, 20}) {
        double error =
            std::abs(glmmLogLikelihood(studies, p, points, Quadrature::Adaptive) - bruteForce);
        EXPECT_LT(error, previousError + 1e-12) << points << " points";
        previousError = error;
    }
    EXPECT_GT(std::abs(glmmLogLikelihood(studies, p, 1, Quadrature::Adaptive) - bruteForce), 1e-3)
        << "Laplace should differ visibly on counts this small";
    EXPECT_LT(previousError, 1e-9);
    // The rule itself is exact for low-degree integrands: both kinds agree once both are fine.
    EXPECT_NEAR(glmmLogLikelihood(studies, p, 60, Quadrature::Plain), bruteForce, 1e-9);
}

TEST(Quadrature, theFitSettlesAsThePointsGrow) {
    std::vector<Study> studies = testing::readStudies("kearon_asymptomatic");
    PoolOptions options;
    options.model = Model::BinomialGlmm;
    std::vector<PooledSummary> fits;
    for (int points : {1, 5, 10, 15}) {
        options.quadraturePoints = points;
        fits.push_back(pool(studies, options));
        ASSERT_TRUE(fits.back().converged) << points << ": " << fits.back().status;
    }
    auto gap = [](const PooledSummary& x, const PooledSummary& y) {
        return std::max({std::abs(x.sensitivity.estimate - y.sensitivity.estimate),
                         std::abs(x.specificity.estimate - y.specificity.estimate),
                         std::abs(x.tau2Sensitivity - y.tau2Sensitivity),
                         std::abs(x.tau2Specificity - y.tau2Specificity)});
    };
    EXPECT_LT(gap(fits[2], fits[3]), 1e-4);
    EXPECT_LT(gap(fits[2], fits[3]), gap(fits[0], fits[3]));
    EXPECT_NEAR(fits[2].logLikelihood, fits[3].logLikelihood, 1e-4);
}

} // namespace
} // namespace varnok::pooling
