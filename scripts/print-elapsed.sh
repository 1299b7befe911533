#!/usr/bin/env bash
# The last line of the scripts whose typical time README.md gives: how long
# SCRIPT took, on how many cores, and how loaded the machine was by then.
#
#   scripts/print-elapsed.sh SCRIPT SECONDS
set -euo pipefail
script=$1
seconds=$2
if ((seconds >= 60)); then
  took="$((seconds / 60)) min $((seconds % 60)) s"
else
  took="$seconds s"
fi
echo "$script: $took on $(nproc) cores, load average $(cut -d' ' -f1 /proc/loadavg)"
