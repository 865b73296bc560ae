#!/usr/bin/env bash
# CI: every fuzz target for about 30 seconds in the fuzz build; nonzero on a finding.
# The corpora themselves are replayed by the ordinary test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null; then
  echo "fuzz/ci.sh: clang++ is not installed; the fuzz targets need it" >&2
  exit 1
fi
exec sh fuzz/run.sh "${FUZZ_SECONDS:-30}"
