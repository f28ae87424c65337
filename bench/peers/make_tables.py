"""Writes a batch file of N random fourfold tables (id,a,b,c,d; counts 0 to 60) to standard output,
the same for the same seed. Usage: python3 make_tables.py N [SEED]."""
import random
import sys

random.seed(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
n = int(sys.argv[1])
out = sys.stdout
out.write("id,a,b,c,d\n")
draw = random.randint
lines = []
for i in range(n):
    lines.append(f"s{i},{draw(0, 60)},{draw(0, 60)},{draw(0, 60)},{draw(0, 60)}\n")
    if len(lines) == 10000:
        out.write("".join(lines))
        lines = []
out.write("".join(lines))
