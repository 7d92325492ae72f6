#!/usr/bin/env bash
# The package installs of the make targets, all started at once as make -j starts them,
# against a fake apt-get that fails as the real one does while another apt-get holds its
# locks, and a fake dpkg-query that knows what the fake installed. Every package of every
# set must be installed exactly once, no apt-get may find another running, and a second
# round must install nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
export FAKE_APT="$work/apt"
mkdir "$FAKE_APT"
: >"$FAKE_APT/installed"
: >"$FAKE_APT/refused"

cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
# The lists lock: taken without waiting, as apt-get update takes it.
if ! mkdir "$FAKE_APT/lock" 2>/dev/null; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
  echo "$*" >>"$FAKE_APT/refused"
  exit 100
fi
sleep 0.3
installing=0
skip_value=0
for arg in "$@"; do
  if [ $skip_value -eq 1 ]; then
    skip_value=0
  elif [ "$arg" = "-o" ]; then
    skip_value=1
  elif [ "$arg" = "install" ]; then
    installing=1
  elif [ $installing -eq 1 ] && [ "${arg#-}" = "$arg" ]; then
    echo "$arg" >>"$FAKE_APT/installed"
  fi
done
rmdir "$FAKE_APT/lock"
FAKE

cat >"$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
# dpkg-query -W -f='${Status}' PACKAGE
package="${*: -1}"
grep -qxF "$package" "$FAKE_APT/installed" || exit 1
printf 'install ok installed'
FAKE

cat >"$work/bin/sudo" <<'FAKE'
#!/usr/bin/env bash
exec "$@"
FAKE
chmod +x "$work/bin/"*

sets=(play test deb windows wine desktop arm64 web browsers)
targets=()
for set in "${sets[@]}"; do
  targets+=("deps-$set")
done

failed=0
round() {
  if ! PATH="$work/bin:$PATH" CORVANE_INSTALL_LOCK="$work/install.lock" \
    make --no-print-directory -s -C "$root" -j "${#targets[@]}" "${targets[@]}" \
    >"$work/make.log" 2>&1; then
    echo "install_deps_test: $1: make failed:" >&2
    cat "$work/make.log" >&2
    failed=1
  fi
}

round "first round"
if [ -s "$FAKE_APT/refused" ]; then
  echo "install_deps_test: apt-get ran while another held its locks:" >&2
  cat "$FAKE_APT/refused" >&2
  failed=1
fi
expected=$("$root/tools/install-deps.sh" --list "${sets[@]}" | sort -u)
got=$(sort "$FAKE_APT/installed")
if [ "$got" != "$expected" ]; then
  echo "install_deps_test: installed, one line each, differs from the sets' packages once each:" >&2
  diff <(echo "$expected") <(echo "$got") >&2 || true
  failed=1
fi

before=$(wc -l <"$FAKE_APT/installed")
round "second round"
if [ "$(wc -l <"$FAKE_APT/installed")" -ne "$before" ]; then
  echo "install_deps_test: the second round installed again" >&2
  failed=1
fi

if [ $failed -ne 0 ]; then
  echo "0 passed, 1 failed"
  exit 1
fi
echo "install_deps_test: ${#sets[@]} sets installed at once, each package once, apt-get never twice at a time"
