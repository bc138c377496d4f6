#!/usr/bin/env bash
# What the real program costs the host: it runs in a window on a private
# Xvfb server, and the processor time of the program (all its threads) and
# of the X server is read from /proc over a measured stretch.
#
#   bench/program_load.sh PROGRAM DISPLAY idle|print [SECONDS] [SPEED] [FRAME_SKIP] [WIDTHxHEIGHT]
#
#   idle   the start screen, left alone
#   print  BASIC running 10 PRINT "HELLO";:GOTO 10
#
# SPEED is in thousandths of 1 MHz (default 1000), FRAME_SKIP 1..64
# (default 2), the size is the picture's (default 672x432). Prints one line:
# the program's and the X server's share of one core, in percent.
set -euo pipefail

if [ $# -lt 3 ]; then
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
program=$(readlink -f "$1")
display=$2
mode=$3
seconds=${4:-30}
speed=${5:-1000}
skip=${6:-2}
size=${7:-672x432}
width=${size%x*}
height=${size#*x}

work=$(mktemp -d /tmp/kavrel-load-XXXXXX)
server_pid=""
program_pid=""
finish() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

# The settings file: magic, then language, speed, width, height, frame
# skip, the two write protections and the joystick priority, as 32-bit
# little-endian words, in a 64-byte header.
python3 - "$work/kavrel.ini" "$speed" "$width" "$height" "$skip" <<'EOF'
import struct, sys
path, speed, width, height, skip = sys.argv[1], *map(int, sys.argv[2:])
header = b"kavrelini-01" + struct.pack("<8i", 1, speed, width, height, skip, 1, 1, 0)
open(path, "wb").write(header.ljust(64, b"\0"))
EOF

Xvfb "$display" -screen 0 1440x960x24 -nolisten tcp -noreset >/dev/null 2>&1 &
server_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do
    xdotool getmouselocation >/dev/null 2>&1 && break
    sleep 0.1
done

# No sound card here: SDL's dummy audio driver paces the audio callback as
# a sound card would (and no error box covers the picture).
(cd "$work" && SDL_AUDIODRIVER=dummy exec "$program" >/dev/null 2>&1) &
program_pid=$!
window=""
for _ in $(seq 100); do
    window=$(xdotool search --name "KAVREL" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "no window" >&2; exit 1; }
sleep 2

if [ "$mode" = print ]; then
    # The TO9+ keyboard is AZERTY, taken by key position: the digits are
    # shifted, " is the key of 3, ; the key of the comma and : the key of
    # the full stop.
    xdotool windowfocus --sync "$window"
    xdotool key --delay 20 shift+0
    sleep 2
    xdotool key --delay 20 shift+1 shift+0 space p r i n t space 3 h e l l o 3 comma period \
        g o t o space shift+1 shift+0 Return r u n Return
fi
sleep 3

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
program_before=$(ticks "$program_pid")
server_before=$(ticks "$server_pid")
start=$(date +%s.%N)
sleep "$seconds"
program_after=$(ticks "$program_pid")
server_after=$(ticks "$server_pid")
end=$(date +%s.%N)
if [ -n "${KAVREL_LOAD_SHOT:-}" ]; then
    xwd -root -silent | convert xwd:- "$KAVREL_LOAD_SHOT" 2>/dev/null || true
fi

python3 - "$program_before" "$program_after" "$server_before" "$server_after" "$start" "$end" "$(getconf CLK_TCK)" <<'EOF'
import sys
pb, pa, sb, sa = map(int, sys.argv[1:5])
start, end, tck = float(sys.argv[5]), float(sys.argv[6]), int(sys.argv[7])
span = end - start
program = (pa - pb) / tck / span * 100
server = (sa - sb) / tck / span * 100
print(f"program {program:.1f} %  X server {server:.1f} %  together {program + server:.1f} % of one core over {span:.0f} s")
EOF
