#!/bin/sh
# keldaran-nightly - writes a board's donator bulletins and keeps a log.
#
#   keldaran-nightly [BOARD_DIRECTORY]       default: /bbs
#
# The board's directory holds KELDARAN.CFG (in any case of letters). Each
# run adds to its logs/keldaran.log a line with the date, then what
# keldaran -q says: its warnings, the reason of a failure, and the summary.
# A good night prints nothing, so cron mails nothing. A failed night prints
# that night's lines on standard error, so cron mails them and systemd
# shows them, and ends with keldaran's status.
board=${1:-/bbs}
log=logs/keldaran.log
cd "$board" || exit 1
mkdir -p logs || exit 1
status=0
night=$(keldaran -q 2>&1) || status=$?
if [ "$status" -ne 0 ]; then
  night="${night:+$night
}keldaran ended with status $status; the old bulletins stay"
fi
if ! {
  echo "== $(date '+%Y-%m-%d %H:%M:%S %z')"
  if [ -n "$night" ]; then printf '%s\n' "$night"; fi
} >> "$log"; then
  echo "keldaran-nightly: cannot add to $board/$log" >&2
  if [ "$status" -eq 0 ]; then status=1; fi
fi
if [ "$status" -ne 0 ]; then
  printf '%s\n' "$night" >&2
fi
exit "$status"
