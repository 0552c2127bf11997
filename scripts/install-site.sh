#!/usr/bin/env bash
# Lays out an installation of the engine: install-site.sh SITE-DIR PORT BUILD-DIR [PAGES-DIR]
# SITE-DIR gets cgi-bin/ (start.cgi, karvis.cgi, karvis.conf), public/ (the document root),
# private/ (pages and /system), cache/ and lighttpd.conf. PAGES-DIR (default: sample/) holds
# the private/ and public/ trees to copy in.
set -euo pipefail
site=$1
port=$2
build=$3
root="$(cd "$(dirname "$0")/.." && pwd)"
pages=${4:-"$root/sample"}

mkdir -p "$site"
site="$(cd "$site" && pwd)"
cgi="$site/cgi-bin"
if [ ${#cgi} -gt 92 ]; then
  echo "the CGI directory $cgi is longer than 92 characters" >&2
  exit 1
fi
mkdir -p "$cgi" "$site/public" "$site/private/system/conf" "$site/private/system/error" \
         "$site/private/upload" "$site/cache" "$site/logs"
cp -R "$pages/private/." "$site/private/"
[ -d "$pages/public" ] && cp -R "$pages/public/." "$site/public/"

"$build/karvis-patch" "$build/karvis" "$cgi/karvis.cgi" "$cgi"
cp "$cgi/karvis.cgi" "$cgi/start.cgi"

cat > "$cgi/karvis.conf" <<CONF
PublicURLPrefix /
MemberName local
KARVISExtension cgi
DocumentPath $site/public
KARVISPrivate $site/private
KARVISCache $site/cache
DomainName 127.0.0.1
AddWWW N
PortNum $port
ServiceType http
Timeout 60
BackLimit 100
CONF

cat > "$site/lighttpd.conf" <<CONF
server.bind = "127.0.0.1"
server.port = $port
server.document-root = "$site/public"
server.errorlog = "$site/logs/error.log"
server.modules = ("mod_alias", "mod_cgi")
alias.url = ("/cgi-bin/" => "$cgi/")
\$HTTP["url"] =~ "^/cgi-bin/" {
  cgi.assign = (".cgi" => "")
}
index-file.names = ("index.html")
mimetype.assign = (".html" => "text/html", ".gif" => "image/gif", ".css" => "text/css", ".txt" => "text/plain")
CONF
