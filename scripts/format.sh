#!/usr/bin/env bash
# Formats the C++ sources tracked by git under src/, tests/, bench/ and fuzz/
# with clang-format and the .clang-format at the top of the tree.
#   scripts/format.sh          formats them in place
#   scripts/format.sh --check  changes nothing; lists the files that are not
#                              formatted and exits 1 when there is any
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
if ! command -v "$CLANG_FORMAT" >/dev/null; then
  echo "$CLANG_FORMAT not found (Debian package clang-format; scripts/setup.sh installs it)" >&2
  exit 2
fi

mapfile -d '' files < <(git ls-files -z -- 'src/*' 'tests/*' 'bench/*' 'fuzz/*' |
  grep -zE '\.(c|cc|cpp|cxx|h|hh|hpp|hxx)$' || true)
[ "${#files[@]}" -gt 0 ] || exit 0

if [ "$check" -eq 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$CLANG_FORMAT" -i --style=file
  exit 0
fi

# --dry-run reports each place that would change as "file:line:col: error:
# code should be clang-formatted"; one line per file is enough here.
status=0
out=$(printf '%s\0' "${files[@]}" |
  xargs -0 -n 50 "$CLANG_FORMAT" --style=file --dry-run --Werror --ferror-limit=1 2>&1) || status=$?
unformatted=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$out" | sort -u)
if [ -n "$unformatted" ]; then
  echo "$unformatted"
  echo "$(wc -l <<<"$unformatted") file(s) not formatted: run scripts/format.sh" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  # clang-format itself failed (a bad .clang-format, an unreadable file).
  echo "$out" >&2
  exit 2
fi
