// The marginal likelihood of the bivariate binomial GLMM by Gauss-Hermite quadrature, open for
// checks of the quadrature itself.
#pragma once

#include "pooling.hpp"

#include <array>
#include <vector>

namespace varnok::pooling {

struct GlmmParameters {
    double muSensitivity = 0; // mean logit sensitivity
    double muSpecificity = 0; // mean logit specificity
    // Between-study covariance L L', L = [l11 0; l21 l22] with l11, l22 >= 0.
    std::array<double, 3> factor{};
};

enum class Quadrature {
    Adaptive, // nodes centred on each study's mode and scaled by its curvature
    Plain     // nodes of the between-study normal itself
};

// The log-likelihood (binomial coefficients included) of the studies at p, with `points` nodes
// per dimension.
double glmmLogLikelihood(const std::vector<Study>& studies, const GlmmParameters& p, int points,
                         Quadrature quadrature);

} // namespace varnok::pooling
