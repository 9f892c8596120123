#!/usr/bin/env bash
# Runs a Windows test program under wine. QtTest's plain-text report is lost
# when wine writes into a pipe, as under CTest; its TAP report is not, so a
# QtTest program (one that imports Qt6Test.dll) reports in TAP unless the
# command chose a format. The exit status is the program's.
program=$1
shift
case " $* " in
  *" -o "* | *" --gtest"*) ;;
  *) if grep -qa "Qt6Test.dll" "$program"; then set -- "$@" -o -,tap; fi ;;
esac
# The folders of the DLLs the program loads, given as Unix paths with ":"
# between them, become wine's WINEPATH.
if [ -n "${TILLVANE_WINE_DLL_DIRS:-}" ]; then
  IFS=: read -ra dirs <<<"$TILLVANE_WINE_DLL_DIRS"
  WINEPATH=""
  for d in "${dirs[@]}"; do WINEPATH+="Z:${d//\//\\};"; done
  export WINEPATH
fi
# Now and then (about once in 500 runs here) wine ends a program at once,
# before it has run any of its code, saying nothing or only a word of its
# own ("wine client error:0: recvmsg: Connection reset by peer"). A run that
# fails having written nothing but such lines is started once more; any run
# whose program wrote something reports as it ran.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2; do
  rc=0
  wine "$program" "$@" >"$out" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ] && ! grep -qv '^wine' "$out" && [ "$attempt" = 1 ]; then
    echo "wine ended $program at once (exit $rc: $(tr '\n' ' ' <"$out")); starting it again" >&2
    continue
  fi
  break
done
cat "$out"
exit "$rc"
