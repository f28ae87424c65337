// Data drawn from known parameters: over many draws the fitted summary sits near the truth and
// its limits cover it about as often as they say.
#include "pooling/pooling.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace varnok::pooling {
namespace {

struct Truth {
    double muSensitivity = 1.4, muSpecificity = 2.0; // sensitivity 0.80, specificity 0.88
    double tau2Sens = 0.3, tau2Spec = 0.5, rho = -0.4;
};

std::vector<Study> draw(const Truth& t, int studies, std::mt19937& random) {
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> diseased(30, 90), healthy(60, 200);
    std::vector<Study> out;
    for (int i = 0; i < studies; ++i) {
        double z1 = normal(random), z2 = normal(random);
        double u1 = std::sqrt(t.tau2Sens) * z1;
        double u2 = std::sqrt(t.tau2Spec) * (t.rho * z1 + std::sqrt(1 - t.rho * t.rho) * z2);
        int n1 = diseased(random), n2 = healthy(random);
        int a = std::binomial_distribution<int>(n1, 1 / (1 + std::exp(-(t.muSensitivity + u1))))(
            random);
        int d = std::binomial_distribution<int>(n2, 1 / (1 + std::exp(-(t.muSpecificity + u2))))(
            random);
        out.push_back({"Study " + std::to_string(i + 1), {a, n2 - d, n1 - a, d}});
    }
    return out;
}

TEST(Simulation, fitsFindTheTruthOverManyDraws) {
    const Truth truth;
    const int draws = 60;
    // The normal model of corrected logits draws the summary a little towards 50%, a known cost of
    // its approximation; the binomial model should sit closer.
    struct Case {
        Model model;
        double meanTolerance;
    };
    for (auto [model, meanTolerance] :
         {Case{Model::Reitsma, 0.12}, Case{Model::BinomialGlmm, 0.06}}) {
        std::mt19937 random(20261223);
        PoolOptions options;
        options.model = model;
        options.quadraturePoints = 5;
        double sumSensitivity = 0, sumSpecificity = 0, sumTau2Sens = 0, sumTau2Spec = 0;
        int covered = 0;
        for (int i = 0; i < draws; ++i) {
            PooledSummary s = pool(draw(truth, 20, random), options);
            ASSERT_TRUE(s.converged) << s.status;
            sumSensitivity += s.logitSensitivity;
            sumSpecificity += s.logitSpecificity;
            sumTau2Sens += s.tau2Sensitivity;
            sumTau2Spec += s.tau2Specificity;
            double trueSensitivity = 1 / (1 + std::exp(-truth.muSensitivity));
            covered +=
                s.sensitivity.lower < trueSensitivity && trueSensitivity < s.sensitivity.upper;
        }
        // The standard error of a mean of 60 logits is about 0.02; the variances scatter more.
        EXPECT_NEAR(sumSensitivity / draws, truth.muSensitivity, meanTolerance);
        EXPECT_NEAR(sumSpecificity / draws, truth.muSpecificity, meanTolerance);
        EXPECT_NEAR(sumTau2Sens / draws, truth.tau2Sens, 0.08);
        EXPECT_NEAR(sumTau2Spec / draws, truth.tau2Spec, 0.12);
        EXPECT_GE(covered, 50); // of 60 at 95%: fewer than 51 happens by chance about once in 1000
    }
}

} // namespace
} // namespace varnok::pooling
