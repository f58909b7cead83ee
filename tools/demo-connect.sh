# Sourced by the scripts that drive the demo in a virtual X server.
#
# connect_demo WINDOW RECORD: clicks the tab "Ausführen", then "Verbinden" on
# its tool bar, where the main window puts them, and again while the demo's
# recorder has not begun its file RECORD (the window may not take clicks yet
# right after it shows). Ends the script when the recorder never writes.
connect_demo() {
  local window=$1 record=$2 attempt
  for attempt in 1 2 3 4 5; do
    sleep 2
    xdotool mousemove --window "$window" 170 15 click 1
    sleep 1
    xdotool mousemove --window "$window" 50 61 click 1
    sleep 3
    [[ -s $record ]] && return 0
  done
  echo "not connected: the demo recorder wrote nothing" >&2
  exit 1
}
