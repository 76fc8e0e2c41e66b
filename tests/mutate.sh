#!/usr/bin/env bash
# Mutation run, by hand (CI does not run it): each mutant below is one
# deliberate fault, applied alone to a scratch copy of the tree, built, and
# put through the whole suite. KILLED: a test failed. SURVIVED: the suite
# passed, so the fault needs a test, or a reason why it changes nothing.
# NOT APPLIED: the pattern no longer matches the source as many times as it
# should (the source moved on; update the pattern). The real tree is only
# read.
#
#   bash tests/mutate.sh              every mutant
#   bash tests/mutate.sh stretch svg  those whose name holds either word
#   MUTATE_CXX=clang++ MUTATE_SANITIZE=address,undefined bash tests/mutate.sh
#   MUTATE_KEEP=1 keeps the scratch tree and its logs.
set -euo pipefail
cd "$(dirname "$0")/.."

NAMES=() FILES=() LINES=() SCRIPTS=()
# mutant NAME FILE LINES SCRIPT: SCRIPT (sed -E) must change exactly LINES
# lines of FILE.
mutant() { NAMES+=("$1") FILES+=("$2") LINES+=("$3") SCRIPTS+=("$4"); }

# The product's kernels and their rounding.
mutant stretch-offset-out src/Matrix.cpp 1 \
  's/(float \*Out = &At\(\*C, y, 0\)) \+ x0;/\1;/'
mutant stretch-offset-in src/Matrix.cpp 1 \
  's/(const float \*In = &At\(B, z, 0\)) \+ x0;/\1;/'
mutant stretch-last-length src/Matrix.cpp 1 \
  's/= Width - x0 < kStretch \? Width - x0 : kStretch;/= kStretch;/'
mutant stretch-not-cleared src/Matrix.cpp 1 \
  's/for \(std::size_t x = 0; x < n; x\+\+\) Out\[x\] = 0\.0f;//'
mutant stretch-descending-z src/Matrix.cpp 1 \
  's/for \(int32_t z = 0; z < A\.nColumns; z\+\+\) \{/for (int32_t z = A.nColumns - 1; z >= 0; z--) {/'
mutant product-term-rounded src/Matrix.cpp 1 \
  's/static_cast<double>\(A\) \* static_cast<double>\(B\) \+/static_cast<double>(A * B) +/'
mutant short-sum-in-double src/Matrix.cpp 3 \
  's/^ARCFIT_EXACT inline float Accumulate\(float Sum,/ARCFIT_EXACT inline double Accumulate(double Sum,/
   s/return static_cast<float>\(static_cast<double>\(A\) \* static_cast<double>\(B\) \+/return (static_cast<double>(A) * static_cast<double>(B) +/
   s/float Sum = 0\.0f;/double Sum = 0.0;/'
mutant wide-from-16-columns src/Matrix.cpp 1 \
  's/constexpr int32_t kWide = 8;/constexpr int32_t kWide = 16;/'
mutant stretch-of-256 src/Matrix.cpp 1 \
  's/constexpr std::size_t kStretch = 512;/constexpr std::size_t kStretch = 256;/'

# Gauss-Jordan.
mutant gauss-multiplier-unrounded src/Matrix.cpp 2 \
  's/const float f =$/const double f =/
   s/static_cast<float>\(static_cast<double>\(At\(\*Matrix, y, Row\)\) \//(static_cast<double>(At(*Matrix, y, Row)) \//'
mutant gauss-zero-pivot-unreported src/Matrix.cpp 1 \
  's/if \(Pivot == 0\.0f \|\| std::isnan\(Pivot\)\) Bad_Pivot = true;/if (std::isnan(Pivot)) Bad_Pivot = true;/'
mutant gauss-nan-pivot-unreported src/Matrix.cpp 1 \
  's/if \(Pivot == 0\.0f \|\| std::isnan\(Pivot\)\) Bad_Pivot = true;/if (Pivot == 0.0f) Bad_Pivot = true;/'

# The centres through two points, and the distance.
mutant midpoint-in-single src/Arcfit.cpp 1 \
  's/M\.X = static_cast<float>\(\(D\(P1\.X\) \+ D\(P2\.X\)\) \/ 2\.0\);/M.X = (P1.X + P2.X) \/ 2.0f;/'
mutant half-chord-refused src/Arcfit.cpp 1 \
  's/if \(L < 0\.0f\) return ARCFIT_RADIUS_TOO_SHORT;/if (L <= 0.0f) return ARCFIT_RADIUS_TOO_SHORT;/'
mutant distance-squares-in-single src/Point2D.cpp 1 \
  's/static_cast<float>\(std::sqrt\(dx \* dx \+ dy \* dy\)\)/std::sqrt(static_cast<float>(dx * dx + dy * dy))/'

# The reader.
mutant any-text-makes-a-header fit/read/Reader.cpp 1 \
  's/^( +Number) \|\| Read_Value/\1 \&\& Read_Value/'
mutant crlf-kept fit/read/Reader.cpp 1 \
  "s/return c == ' ' \|\| c == '\\\\r' \|\|/return c == ' ' ||/"
mutant field-count-unchecked fit/read/Reader.cpp 1 \
  's/if \(R->Header\.Line != 0 && Count != R->Header\.Count\(\)\)/if (false)/'
mutant decimal-comma-undetected fit/read/Reader.cpp 1 \
  's/\? Mark::Either : Mark::Point;/? Mark::Point : Mark::Point;/'
mutant decimal-mark-not-kept fit/read/Reader.cpp 1 \
  's/if \(\*Rule == Mark::Either && \(Comma \|\| Point\)\) \{/if (false) {/'
mutant doubled-quote-closes fit/read/Reader.cpp 1 \
  "s/if \(i \+ 1 == Stop \|\| At\(i \+ 1\) != '\"'\) break;/break;/"
mutant names-case-sensitive fit/read/Reader.cpp 1 \
  's/else if \(Exact\.empty\(\) && Same_But_Case/else if (false \&\& Same_But_Case/'
mutant longest-line-one-short fit/read/Reader.cpp 1 \
  's/\(Return \? 1 : 0\) > Reader_Longest_Line\)/(Return ? 1 : 0) >= Reader_Longest_Line)/'
mutant block-remainder-dropped fit/read/Reader.cpp 1 \
  's/Pending\.erase\(0, Used\);/Pending.clear();/'

# The picture.
mutant svg-ampersand-raw fit/report/Svg.cpp 1 's/Out \+= "&amp;";/Out += "\&";/'
mutant svg-less-than-raw fit/report/Svg.cpp 1 's/Out \+= "&lt;";/Out += "<";/'
mutant svg-y-flipped fit/report/Svg.cpp 1 \
  's/return Margin \+ \(MaxY - y\) \* Scale;/return Margin + (y - MaxY) * Scale;/'

# The fit: stopping, the free radius, the warnings, the choice of centre.
mutant stop-rule-removed fit/circle/Fit.cpp 1 's/ \|\| D\(Step\) <= 2 \* Ulp\(C\)//'
mutant stop-rule-one-unit fit/circle/Fit.cpp 1 \
  's/D\(Step\) <= 2 \* Ulp\(C\)/D(Step) <= 1 * Ulp(C)/'
mutant stop-rule-strict fit/circle/Fit.cpp 1 \
  's/D\(Step\) <= 2 \* Ulp\(C\)/D(Step) < 2 * Ulp(C)/'
mutant stop-rule-three-units fit/circle/Fit.cpp 1 \
  's/D\(Step\) <= 2 \* Ulp\(C\)/D(Step) <= 3 * Ulp(C)/'
mutant free-radius-no-pivoting fit/circle/Statistics.cpp 1 \
  's/if \(std::fabs\(A\[i\]\[k\]\) > std::fabs\(A\[Pivot\]\[k\]\)\) Pivot = i;/if (false) Pivot = i;/'
mutant twice-from-1.7 fit/circle/Fit.cpp 1 's/Ratio > 1\.8 && Ratio < 2\.2/Ratio > 1.7 \&\& Ratio < 2.2/'
mutant twice-to-2.3 fit/circle/Fit.cpp 1 's/Ratio > 1\.8 && Ratio < 2\.2/Ratio > 1.8 \&\& Ratio < 2.3/'
mutant half-from-0.4 fit/circle/Fit.cpp 1 's/Ratio > 0\.45 && Ratio < 0\.55/Ratio > 0.4 \&\& Ratio < 0.55/'
mutant half-to-0.6 fit/circle/Fit.cpp 1 's/Ratio > 0\.45 && Ratio < 0\.55/Ratio > 0.45 \&\& Ratio < 0.6/'
mutant quiet-band-6-percent fit/circle/Fit.cpp 1 \
  's/std::fabs\(Ratio - 1\.0\) <= 0\.05/std::fabs(Ratio - 1.0) <= 0.06/'
mutant worse-candidate-first fit/circle/Fit.cpp 1 \
  's/Good\[1\]->Rms < Good\[0\]->Rms/Good[1]->Rms > Good[0]->Rms/'
mutant coverage-warning-below-5 fit/circle/Fit.cpp 1 \
  's/Coverage_Degrees >= 30\.0\) return;/Coverage_Degrees >= 5.0) return;/'
mutant seed-at-a-farthest-point fit/circle/Fit.cpp 1 \
  's/\(\*Candidates\)\[0\]\.Seed = \{static_cast<float>\(\(D\(A\.X\) \+ D\(B\.X\)\) \/ 2\),/(*Candidates)[0].Seed = {A.X,/'

CXX="${MUTATE_CXX:-g++}"
JOBS="${MUTATE_JOBS:-$(nproc)}"
WORK="$(mktemp -d /tmp/arcfit-mutate-XXXXXX)"
if [ -z "${MUTATE_KEEP:-}" ]; then
  trap 'rm -rf "$WORK"' EXIT
else
  echo "scratch tree and logs in $WORK"
fi

# The tree as it is in the worktree, committed or not.
mkdir "$WORK/tree"
git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$WORK/tree"
TREE="$WORK/tree"
BUILD="$WORK/build"

build_and_test() {  # LOG: 0 all passed, 1 a test failed, 2 no build
  cmake --build "$BUILD" >"$1" 2>&1 || return 2
  ctest --test-dir "$BUILD" -j "$JOBS" --timeout 120 >>"$1" 2>&1 || return 1
}

echo "configuring with $CXX${MUTATE_SANITIZE:+ and $MUTATE_SANITIZE}"
cmake -S "$TREE" -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DARCFIT_REQUIRE_ALL=ON -DARCFIT_BENCHMARKS=OFF \
  -DARCFIT_SANITIZE="${MUTATE_SANITIZE:-}" >"$WORK/configure.log" 2>&1
if ! build_and_test "$WORK/baseline.log"; then
  echo "the unmutated tree does not pass its own suite: see $WORK/baseline.log" >&2
  trap - EXIT
  exit 2
fi

killed=0 survived=0 skipped=0
for i in "${!NAMES[@]}"; do
  name="${NAMES[$i]}" file="${FILES[$i]}"
  if [ $# -gt 0 ]; then
    wanted=""
    for word in "$@"; do [[ "$name" == *"$word"* ]] && wanted=1; done
    [ -n "$wanted" ] || continue
  fi
  copy="$TREE/$file"
  sed -E -e "${SCRIPTS[$i]}" "$file" >"$copy"
  changed="$(diff "$file" "$copy" | grep -c '^>' || true)"
  if [ "$changed" != "${LINES[$i]}" ]; then
    printf '%-30s NOT APPLIED (%s lines of %s changed, %s expected)\n' \
      "$name" "$changed" "$file" "${LINES[$i]}"
    skipped=$((skipped + 1))
    cp "$file" "$copy"
    continue
  fi
  log="$WORK/$name.log"
  status=0
  build_and_test "$log" || status=$?
  case $status in
    0)
      printf '%-30s SURVIVED\n' "$name"
      survived=$((survived + 1))
      ;;
    1)
      failed="$(sed -n '/^The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' |
        sed -E 's/^[[:space:]]+[0-9]+ - //; s/ \(.*//' | head -3 | paste -sd, - | sed 's/,/, /g')"
      printf '%-30s KILLED by %s\n' "$name" "$failed"
      killed=$((killed + 1))
      ;;
    *)
      printf '%-30s NOT APPLIED (does not build; see %s)\n' "$name" "$log"
      skipped=$((skipped + 1))
      ;;
  esac
  cp "$file" "$copy"
done
echo "$killed killed, $survived survived, $skipped not applied"
# The scratch build holds the last mutant until the next run rebuilds it.
