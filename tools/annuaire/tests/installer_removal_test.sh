#!/bin/bash
# The installer's removal when userdel fails: a lock held for a while is waited out, a lasting failure is said.
# Runs the real installer as root in a mount namespace of its own (/etc, /opt, /var/lib and /run private copies or
# empty), with stand-ins for id and userdel on PATH. Skipped (77) without root or unshare.
set -euo pipefail
installer=${1:?installer.sh}
[ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null || exit 77

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
# The account exists while its mark is there; userdel fails as many times as it is told to, then removes it.
cat > "$work/bin/id" <<'ID'
#!/bin/bash
if [ "${1:-}" = vantel-serveur ]; then [ -f "$MARKS/account" ]; exit; fi
exec /usr/bin/id "$@"
ID
cat > "$work/bin/userdel" <<'DEL'
#!/bin/bash
n=$(cat "$MARKS/tries" 2>/dev/null || echo 0)
echo $((n + 1)) > "$MARKS/tries"
if [ "$n" -lt "$(cat "$MARKS/failures")" ]; then echo "userdel: cannot lock /etc/passwd; try again later." >&2; exit 10; fi
rm -f "$MARKS/account"
DEL
chmod +x "$work/bin/id" "$work/bin/userdel"

run() {  # failures before userdel succeeds -> the installer's output
  local marks=$work/marks-$1
  mkdir -p "$marks"
  touch "$marks/account"
  echo "$1" > "$marks/failures"
  MARKS=$marks PATH=$work/bin:$PATH unshare --mount --propagation private bash -c '
    set -e
    mkdir -p "$0/etc" && cp -a /etc/. "$0/etc" && mount --bind "$0/etc" /etc
    for d in /opt /var/lib /run; do mount -t tmpfs tmpfs "$d"; done
    mkdir -p /var/lib/vantel-serveur
    bash "$1" --desinstaller' "$work/root-$1" "$installer"
}

out=$(run 3)
tries=$(cat "$work/marks-3/tries")
[ "$tries" -eq 4 ] || { echo "a passing lock: userdel tried $tries times, 4 expected"; exit 1; }
[ ! -f "$work/marks-3/account" ] || { echo "a passing lock: the account is left"; exit 1; }
grep -q "n'a pas pu être retiré" <<<"$out" && { echo "a passing lock is reported: $out"; exit 1; }
grep -q "^Vantel Serveur est désinstallé (ses données restent dans /var/lib/vantel-serveur-retire-" <<<"$out" ||
  { echo "unexpected output: $out"; exit 1; }

out=$(run 1000)
[ -f "$work/marks-1000/account" ] || { echo "the stand-in removed the account"; exit 1; }
grep -q "^Le compte vantel-serveur n'a pas pu être retiré : « userdel vantel-serveur » le fera.$" <<<"$out" ||
  { echo "a lasting failure is not said: $out"; exit 1; }
echo "ok"
