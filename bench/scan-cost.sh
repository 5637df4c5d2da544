#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Instructions a record of the record scan beside plain scans of the same lines, as callgrind
# counts them in the scan alone:
#   bench/scan-cost.sh [build folder, build-bench unless told] [records, 100000 unless told]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
records=${2:-100000}
for mode in lines fgets textfile records; do
    ir=$(valgrind --tool=callgrind --toggle-collect='*Measured*' --callgrind-out-file=/dev/null \
        "$build/bench/pellarin_bench_scan" "$mode" "$records" 2>&1 |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
    awk -v mode="$mode" -v ir="$ir" -v n="$records" \
        'BEGIN { printf "%-9s %5.0f instructions a record\n", mode, ir / n }'
done
