#!/bin/sh
# keldaran-nightly - writes a board's donator bulletins and keeps a log.
#
#   keldaran-nightly [BOARD_DIRECTORY]       default: /bbs
#
# The board's directory holds KELDARAN.CFG. Each run adds to its
# logs/keldaran.log a line with the date, then what keldaran -q says: its
# warnings, the reason of a failure, and the summary. The exit status is
# keldaran's, so that cron or systemd can tell a failed night.
board=${1:-/bbs}
log=logs/keldaran.log
cd "$board" || exit 1
mkdir -p logs || exit 1
echo "== $(date '+%Y-%m-%d %H:%M:%S %z')" >> "$log"
status=0
keldaran -q KELDARAN.CFG >> "$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  echo "keldaran ended with status $status; the old bulletins stay" >> "$log"
fi
exit "$status"
