#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Usage: web.sh [PORT]
# Builds Kelvara for the browser (scripts/build_web.sh, in a Debian 13
# environment that the first run makes, as it readies Qt for WebAssembly)
# and serves the page as the release's web ZIP holds it on
# http://127.0.0.1:PORT/ (port 8080 unless given; 0 takes any free one),
# until Ctrl+C. It listens on this machine only; open the address it prints
# in a browser here.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh

port=${1:-8080}
if ! [[ $port =~ ^[0-9]{1,5}$ ]] || [ "$port" -gt 65535 ]; then
    echo "usage: $0 [PORT], where PORT is a TCP port from 0 to 65535" >&2
    exit 2
fi
install_missing python3
# A port that is taken stops the script before the build, not after it.
if ! python3 -c 'import socket, sys
with socket.socket() as probe:
    probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    probe.bind(("127.0.0.1", int(sys.argv[1])))' "$port" 2>/dev/null; then
    echo "Port $port on 127.0.0.1 is taken: give another, as scripts/web.sh PORT (0 takes a free one)." >&2
    exit 1
fi
echo "== Building Kelvara for the browser into build-web/"
scripts/build_web.sh
echo "== Serving build-web/install/"
exec python3 - "$port" build-web/install <<'SERVER'
import functools
import http.server
import sys

port, folder = int(sys.argv[1]), sys.argv[2]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
except OSError as error:
    sys.exit(f"Cannot serve on 127.0.0.1:{port}: {error.strerror}. "
             "Give another port: scripts/web.sh PORT")
print(f"Kelvara is at http://127.0.0.1:{server.server_address[1]}/ : open it in a browser "
      "on this machine. Ctrl+C stops the server.", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
SERVER
