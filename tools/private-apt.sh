# Sourced by the scripts that fetch Debian packages or sources for another build (Windows,
# the browser, arm64): an apt configuration of their own, kept in a build folder, so that
# nothing under /etc/apt or in dpkg's database changes.
#
#   private_apt_setup DIR TYPES [ARCH]
# writes DIR/sources.list.d/debian.sources with the TYPES given ("deb", "deb-src" or both)
# for the machine's own main Debian archive (its URI, suite and key, read from the apt
# sources), and sets the array private_apt to the apt-get options that use it; with ARCH,
# apt sees that architecture only. Ends the script with one sentence when the machine has
# no Debian archive in its apt sources.

# The URI of the machine's main Debian archive: the first deb822 or one-line entry whose
# suites include bookworm (not bookworm-security or -updates).
private_apt_system_uri() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk '
      /^[[:space:]]*$/ { if (uri != "" && main) { print uri; exit } uri = ""; main = 0; next }
      /^URIs:/ { uri = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") main = 1 }
      END { if (uri != "" && main) print uri }' "$file" | head -n 1
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk '$1 == "deb" { sub(/\[[^]]*\] */, ""); if ($3 == "bookworm") { print $2; exit } }' \
      "$file"
  done
}

private_apt_setup() {
  local dir=$1 types=$2 arch=${3:-}
  local uri keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  uri=$(private_apt_system_uri | head -n 1)
  if [ -z "$uri" ]; then
    echo "This machine's apt sources name no Debian 12 (bookworm) archive to fetch from; add one to /etc/apt/sources.list.d and try again." >&2
    exit 1
  fi
  mkdir -p "$dir/sources.list.d" "$dir/lists/partial" "$dir/cache/archives/partial"
  cat >"$dir/sources.list.d/debian.sources" <<SOURCES
Types: $types
URIs: $uri
Suites: bookworm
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
