# Sourced by the scripts that fetch Debian packages or sources for another build (Windows,
# the browser, arm64) or read another release's package lists: an apt configuration of
# their own, kept in a build folder, so that nothing under /etc/apt or in dpkg's database
# changes.
#
#   private_apt_setup DIR TYPES [ARCH [SUITE]]
# writes DIR/sources.list.d/debian.sources with the TYPES given ("deb", "deb-src" or both)
# for the machine's own main Debian archive (its URI read from the apt sources), and sets
# the array private_apt to the apt-get options that use it; with ARCH (may be empty), apt
# sees that architecture only and an empty dpkg database of its own. SUITE is the release
# to read, by default the one the machine's main archive entry names. Ends the script with
# one sentence when the machine has no Debian archive in its apt sources.

# "URI SUITE" of the machine's main Debian archive: the first deb822 or one-line entry of
# the main component with a suite that is a release itself (bookworm, trixie, stable: no
# "-security", "-updates" or "-backports"), whichever release the machine runs. The files
# are those apt reads (apt-config: /etc/apt unless APT_CONFIG says otherwise).
private_apt_system_source() {
  local file list parts
  eval "$(apt-config shell list Dir::Etc::SourceList/f parts Dir::Etc::SourceParts/d)"
  for file in "$parts"*.sources; do
    [ -f "$file" ] || continue
    awk '
      function found() {
        if (uri != "" && suite != "" && main) { print uri, suite; exit }
        uri = ""; suite = ""; main = 0
      }
      /^[[:space:]]*$/ { found(); next }
      /^URIs:/ { uri = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i !~ /[-\/]/) { suite = $i; break } }
      /^Components:/ { for (i = 2; i <= NF; i++) if ($i == "main") main = 1 }
      END { found() }' "$file"
  done
  for file in "$list" "$parts"*.list; do
    [ -f "$file" ] || continue
    awk '$1 == "deb" || $1 == "deb-src" {
        sub(/\[[^]]*\] */, "")
        if ($3 ~ /[-\/]/) next
        for (i = 4; i <= NF; i++) if ($i == "main") { print $2, $3; exit }
      }' "$file"
  done
}

private_apt_setup() {
  local dir=$1 types=$2 arch=${3:-} suite=${4:-}
  local source uri keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  source=$(private_apt_system_source | head -n 1)
  if [ -z "$source" ]; then
    echo "This machine's apt sources name no Debian archive (a release's suite with its main component) to fetch from; add one to /etc/apt/sources.list.d and try again." >&2
    exit 1
  fi
  uri=${source% *}
  suite=${suite:-${source#* }}
  mkdir -p "$dir/sources.list.d" "$dir/preferences.d" "$dir/lists/partial" \
    "$dir/cache/archives/partial"
  cat >"$dir/sources.list.d/debian.sources" <<SOURCES
Types: $types
URIs: $uri
Suites: $suite
Components: main
Signed-By: $keyring
SOURCES
  private_apt=(
    -o Dir::Etc::SourceList=/dev/null
    -o "Dir::Etc::SourceParts=$dir/sources.list.d"
    -o "Dir::Etc::Preferences=/dev/null"
    -o "Dir::Etc::PreferencesParts=$dir/preferences.d"
    -o "Dir::State::Lists=$dir/lists"
    -o "Dir::Cache=$dir/cache"
    -o APT::Sandbox::User=root
    -qq
  )
  if [ -n "$arch" ]; then
    mkdir -p "$dir/state"
    : >"$dir/state/status"
    private_apt+=(
      -o "APT::Architecture=$arch"
      -o "APT::Architectures::=$arch"
      -o "Dir::State::status=$dir/state/status"
    )
  fi
}
