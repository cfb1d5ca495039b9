#!/usr/bin/env bash
# Installs everything Kelvo needs to build, test and run on Debian 12.
# Quick when everything is already present: apt and npm are only called
# when something is missing.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  build-essential cmake ninja-build ccache pkg-config git lld
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-webengine-dev qt6-pdf-dev qt6-svg-dev
  libqt6svg6 libqt6opengl6-dev libgl-dev qt6-image-formats-plugins
  libicu-dev zlib1g-dev libmd4c-dev cmark-gfm
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool desktop-file-utils bindfs
  ripgrep libqpdf-dev libhunspell-dev hunspell-en-us liblink-grammar-dev link-grammar-dictionaries-en
  # Printing hands the PDF to CUPS; the print test runs a private scheduler
  # with a printer that keeps what it is sent.
  libcups2-dev cups-daemon cups-client
  libmozjs-102-dev
  fonts-dejavu-core fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji fonts-stix fonts-liberation2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Node.js comes with the machine; Debian's nodejs/npm packages conflict with it.
if ! command -v node >/dev/null 2>&1; then
  echo "setup: node is missing; install Node.js 20 or later (not Debian's nodejs package)" >&2
  exit 1
fi

cd "$here"
stamp=node_modules/.kelvo-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
