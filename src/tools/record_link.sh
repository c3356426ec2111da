#!/bin/sh
# Linker launcher of the players: writes the link command (its working folder,
# then one argument per line) to the file named first, then runs it. fxtool
# pack replays that command with another project object.
recipe=$1
shift
mkdir -p "$(dirname "$recipe")"
{ pwd; for arg in "$@"; do printf '%s\n' "$arg"; done; } > "$recipe.new" && mv "$recipe.new" "$recipe"
exec "$@"
