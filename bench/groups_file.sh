#!/bin/sh
# Writes a file of contiguous groups for the streamed --group benchmark:
# GROUPS groups (default 1000000) of POINTS points (default 100), each an
# arc of radius 5 about its own centre with a scatter of about 0.001, as
# "group,x,y" lines under a header. Usage: groups_file.sh FILE [GROUPS [POINTS]]
set -eu
out=$1
groups=${2:-1000000}
points=${3:-100}
awk -v G="$groups" -v P="$points" 'BEGIN {
  srand(1)
  print "group,x,y"
  for (g = 0; g < G; g++) {
    cx = 1000 + 12.5 * (g % 1000); cy = -300 + 12.5 * int(g / 1000)
    for (i = 0; i < P; i++) {
      a = 6.283185307179586 * i / P
      r = 5 + 0.002 * (rand() - 0.5)
      printf "F%d,%.4f,%.4f\n", g, cx + r * cos(a), cy + r * sin(a)
    }
  }
}' > "$out"
