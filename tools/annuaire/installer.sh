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
here=$(cd "$(dirname "$0")" && pwd)

say() { printf '%s\n' "$*"; }
fail() { printf 'Échec : %s\n' "$*" >&2; exit 1; }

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
  systemctl disable --now "$service" 2>/dev/null || true
  rm -f "$unit"
  systemctl daemon-reload
  rm -rf /opt/vantel-serveur
  if id "$service" >/dev/null 2>&1; then userdel "$service" || true; fi
  say "Vantel Serveur est désinstallé (ses données restent dans $home)."
  exit 0
fi

# The same characters the application allows, so the address is safe in the link and in systemd's file.
[[ "$address" =~ ^[A-Za-z0-9.:-]+$ && "$address" != -* ]] || fail "adresse invalide."
[ -x "$here/vantel-annuaire" ] || fail "le programme vantel-annuaire manque à côté de l'installateur."

# A free port from 8791 to 8799, or nothing is changed.
port=""
for p in 8791 8792 8793 8794 8795 8796 8797 8798 8799; do
  if systemctl is-active --quiet "$service" && grep -q -- "--port $p" "$unit" 2>/dev/null; then port=$p; break; fi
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

if command -v ufw >/dev/null 2>&1 && ufw status | grep -q '^Status: active'; then
  ufw allow "$port/tcp" >/dev/null
fi

systemctl daemon-reload
systemctl enable "$service" >/dev/null 2>&1
since=$(date '+%Y-%m-%d %H:%M:%S')
systemctl restart "$service"

pin=""
for _ in $(seq 1 30); do
  pin=$(journalctl -u "$service" --since "$since" -o cat 2>/dev/null |
    sed -n 's/^Empreinte du certificat : \([0-9a-f]\{64\}\)$/\1/p' | tail -n 1)
  [ -n "$pin" ] && break
  sleep 1
done
[ -n "$pin" ] || fail "le service ne démarre pas (journalctl -u $service)."

code=$(runuser -u "$service" -- "$program" --dossier "$home" --code)
host="$address"
[[ "$host" == *:* ]] && host="[$host]"
say "Port choisi : $port"
say "vantel://serveur?adresse=https://$host:$port&code=$code&empreinte=$pin"
