#!/usr/bin/env bash
# Screenshots of the window under a virtual X server (Xvfb) into docs/images/:
# ordinary use with the catalog, English captions, the partner lookup list, a
# settings mode and the compact progress layout. Needs a build (build/bin, or
# BUILD_DIR) and the packages of scripts/install-deps.sh (xvfb, xdotool,
# imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BIN=${BUILD_DIR:-build}/bin
OUT=$ROOT/docs/images
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (bash scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$BIN/prebacivanje" ] || { echo "screenshots: no $BIN/prebacivanje; build first" >&2; exit 1; }
mkdir -p "$OUT"

WORK=$(mktemp -d)
XPID=""
APP=""
cleanup() {
  [ -n "$APP" ] && kill "$APP" 2>/dev/null || true
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# A display nobody uses.
for n in $(seq 150 250); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then DISPLAY_NUMBER=$n; break; fi
done
export DISPLAY=":$DISPLAY_NUMBER"
# -noreset: the server would otherwise reset whenever its last client leaves
# (each xdotool call below is one), and a program connecting just then fails.
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
XPID=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break; sleep 0.1; done
export QT_QPA_PLATFORM=xcb

# A program folder: the window, its settings and the demo databases.
program_folder() {
  local dir=$WORK/$1
  mkdir -p "$dir/Data"
  cp "$BIN/prebacivanje" "$BIN/prebacivanje.ini" "$dir/"
  "$BIN/prebacivanje-cli" demo "$dir/Data" >/dev/null
  echo "$dir"
}

start() {
  (cd "$1" && exec ./prebacivanje >/dev/null 2>&1) &
  APP=$!
  WIN=""
  for _ in $(seq 100); do
    WIN=$(xdotool search --onlyvisible --name '^Prebacivanje podataka$' 2>/dev/null | head -1) && [ -n "$WIN" ] && break
    sleep 0.1
  done
  [ -n "$WIN" ] || { echo "screenshots: the window did not show" >&2; exit 1; }
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
}

stop() {
  kill "$APP" 2>/dev/null || true
  wait "$APP" 2>/dev/null || true
  APP=""
}

# The window and whatever stands over it (a list, a message box).
shoot() {
  sleep 0.4
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/$1"
  echo "$OUT/$1"
}

ordinary=$(program_folder ordinary)
start "$ordinary"
shoot window.png
# The partner list: the window opens in the source box; five tabs reach the partner's "...".
xdotool key --delay 60 Tab Tab Tab Tab Tab space
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Partneri$' >/dev/null 2>&1 && break; sleep 0.1; done
shoot lookup-list.png
xdotool key Escape
# The language button at the top right corner.
xdotool mousemove --window "$WIN" $((WIDTH - 22)) 15 click 1
shoot window-english.png
stop

# After a run: the user is typed (six tabs from the source box), the right
# button ticks every table, the transfer button (second in the right-hand column) runs them; the outcome
# shows on the rows and under the grid once the message is answered.
afterrun=$(program_folder after-run)
start "$afterrun"
xdotool key --delay 60 Tab Tab Tab Tab Tab Tab ctrl+a
xdotool type 1
xdotool mousemove --window "$WIN" $((WIDTH / 2)) $((HEIGHT * 3 / 4)) click 3
xdotool mousemove --window "$WIN" $((WIDTH - 45)) 71 click 1
for _ in $(seq 600); do xdotool search --onlyvisible --name '^Prebacivanje$' >/dev/null 2>&1 && break; sleep 0.1; done
xdotool key Return
shoot window-after-run.png
stop

settings=$(program_folder settings)
printf '[Pokretanje]\r\nPodtip=Postavke CIJ_1\r\n' >"$settings/Dovazez.ini"
# The factor in the system's number format, as the host writes it.
point=$(locale decimal_point 2>/dev/null || echo .)
printf 'XDB :: tblBoja,tblSerije :: Ide :: True\r\n[NEW]\r\nXDB :: tblMaterijal :: Ide :: True\r\nXDB :: tblMaterijal :: Where :: IDMaterijal LIKE '"'"'A%%'"'"'\r\nCONTROL :: txtFaktor :: 1%s050\r\n' "$point" >"$settings/Prebacivanje_Init.txt"
start "$settings"
shoot settings-mode.png
stop

compact=$(program_folder compact)
printf '[Pokretanje]\r\nTipForme=P\r\n' >"$compact/Dovazez.ini"
start "$compact"
shoot compact.png
stop
