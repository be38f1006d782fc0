#!/bin/bash
# Installs or removes the team directory of Vantel Studio on a Debian or Ubuntu server, as root, from the folder the
# application copied it into (with the vantel-annuaire program beside it). Nothing is downloaded and run: packages
# come from the distribution. On success the last line is the link the application connects with.
#   bash installer.sh --adresse <host>    the address the team reaches the server at
#   bash installer.sh --domaine <name>    a domain name pointing at the server
#   bash installer.sh --desinstaller      removes the service, its user and its program (its data stays)
set -euo pipefail
umask 077

readonly service=vantel-serveur
readonly home=/var/lib/vantel-serveur
readonly program=/opt/vantel-serveur/vantel-annuaire
readonly unit=/etc/systemd/system/vantel-serveur.service
# Without systemd (a container, a minimal VM) the program runs in a session of its own, watched through this file.
readonly pidfile=/run/vantel-serveur.pid
readonly journal=$home/journal.log
here=$(cd "$(dirname "$0")" && pwd)

say() { printf '%s\n' "$*"; }
fail() { printf 'Échec : %s\n' "$*" >&2; exit 1; }
with_systemd() { [ -d /run/systemd/system ]; }
gone_within_5s() {
  for _ in $(seq 1 50); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}
# Ends the program started without systemd, and everything it started.
stop_alone() {
  [ -f "$pidfile" ] || return 0
  local pid
  pid=$(cat "$pidfile")
  if [[ "$pid" =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
    gone_within_5s "$pid" || true
    kill -KILL -- "-$pid" 2>/dev/null || true
    # Gone before its account is removed: userdel refuses a user who still has a process.
    gone_within_5s "$pid" || true
  fi
  rm -f "$pidfile"
}

[ "$(id -u)" -eq 0 ] || fail "il faut les droits d'administrateur (sudo)."

mode=""
address=""
case "${1:-}" in
  --adresse) mode=install; address="${2:-}" ;;
  --domaine) mode=install; address="${2:-}" ;;
  --desinstaller) mode=remove ;;
  *) fail "option attendue : --adresse, --domaine ou --desinstaller." ;;
esac

if [ "$mode" = remove ]; then
  if with_systemd; then
    systemctl disable --now "$service" 2>/dev/null || true
    rm -f "$unit"
    systemctl daemon-reload
  fi
  stop_alone
  if [ -f /etc/vantel-serveur.port ] && command -v ufw >/dev/null 2>&1 && ufw status | grep -q '^Status: active'; then
    ufw delete allow "$(cat /etc/vantel-serveur.port)/tcp" >/dev/null 2>&1 || true
  fi
  rm -f /etc/vantel-serveur.port
  rm -rf /opt/vantel-serveur
  if id "$service" >/dev/null 2>&1; then
    # userdel gives up while another program holds the lock of the account files: a few tries.
    for _ in $(seq 1 20); do userdel "$service" 2>/dev/null && break; sleep 0.5; done
    if id "$service" >/dev/null 2>&1; then say "Le compte $service n'a pas pu être retiré : « userdel $service » le fera."; fi
  fi
  kept=""
  if [ -d "$home" ]; then
    kept="$home-retire-$(date '+%Y%m%d-%H%M%S')"
    mv "$home" "$kept"
  fi
  say "Vantel Serveur est désinstallé${kept:+ (ses données restent dans $kept)}."
  exit 0
fi

# The same characters the application allows, so the address is safe in the link and in systemd's file.
[[ "$address" =~ ^[A-Za-z0-9.:-]+$ && "$address" != -* ]] || fail "adresse invalide."
[ -x "$here/vantel-annuaire" ] || fail "le programme vantel-annuaire manque à côté de l'installateur."

# A free port from 8791 to 8799, or nothing is changed. Our own running service keeps its port.
port=""
if ! with_systemd && [ -f "$pidfile" ] && [ -f /etc/vantel-serveur.port ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
  port=$(cat /etc/vantel-serveur.port)
fi
for p in 8791 8792 8793 8794 8795 8796 8797 8798 8799; do
  [ -n "$port" ] && break
  if with_systemd && systemctl is-active --quiet "$service" && grep -q -- "--port $p" "$unit" 2>/dev/null; then port=$p; break; fi
  if ! ss -Hltn "sport = :$p" | grep -q .; then port=$p; break; fi
done
[ -n "$port" ] || fail "aucun port libre de 8791 à 8799 : rien n'a été changé."

missing=()
command -v curl >/dev/null 2>&1 || missing+=(curl)
command -v openssl >/dev/null 2>&1 || missing+=(openssl)
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
fi
# The program's own libraries, from the distribution.
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends libqt6network6 libqt6core6 libssl3 \
  libsqlite3-0 >/dev/null 2>&1 || true

id "$service" >/dev/null 2>&1 ||
  useradd --system --home-dir "$home" --shell /usr/sbin/nologin "$service"
install -d -m 0755 /opt/vantel-serveur
install -m 0755 "$here/vantel-annuaire" "$program"
install -d -m 0700 -o "$service" -g "$service" "$home"

if with_systemd; then
cat >"$unit" <<UNIT
[Unit]
Description=Annuaire d'équipe de Vantel Studio
After=network-online.target
Wants=network-online.target

[Service]
Type=simple
User=$service
Group=$service
ExecStart=$program --dossier $home --port $port
Restart=on-failure
RestartSec=5
NoNewPrivileges=yes
ProtectSystem=strict
ProtectHome=yes
PrivateTmp=yes
ReadWritePaths=$home

[Install]
WantedBy=multi-user.target
UNIT
chmod 0644 "$unit"
fi

if command -v ufw >/dev/null 2>&1 && ufw status | grep -q '^Status: active'; then
  ufw allow "$port/tcp" >/dev/null
fi

printf '%s\n' "$port" >/etc/vantel-serveur.port
if with_systemd; then
  systemctl daemon-reload
  systemctl enable "$service" >/dev/null 2>&1
  since=$(date '+%Y-%m-%d %H:%M:%S')
  systemctl restart "$service"
  read_pin() {
    journalctl -u "$service" --since "$since" -o cat 2>/dev/null |
      sed -n 's/^Empreinte du certificat : \([0-9a-f]\{64\}\)$/\1/p' | tail -n 1
  }
else
  stop_alone
  : >"$journal"
  setsid setpriv --reuid="$service" --regid="$service" --init-groups -- \
    "$program" --dossier "$home" --port "$port" </dev/null >>"$journal" 2>&1 &
  printf '%s\n' "$!" >"$pidfile"
  read_pin() { sed -n 's/^Empreinte du certificat : \([0-9a-f]\{64\}\)$/\1/p' "$journal" | tail -n 1; }
fi

pin=""
for _ in $(seq 1 30); do
  pin=$(read_pin)
  [ -n "$pin" ] && break
  sleep 1
done
[ -n "$pin" ] || fail "le service ne démarre pas (journalctl -u $service)."

code=$(runuser -u "$service" -- "$program" --dossier "$home" --code)
host="$address"
[[ "$host" == *:* ]] && host="[$host]"
say "Port choisi : $port"
say "vantel://serveur?adresse=https://$host:$port&code=$code&empreinte=$pin"
