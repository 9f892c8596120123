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
exec wine "$program" "$@"
