#!/usr/bin/env bash
# Installs what is missing, builds and starts the editor. Extra arguments go to kx_editor.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$KX_ROOT/scripts/install-deps.sh"
mkdir -p "$KX_BUILD"
kx_configure_and_build "$KX_BUILD" -- kx_editor
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/kx-runtime-$(id -u)}
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-$( [[ -e /dev/snd ]] && echo "" || echo dummy )}
[[ -n "$SDL_AUDIODRIVER" ]] || unset SDL_AUDIODRIVER
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run.sh: no display found; starting the editor inside a virtual X display (Xvfb)." >&2
  echo "run.sh: nothing will appear on screen; use a desktop session to see the window." >&2
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$KX_BUILD/bin/kx_editor" "$@"
fi
exec "$KX_BUILD/bin/kx_editor" "$@"
