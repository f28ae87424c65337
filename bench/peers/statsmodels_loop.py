"""The peer in Python: per table of a batch file, the proportions with Wilson limits, the
likelihood ratios, the odds ratio with limits and the chi-square test, with statsmodels.
Usage: python3 statsmodels_loop.py FILE [ROWS]; prints the tables per second of the loop alone."""
import csv
import sys
import time
import warnings

import numpy as np
from statsmodels.stats.contingency_tables import Table2x2
from statsmodels.stats.proportion import proportion_confint

warnings.simplefilter("ignore")
rows = int(sys.argv[2]) if len(sys.argv) > 2 else None
with open(sys.argv[1], newline="") as f:
    tables = [(int(r["a"]), int(r["b"]), int(r["c"]), int(r["d"])) for r in csv.DictReader(f)]
tables = tables[:rows] if rows else tables
start = time.perf_counter()
for a, b, c, d in tables:
    figures = {}
    for name, x, n in (("sensitivity", a, a + c), ("specificity", d, b + d),
                       ("ppv", a, a + b), ("npv", d, c + d), ("prevalence", a + c, a + b + c + d)):
        if n > 0:
            figures[name] = (x / n, *proportion_confint(x, n, method="wilson"))
    if a + c > 0 and b + d > 0 and b > 0 and d > 0:
        figures["lr_positive"] = (a / (a + c)) / (b / (b + d))
        figures["lr_negative"] = (c / (a + c)) / (d / (b + d))
    table = Table2x2(np.array([[a, b], [c, d]]), shift_zeros=True)
    figures["odds_ratio"] = (table.oddsratio, *table.oddsratio_confint())
    figures["chi_square"] = table.test_nominal_association().statistic
seconds = time.perf_counter() - start
print(f"statsmodels: {len(tables)} tables in {seconds:.2f} s, {len(tables) / seconds:.0f} tables/s")
