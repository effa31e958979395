#!/usr/bin/env bash
# Builds the game for the browser (scripts/build-web.sh) and serves
# build-web/site/ at http://127.0.0.1:PORT/ (PORT: 8080 unless set) with
# Python's plain web server, until Ctrl+C. The saves live in the browser,
# with the site's address: the same address finds them again.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build-web.sh
port=${PORT:-8080}
echo "play-web.sh: serving the game at http://127.0.0.1:$port/ (Ctrl+C ends)"
exec python3 -m http.server --bind 127.0.0.1 --directory build-web/site "$port"
