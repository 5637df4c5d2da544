#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks by hand what Orca says while a nurse works out a dose and a drip rate: headless (Xvfb,
# a D-Bus session, the accessibility bus), Debian's orca speaking through speech-dispatcher and
# espeak-ng into an ALSA file instead of a sound card, the keys typed by xdotool. Not a test:
# run it after a change to what a screen reader hears, and read what it writes.
#   sudo apt-get install orca espeak-ng speech-dispatcher-espeak-ng xvfb xdotool dbus-x11 \
#       at-spi2-core python3-pyatspi
#   docs/orca-check.sh [build/pellarin] [docs/orca-speech.log]
# Writes the speech (what Orca handed to speech-dispatcher) and the notifications it was given,
# with their times, to the log; Orca's whole debug output stays in the work folder it names.
set -euo pipefail

program=$(realpath "${1:-build/pellarin}")
out=$(realpath -m "${2:-docs/orca-speech.log}")
work=$(mktemp -d /tmp/pellarin-orca-XXXXXX)
echo "work folder: $work"

export HOME=$work/home XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME/.config/Quillfen" "$HOME/.local/share/orca" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

printf 'ANALGESIC\r\nMorphine\r\n0.2\r\n10\r\nANALGESIC\r\nMethadone\r\n0.3\r\n10\r\n' >"$work/drugs.dat"
printf '[filename]\ndoserates=%s\n' "$work/drugs.dat" >"$HOME/.config/Quillfen/Pellarin.conf"

# No sound card here: espeak-ng speaks into a file.
cp -r /etc/speech-dispatcher "$HOME/.config/speech-dispatcher"
sed -i 's/^# AudioOutputMethod "pulse"/AudioOutputMethod "alsa"/' \
    "$HOME/.config/speech-dispatcher/speechd.conf"
cat >"$HOME/.asoundrc" <<EOF
pcm.!default {
    type file
    slave.pcm "null"
    file "$work/speech.wav"
    format "wav"
}
EOF
# Speech and events only, written as they come: the full debug level slows Orca down by far.
cat >"$HOME/.local/share/orca/orca-customizations.py" <<'EOF'
import orca.debug
orca.debug.debugLevel = orca.debug.LEVEL_INFO
if orca.debug.debugFile:
    orca.debug.debugFile = open(orca.debug.debugFile.name, "a", buffering=1)
EOF

# Where a control of the running program is on the screen, from its accessibility tree.
cat >"$work/where.py" <<'EOF'
import sys, pyatspi
name, role = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None
def find(node, depth=0):
    if node is None or depth > 20:
        return None
    if node.name == name and node.getRoleName() != "application" and role in (None, node.getRoleName()):
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if box.width > 0:
            return box
    for child in node:
        found = find(child, depth + 1)
        if found:
            return found
    return None
for app in pyatspi.Registry.getDesktop(0):
    if app and app.name == "Pellarin":
        box = find(app)
        if box:
            print(box.x + box.width // 2, box.y + box.height // 2)
            break
EOF

cat >"$work/session.sh" <<'EOF'
set -u
step() { echo "$(date +%T.%N | cut -c1-12) - USER: $*" >>"$work/steps.log"; }
key() { step "presses $*"; xdotool key --delay 200 "$@"; sleep 1.5; }
typing() { step "types $1"; xdotool type --delay 300 "$1"; sleep 2; }
click() {
    local at
    at=$(/usr/bin/python3 "$work/where.py" "$@")
    step "clicks $* at $at"
    # shellcheck disable=SC2086
    xdotool mousemove $at click 1
    sleep 2
}
/usr/libexec/at-spi-bus-launcher --launch-immediately &
bus=$!
sleep 1
orca --debug-file "$work/orca-debug.log" >"$work/orca.out" 2>&1 &
orca=$!
sleep 10
(cd "$work" && QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$program") \
    >"$work/pellarin.out" 2>&1 &
app=$!
sleep 3
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Pellarin$' | head -1)"
sleep 2
# A dose: 0.2 mg/kg, 10 mg/ml, 20 kg; then the keyboard on the dose itself.
key ctrl+a; typing 0.2
key Tab; key ctrl+a; typing 10
key Tab; key ctrl+a; typing 20
key Tab; key Tab
sleep 2
# A drip rate: the Potassium page, 6.2 kg, the second band; then the keyboard on the rate.
click Potassium
click kg text
key ctrl+a; typing 6.2
key Tab; key Tab; key Tab
key Down
key Tab
sleep 3
kill "$app"
sleep 2
kill -TERM "$orca"
for _ in $(seq 20); do kill -0 "$orca" 2>/dev/null || break; sleep 0.5; done
kill "$bus" 2>/dev/null || true
EOF

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display work=$work program=$program timeout 180 dbus-run-session -- bash "$work/session.sh"

{
    echo "# What Orca $(orca --version 2>/dev/null | tail -1) said, headless with speech-dispatcher and"
    echo "# espeak-ng, while docs/orca-check.sh worked out a dose and a drip rate in Pellarin."
    echo "# USER: what was done; SPEECH OUTPUT: what Orca spoke; EVENT MANAGER: a notification"
    echo "# that Pellarin showed, as Orca received it. Made on $(date -u +%Y-%m-%d) with Qt $(qtpaths6 --qt-version 2>/dev/null || echo 6)."
    grep -h -E "SPEECH OUTPUT|EVENT MANAGER: object:state-changed:showing for \[notification" \
        "$work/orca-debug.log" | sed -e "s/{'established': False}//" |
        cat - "$work/steps.log" | sort
} >"$out"
echo "espeak-ng wrote $(stat -c %s "$work/speech.wav" 2>/dev/null || echo 0) bytes of its last utterance"
echo "log: $out"
