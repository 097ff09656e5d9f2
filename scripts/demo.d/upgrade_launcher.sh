#!/usr/bin/env bash
# BRXUpgradeApp: an install record, then a silent upgrade with a fake package
# on a virtual display, with screenshots of the progress window and of the
# result box. Needs KV_BUILD (build folder) and KV_DEMO_OUT (output folder).
set -euo pipefail
: "${KV_BUILD:?KV_BUILD must name the build folder}"
: "${KV_DEMO_OUT:?KV_DEMO_OUT must name the output folder}"
app="$KV_BUILD/bin/BRXUpgradeApp"
out="$KV_DEMO_OUT/upgrade_launcher"

if [ "${1:-}" = "--on-display" ]; then
    # Runs inside xvfb-run: the upgrade, two screenshots, then the box is closed
    # by ending the launcher (there is no window manager or input tool here).
    work=$2
    pkg="$work/packages/BriselScan Setup 4.1034 (x64).sh"
    "$app" -type=upgrade -appName=Scanner "-pkgpath=$pkg" &
    launcher=$!
    sleep 2
    import -window root "$out/progress-window.png"
    # The fake installer runs 4 s; the box follows at once.
    for _ in $(seq 1 50); do
        [ -s "$work/installer-argv.txt" ] && break
        sleep 0.1
    done
    sleep 3.5
    import -window root "$out/result-box.png"
    kill "$launcher" 2>/dev/null || true
    wait "$launcher" 2>/dev/null || true

    # A package that fails (exit code 3) gives the error box.
    "$app" -type=upgrade -appName=Scanner "-pkgpath=$work/packages/broken setup.sh" &
    launcher=$!
    sleep 2.5
    import -window root "$out/failure-box.png"
    kill "$launcher" 2>/dev/null || true
    wait "$launcher" 2>/dev/null || true
    exit 0
fi

rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/packages" "$work/app"

# A fake installer package whose path has spaces and parentheses: it records
# its argv and takes a few seconds, as a real silent install would.
pkg="$work/packages/BriselScan Setup 4.1034 (x64).sh"
cat > "$pkg" <<EOF
#!/bin/sh
printf '%s\n' "\$0" "\$@" > '$work/installer-argv.txt'
sleep 4
exit 0
EOF
chmod +x "$pkg"
printf '#!/bin/sh\nsleep 1\nexit 3\n' > "$work/packages/broken setup.sh"
chmod +x "$work/packages/broken setup.sh"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The registry names the suite's main application (here a stand-in that is
# not running, so the launcher does not wait).
cat > "$work/app/Scanner" <<'EOF'
#!/bin/sh
exit 0
EOF
chmod +x "$work/app/Scanner"
export KV_REGISTRY_FILE="$work/registry.ini"
printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\BriselScan]\nApplication=%s\n' "$work/app/Scanner" \
    > "$KV_REGISTRY_FILE"
export KV_VERSION_RECORD_FILE="$out/version-records.txt"

echo "install and removal records -> $KV_VERSION_RECORD_FILE"
"$app" -type=postinstallinfo -appName=Scanner "-desc=BriselScan 4.1034"
"$app" -type=postuninstallinfo -appName=Scanner
sed 's/^/  /' "$KV_VERSION_RECORD_FILE"

echo "silent upgrade on a virtual display"
# Only the abstract socket: a socket file would leave /tmp/.X11-unix behind.
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -nolisten unix" bash "$0" --on-display "$work"
echo "installer argv:"
sed 's/^/  /' "$work/installer-argv.txt"
cp "$work/installer-argv.txt" "$out/installer-argv.txt"
echo "screenshots: $out/progress-window.png $out/result-box.png $out/failure-box.png"
