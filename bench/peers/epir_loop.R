# The peer in R: epiR's epi.tests on each table of a batch file in turn, in one session.
# Usage: Rscript epir_loop.R FILE [ROWS]; prints the tables per second of the loop alone.
suppressMessages(library(epiR))
args <- commandArgs(trailingOnly = TRUE)
rows <- if (length(args) > 1) as.integer(args[2]) else -1L
d <- read.csv(args[1], nrows = rows)
start <- Sys.time()
for (i in seq_len(nrow(d))) {
  tab <- as.table(matrix(c(d$a[i], d$b[i], d$c[i], d$d[i]), nrow = 2, byrow = TRUE))
  result <- epi.tests(tab, conf.level = 0.95)
}
seconds <- as.numeric(Sys.time() - start, units = "secs")
cat(sprintf("epiR epi.tests: %d tables in %.2f s, %.0f tables/s\n", nrow(d), seconds,
            nrow(d) / seconds))
