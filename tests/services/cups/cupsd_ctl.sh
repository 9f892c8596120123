#!/usr/bin/env bash
# Starts or stops a private CUPS daemon for the print tests.
#
#   cupsd_ctl.sh start DIR    configure and start cupsd under DIR, add the
#                             raw queue "tillvane-test" whose jobs a capture
#                             backend copies to DIR/capture/job-<id>.bin (job
#                             title and format in job-<id>.meta)
#   cupsd_ctl.sh stop DIR     stop that daemon and remove DIR
#
# Everything the daemon reads or writes lives under DIR: its configuration,
# spool, logs, state and the local socket DIR/cups.sock that the tests reach
# through CUPS_SERVER. Nothing under /etc or /var is touched.
set -euo pipefail

cmd=${1:?start or stop}
dir=${2:?run directory}
queue=tillvane-test

stop_daemon() {
  if [ -f "$dir/cupsd.pid" ]; then
    pid=$(cat "$dir/cupsd.pid")
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/cupsd.pid"
  fi
}

case "$cmd" in
stop)
  stop_daemon
  rm -rf "$dir"
  exit 0
  ;;
start) ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac

CUPSD=$(command -v cupsd || echo /usr/sbin/cupsd)
LPADMIN=$(command -v lpadmin || echo /usr/sbin/lpadmin)
LPSTAT=$(command -v lpstat || echo /usr/bin/lpstat)
for tool in "$CUPSD" "$LPADMIN" "$LPSTAT"; do
  [ -x "$tool" ] || { echo "missing $tool (install cups-daemon and cups-client)" >&2; exit 1; }
done
CUPS_EXEC=/usr/lib/cups/daemon/cups-exec
[ -x "$CUPS_EXEC" ] || { echo "missing $CUPS_EXEC" >&2; exit 1; }

# A leftover daemon from an interrupted run would hold the socket.
stop_daemon
rm -rf "$dir"
mkdir -p "$dir"/{root/ppd,root/ssl,bin/backend,bin/daemon,bin/filter,spool/tmp,cache,state/certs,log,capture}
chmod 0755 "$dir" "$dir"/bin "$dir"/bin/*
# The backend runs as root (mode 0700), so only root needs to write here.
chmod 0700 "$dir/capture"
chmod 1777 "$dir/spool/tmp"

# cupsd starts its helpers through cups-exec in its own ServerBin.
cp "$CUPS_EXEC" "$dir/bin/daemon/cups-exec"

# Capture backend: copies the raw job to the file named by its device URI.
cat >"$dir/bin/backend/capture" <<'BACKEND'
#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Test capture"'
  exit 0
fi
out=${DEVICE_URI#capture:}
out=${out#//}
tmp="$out.part"
if [ $# -ge 6 ]; then cat "$6" >"$tmp"; else cat >"$tmp"; fi || exit 1
# Job title and document format beside the bytes, for the tests to check.
printf '%s\n%s\n' "$3" "$CONTENT_TYPE" >"$out-$1.meta"
mv "$tmp" "$out-$1.bin"
exit 0
BACKEND
chmod 0700 "$dir/bin/backend/capture"

user=lp
group=lp
getent passwd lp >/dev/null || user=nobody
getent group lp >/dev/null || group=nogroup

cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir/root
ServerBin $dir/bin
DataDir /usr/share/cups
CacheDir $dir/cache
StateDir $dir/state
RequestRoot $dir/spool
TempDir $dir/spool/tmp
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
User $user
Group $group
SystemGroup root
FileDevice No
Printcap $dir/printcap
Sandboxing Relaxed
CONF

cat >"$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel info
Browsing No
WebInterface No
DefaultAuthType None
DefaultEncryption Never
JobRetryLimit 0
PreserveJobFiles No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF

# Foreground mode with the output sent to files: this script can return while
# the daemon runs on, and CTest does not wait for a pipe held open by it.
"$CUPSD" -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" \
  </dev/null >"$dir/log/cupsd.out" 2>&1 &
echo $! >"$dir/cupsd.pid"

export CUPS_SERVER="$dir/cups.sock"
ready=0
for _ in $(seq 1 100); do
  if ! kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null; then break; fi
  if [ -S "$CUPS_SERVER" ] && "$LPSTAT" -h "$CUPS_SERVER" -r >/dev/null 2>&1; then
    ready=1
    break
  fi
  sleep 0.1
done
if [ "$ready" -ne 1 ]; then
  echo "cupsd did not come up; its logs:" >&2
  cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
  stop_daemon
  exit 1
fi

"$LPADMIN" -h "$CUPS_SERVER" -p "$queue" -E -v "capture:$dir/capture/job"
"$LPSTAT" -h "$CUPS_SERVER" -p "$queue" >/dev/null
echo "cupsd running (pid $(cat "$dir/cupsd.pid")), CUPS_SERVER=$CUPS_SERVER"
