# Reference figures for the full report's tests, computed with base R and epiR.
# Run from this directory: Rscript make_reference.R > r_reference.inc
# The tests include the output; they never run R themselves.
suppressMessages(library(epiR))

tables <- list(c(20, 10, 5, 65), c(10, 20, 30, 40), c(40, 5, 10, 45), c(3, 1, 1, 3),
               c(1, 1, 7, 12), c(8, 1, 3, 4), c(12, 3, 4, 11), c(9, 2, 6, 1),
               # Altman and Bland, BMJ 1994;308:1552: liver scan against pathology.
               c(231, 32, 27, 54))
level <- 0.95
z <- qnorm(1 - (1 - level) / 2)

emit <- function(t, name, value) {
  cat(sprintf("{{%d, %d, %d, %d}, \"%s\", %.15g},\n", t[1], t[2], t[3], t[4], name, value))
}

# Mid-p limits by root finding on the binomial tails.
midp <- function(x, n) {
  a <- 1 - level
  lower <- if (x == 0) 0 else uniroot(function(p) 0.5 * (pbinom(x - 1, n, p, lower.tail = FALSE) +
                                        pbinom(x, n, p, lower.tail = FALSE)) - a / 2,
                                      c(1e-12, 1 - 1e-12), tol = 1e-14)$root
  upper <- if (x == n) 1 else uniroot(function(p) 0.5 * (pbinom(x, n, p) + pbinom(x - 1, n, p)) - a / 2,
                                      c(1e-12, 1 - 1e-12), tol = 1e-14)$root
  c(lower, upper)
}

# Koopman's score statistic with the constrained estimate found by numerical maximisation. Varnok
# solves it at z = 1.96 at 95%, the constant of its screen, and at the normal quantile elsewhere.
koopman <- function(x1, m1, x2, m2) {
  z <- if (level == 0.95) 1.96 else z
  score <- function(theta) {
    ll <- function(p2) dbinom(x1, m1, theta * p2, log = TRUE) + dbinom(x2, m2, p2, log = TRUE)
    p2 <- optimize(ll, c(1e-12, min(1, 1 / theta) - 1e-12), maximum = TRUE, tol = 1e-13)$maximum
    p1 <- theta * p2
    sign(x1 - m1 * p1) * sqrt((x1 - m1 * p1)^2 / (m1 * p1 * (1 - p1)) +
                                (x2 - m2 * p2)^2 / (m2 * p2 * (1 - p2)))
  }
  est <- (x1 / m1) / (x2 / m2)
  lower <- uniroot(function(u) score(exp(u)) - z, c(log(est) - 10, log(est)), tol = 1e-12)$root
  upper <- uniroot(function(u) score(exp(u)) + z, c(log(est), log(est) + 10), tol = 1e-12)$root
  exp(c(lower, upper))
}

# Tango's score limits of (b - c)/n with the constrained estimate found numerically.
tango <- function(b, c, n) {
  score <- function(delta) {
    ll <- function(p21) {
      p12 <- p21 + delta
      b * log(p12) + c * log(p21) + (n - b - c) * log(1 - p12 - p21)
    }
    lo <- max(0, -delta) + 1e-12
    hi <- (1 - delta) / 2 - 1e-12
    p21 <- optimize(ll, c(lo, hi), maximum = TRUE, tol = 1e-14)$maximum
    (b - c - n * delta) / sqrt(n * (2 * p21 + delta - delta^2))
  }
  est <- (b - c) / n
  c(uniroot(function(d) score(d) - z, c(-1 + 1e-9, est), tol = 1e-13)$root,
    uniroot(function(d) score(d) + z, c(est, 1 - 1e-9), tol = 1e-13)$root)
}

for (t in tables) {
  a <- t[1]; b <- t[2]; c <- t[3]; d <- t[4]
  props <- list(sensitivity = c(a, a + c), specificity = c(d, b + d), ppv = c(a, a + b),
                npv = c(d, c + d), prevalence = c(a + c, a + b + c + d))
  for (name in names(props)) {
    x <- props[[name]][1]; n <- props[[name]][2]
    ex <- binom.test(x, n, conf.level = level)$conf.int
    emit(t, paste0(name, "_exact_lower"), ex[1]); emit(t, paste0(name, "_exact_upper"), ex[2])
    w <- prop.test(x, n, conf.level = level, correct = FALSE)$conf.int
    emit(t, paste0(name, "_wilson_lower"), w[1]); emit(t, paste0(name, "_wilson_upper"), w[2])
    if (2 * x != n) {
      wc <- prop.test(x, n, conf.level = level, correct = TRUE)$conf.int
      emit(t, paste0(name, "_wilson-cc_lower"), wc[1]); emit(t, paste0(name, "_wilson-cc_upper"), wc[2])
    }
    j <- qbeta(c((1 - level) / 2, 1 - (1 - level) / 2), x + 0.5, n - x + 0.5)
    if (x == 0) j[1] <- 0
    if (x == n) j[2] <- 1
    emit(t, paste0(name, "_jeffreys_lower"), j[1]); emit(t, paste0(name, "_jeffreys_upper"), j[2])
    m <- midp(x, n)
    emit(t, paste0(name, "_mid-p_lower"), m[1]); emit(t, paste0(name, "_mid-p_upper"), m[2])
  }
  m <- matrix(c(a, c, b, d), nrow = 2)
  emit(t, "fisher_p", fisher.test(m)$p.value)
  p <- suppressWarnings(chisq.test(m, correct = FALSE))
  emit(t, "pearson_chi_square", p$statistic); emit(t, "pearson_p", p$p.value)
  y <- suppressWarnings(chisq.test(m, correct = TRUE))
  emit(t, "yates_chi_square", y$statistic); emit(t, "yates_p", y$p.value)
  mc <- mcnemar.test(m, correct = FALSE)
  emit(t, "mcnemar_chi_square", mc$statistic); emit(t, "mcnemar_p", mc$p.value)
  if (abs(b - c) >= 1) {
    mcc <- mcnemar.test(m, correct = TRUE)
    emit(t, "mcnemar_corrected_chi_square", mcc$statistic); emit(t, "mcnemar_corrected_p", mcc$p.value)
  }
  emit(t, "mcnemar_exact_p", binom.test(b, b + c)$p.value)
  ep <- epi.tests(as.table(matrix(c(a, c, b, d), nrow = 2)), conf.level = level)$detail
  emit(t, "lr_positive_log_lower", ep$lower[ep$statistic == "lr.pos"])
  emit(t, "lr_positive_log_upper", ep$upper[ep$statistic == "lr.pos"])
  emit(t, "lr_negative_log_lower", ep$lower[ep$statistic == "lr.neg"])
  emit(t, "lr_negative_log_upper", ep$upper[ep$statistic == "lr.neg"])
  emit(t, "dor_woolf_lower", ep$lower[ep$statistic == "diag.or"])
  emit(t, "dor_woolf_upper", ep$upper[ep$statistic == "diag.or"])
  kp <- koopman(a, a + c, b, b + d)
  emit(t, "lr_positive_koopman_lower", kp[1]); emit(t, "lr_positive_koopman_upper", kp[2])
  kn <- koopman(c, a + c, d, b + d)
  emit(t, "lr_negative_koopman_lower", kn[1]); emit(t, "lr_negative_koopman_upper", kn[2])
  tg <- tango(b, c, a + b + c + d)
  emit(t, "paired_difference_lower", tg[1]); emit(t, "paired_difference_upper", tg[2])
  w1 <- prop.test(a, a + c, correct = FALSE)$conf.int; w2 <- prop.test(b, b + d, correct = FALSE)$conf.int
  p1 <- a / (a + c); p2 <- b / (b + d)
  emit(t, "difference_lower", p1 - p2 - sqrt((p1 - w1[1])^2 + (w2[2] - p2)^2))
  emit(t, "difference_upper", p1 - p2 + sqrt((w1[2] - p1)^2 + (p2 - w2[1])^2))
}
