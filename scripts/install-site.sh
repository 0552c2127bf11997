#!/usr/bin/env bash
# Lays out an installation of the engine behind lighttpd:
#   install-site.sh SITE-DIR PORT BUILD-DIR [PAGES-DIR]
#   install-site.sh SITE-DIR PORT BUILD-DIR --app APP-DIR
# BUILD-DIR holds the built karvis and karvis-patch. PAGES-DIR (default: sample/) holds the
# private/ and public/ trees to copy in. With --app the installation serves APP-DIR's own trees
# in place (its private/, and its public/ when it has one), so edited pages show on the next
# request; a missing /system/conf/access.conf, exts.conf or restart.html is created there (an
# access.conf made so is brought up to date, see app_access_conf in site-lib.sh). SITE-DIR gets:
#   cgi-bin/   start.cgi and karvis.cgi (the engine patched with this directory), karvis.conf
#   public/    the document root and the engine's public tree
#   private/   the pages, /system/conf, /system/error and upload/
#   cache/     the session cache
#   logs/      lighttpd's error and access logs, and the engine's standard error
#   lighttpd.conf
# An existing SITE-DIR is laid out anew (sessions included) only when an earlier run made it.
set -euo pipefail
usage() {
  echo "usage: install-site.sh SITE-DIR PORT BUILD-DIR [PAGES-DIR | --app APP-DIR]" >&2
  exit 2
}
[ $# -ge 3 ] && [ $# -le 5 ] || usage
site=$1
port=$2
build=$(cd "$3" && pwd)
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/site-lib.sh"
app=
if [ "${4:-}" = --app ]; then
  [ $# -eq 5 ] || usage
  app=$(cd "$5" && pwd)
  pages=$app
else
  [ $# -le 4 ] || usage
  pages=$(cd "${4:-"$root/sample"}" && pwd)
fi

site_port_valid "$port" || exit 2
for tool in karvis karvis-patch; do
  [ -x "$build/$tool" ] || { echo "no $tool in $build (build it first)" >&2; exit 1; }
done
[ -d "$pages/private" ] || { echo "$pages has no private/ tree" >&2; exit 1; }

marker=.karvis-site
if [ -e "$site" ]; then
  if [ -e "$site/$marker" ]; then
    rm -rf "$site"
  elif [ -n "$(ls -A "$site")" ]; then
    echo "$site exists and is not an installation made by this script; not touching it" >&2
    exit 1
  fi
fi
mkdir -p "$site"
site="$(cd "$site" && pwd)"
cgi="$site/cgi-bin"
# The engine file carries its CGI directory in a fixed field: 94 characters with two '#' after it.
if [ ${#cgi} -gt 92 ]; then
  echo "the CGI directory $cgi is longer than 92 characters; choose a shorter SITE-DIR" >&2
  exit 1
fi
case $site in
  *[!A-Za-z0-9/._-]*)
    # karvis.conf values end at the first blank, and the engine's file names allow no others.
    echo "SITE-DIR may hold only letters, digits and / . _ -: $site" >&2
    exit 1 ;;
esac
touch "$site/$marker"
private=$site/private
public=$site/public
if [ -n "$app" ]; then
  case $app in
    *[!A-Za-z0-9/._-]*) echo "APP-DIR may hold only letters, digits and / . _ -: $app" >&2; exit 1 ;;
  esac
  private=$app/private
  [ -d "$app/public" ] && public=$app/public
fi
mkdir -p "$cgi" "$public" "$private/system/conf" "$private/system/error" "$private/upload" \
         "$site/cache" "$site/logs"
if [ -z "$app" ]; then
  cp -R "$pages/private/." "$site/private/"
  if [ -d "$pages/public" ]; then cp -R "$pages/public/." "$site/public/"; fi
else
  conf=$private/system/conf
  if [ ! -e "$private/restart.html" ]; then
    # A link whose session has ended starts a new session on this page.
    home=
    [ -e "$private/index.html" ] && home='<p><a href="index.html" id="home">Home</a></p>'
    cat > "$private/restart.html" <<PAGE
<html>
<head><title>Session restarted</title></head>
<body>
<h1>Session restarted</h1>
<p id="restarted">That link could not resume your session: the session ended or expired, or the
link was changed. A new session has begun.</p>
$home
</body>
</html>
PAGE
    echo "created $private/restart.html: the page a link of an ended session starts on" >&2
  fi
  # A page can be entered without a session link only when access.conf lists it.
  app_access_conf "$private"
  if ! cmp -s "$conf/access.conf" "$conf/.access.conf.made"; then
    echo "$conf/access.conf is your own and stays as it is (remove it to have one made and kept up to date)" >&2
    grep -qiw restart.html "$conf/access.conf" ||
      echo "  it does not list restart.html: a link of an ended session answers \"Unauthorized Entry File\"" >&2
  fi
  if [ ! -e "$conf/exts.conf" ]; then
    echo "html htm" > "$conf/exts.conf"
    echo "created $conf/exts.conf: new .html and .htm files go to the private tree" >&2
  fi
fi

"$build/karvis-patch" "$build/karvis" "$cgi/karvis.cgi" "$cgi"
"$build/karvis-patch" "$build/karvis" "$cgi/start.cgi" "$cgi"

# The public tree is the document root, so its URL prefix is "/". Minted links lead back here.
cat > "$cgi/karvis.conf" <<CONF
PublicURLPrefix /
MemberName local
KARVISExtension cgi
DocumentPath $public
KARVISPrivate $private
KARVISCache $site/cache
DomainName 127.0.0.1
AddWWW N
PortNum $port
ServiceType http
Timeout 60
BackLimit 100
CONF

# Only the two engine programs are reachable under /cgi-bin/; karvis.conf is not served.
cat > "$site/lighttpd.conf" <<CONF
server.bind = "127.0.0.1"
server.port = $port
server.document-root = "$public"
server.errorlog = "$site/logs/error.log"
# The engine's standard error (sanitizer reports in a test build) goes here.
server.breakagelog = "$site/logs/cgi-stderr.log"
server.modules = ("mod_access", "mod_alias", "mod_cgi", "mod_accesslog")
accesslog.filename = "$site/logs/access.log"
alias.url = ("/cgi-bin/" => "$cgi/")
\$HTTP["url"] =~ "^/cgi-bin/" {
  cgi.assign = (".cgi" => "")
  \$HTTP["url"] !~ "^/cgi-bin/(start|karvis)\\.cgi(/|\$)" {
    url.access-deny = ("")
  }
}
index-file.names = ("index.html")
mimetype.assign = (
  ".html" => "text/html", ".htm" => "text/html", ".css" => "text/css",
  ".js" => "text/javascript", ".txt" => "text/plain", ".gif" => "image/gif",
  ".png" => "image/png", ".jpg" => "image/jpeg", ".svg" => "image/svg+xml",
  ".ico" => "image/x-icon"
)
CONF
