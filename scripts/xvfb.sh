# Sourced by the scripts that run Kelvo under Xvfb. start_xvfb SIZE [DISPLAY]
# starts a server with one screen of SIZE (WxHxD) on DISPLAY, or on a display
# no other server holds (Xvfb picks it: a number drawn at random may be
# another run's), and returns once it accepts clients. Sets `display` and
# `server` (its PID).
start_xvfb() {
  local size=$1 wanted=${2:-} ready number=
  if [[ -n $wanted ]]; then
    Xvfb "$wanted" -screen 0 "$size" -nolisten tcp >/dev/null 2>&1 &
    server=$!
    display=$wanted
    sleep 1
    return
  fi
  ready=$(mktemp -u)
  mkfifo "$ready"
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
  server=$!
  read -r -t 30 number <"$ready" || true
  rm -f "$ready"
  [[ $number =~ ^[0-9]+$ ]] || { echo "Xvfb did not start" >&2; return 1; }
  display=:$number
}
