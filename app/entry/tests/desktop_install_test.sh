#!/usr/bin/env bash
# cmake --install into a temporary prefix, then the desktop entry and the AppStream metadata pass their validators.
set -euo pipefail
build="$1"
prefix="$(mktemp -d /tmp/vantel-install.XXXXXX)"
trap 'rm -rf "$prefix"' EXIT
# The scheme registration writes the installing user's mimeapps.list: here the prefix's own.
export HOME="$prefix/home" XDG_CONFIG_HOME="$prefix/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
cmake --install "$build" --prefix "$prefix" > "$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"
for f in bin/vantel-studio share/applications/studio.vantel.VantelStudio.desktop \
         share/metainfo/studio.vantel.VantelStudio.metainfo.xml \
         share/icons/hicolor/scalable/apps/studio.vantel.VantelStudio.svg; do
  [ -e "$prefix/$f" ] || { echo "missing after install: $f"; exit 1; }
done
[ -x "$prefix/bin/vantel-studio" ] || { echo "the program is not executable"; exit 1; }
if command -v xdg-mime >/dev/null; then
  for scheme in vantel vantel-studio; do
    grep -qx "x-scheme-handler/$scheme=studio.vantel.VantelStudio.desktop" "$XDG_CONFIG_HOME/mimeapps.list" ||
      { echo "x-scheme-handler/$scheme is not given to the application"; exit 1; }
  done
fi
out="$(desktop-file-validate "$prefix/share/applications/studio.vantel.VantelStudio.desktop" 2>&1)"
[ -z "$out" ] || { echo "$out"; exit 1; }
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/studio.vantel.VantelStudio.metainfo.xml"
echo "install and validators clean in $prefix"
