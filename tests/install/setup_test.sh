#!/bin/sh
# Runs cmake/setup.sh against stand-ins for dpkg-query, apt-get, id and sudo, on a PATH
# that holds nothing else, and checks what it would install, how (as root, through
# sudo, or not at all) and what it says. Nothing is installed.
# Usage: setup_test.sh SETUP_SCRIPT
set -eu
setup=$1

work=$(mktemp -d "${TMPDIR:-/tmp}/matchup-setup.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The stand-ins. dpkg-query knows every package as installed but those in
# $FAKE_MISSING; apt-get records its arguments and exits with $FAKE_APT_STATUS.
mkdir "$work/bin" "$work/bin-sudo"
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
for pkg; do :; done
case " $FAKE_MISSING " in
  *" $pkg "*) echo "dpkg-query: no packages found matching $pkg" >&2; exit 1 ;;
esac
printf 'install ok installed'
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
echo "${FAKE_AS:-root} DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-} apt-get $*" >>"$FAKE_LOG"
exit "${FAKE_APT_STATUS:-0}"
EOF
cat >"$work/bin/id" <<'EOF'
#!/bin/sh
echo "$FAKE_UID"
EOF
cat >"$work/bin-sudo/sudo" <<'EOF'
#!/bin/sh
FAKE_AS=sudo
export FAKE_AS
exec "$@"
EOF
chmod +x "$work/bin/"* "$work/bin-sudo/sudo"
ln -s "$(command -v env)" "$work/bin/env"

# run NAME UID SUDO(yes|no) MISSING APT_STATUS KIND...: runs the script; its status,
# standard output, standard error and the apt-get calls land in $work/NAME.*.
run() {
  name=$1 uid=$2 sudo=$3 absent=$4 apt_status=$5
  shift 5
  path=$work/bin
  [ "$sudo" = no ] || path=$work/bin-sudo:$path
  : >"$work/$name.log"
  status=0
  env -i PATH="$path" FAKE_UID="$uid" FAKE_MISSING="$absent" \
    FAKE_APT_STATUS="$apt_status" FAKE_LOG="$work/$name.log" \
    /bin/sh "$setup" "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  echo "$status" >"$work/$name.status"
}

# expect NAME STATUS APT_CALLS [STDERR_LINE]: checks a run; APT_CALLS is the recorded
# apt-get lines, one per line.
expect() {
  name=$1
  [ "$(cat "$work/$name.status")" = "$2" ] ||
    fail "$name: status $(cat "$work/$name.status"), not $2; stderr: $(cat "$work/$name.err")"
  [ "$(cat "$work/$name.log")" = "$3" ] ||
    fail "$name: apt-get calls were
$(cat "$work/$name.log")
not
$3"
  if [ $# -gt 3 ]; then
    grep -qxF -- "$4" "$work/$name.err" || fail "$name: stderr lacks '$4': $(cat "$work/$name.err")"
  fi
}

missing="ninja-build libgtest-dev"
opts="-o DPkg::Lock::Timeout=600 -qq"
update="DEBIAN_FRONTEND=noninteractive apt-get $opts update"
install="DEBIAN_FRONTEND=noninteractive apt-get $opts install -y --no-install-recommends"
line="  apt-get update && apt-get install -y --no-install-recommends ninja-build libgtest-dev"

run nothing_missing 1000 no "" 0 check
expect nothing_missing 0 ""
[ ! -s "$work/nothing_missing.out" ] && [ ! -s "$work/nothing_missing.err" ] ||
  fail "nothing_missing: said something"

run as_root 0 no "$missing" 0 build
expect as_root 0 "root $update
root $install ninja-build libgtest-dev"

run root_with_sudo_there 0 yes "$missing" 0 build
expect root_with_sudo_there 0 "root $update
root $install ninja-build libgtest-dev"

run through_sudo 1000 yes "$missing" 0 build
expect through_sudo 0 "sudo $update
sudo $install ninja-build libgtest-dev"

run no_root_no_sudo 1000 no "$missing" 0 build
expect no_root_no_sudo 1 "" "$line"

run apt_get_fails 0 no "$missing" 100 build
expect apt_get_fails 1 "root $update" "$line"

# Each kind asks for its own packages; a package named twice is installed once.
run check_kind 0 no "mandoc hunspell-en-us ninja-build" 0 check
expect check_kind 0 "root $update
root $install ninja-build mandoc hunspell-en-us"
run build_kind_leaves_check_packages 0 no "mandoc hunspell-en-us" 0 build
expect build_kind_leaves_check_packages 0 ""
run ci_kind 0 no "wine dpkg-dev clang python3" 0 ci check
expect ci_kind 0 "root $update
root $install python3 clang dpkg-dev wine"

run package_check_kind 0 no "lintian dpkg-dev mandoc" 0 package-check
expect package_check_kind 0 "root $update
root $install dpkg-dev lintian"

run unknown_kind 0 no "" 0 tests
expect unknown_kind 2 ""

# Not Debian: no dpkg-query; nothing is installed and the build goes on.
rm "$work/bin/dpkg-query"
run not_debian 0 no "$missing" 0 check
expect not_debian 0 ""
grep -q 'not a Debian system' "$work/not_debian.err" || fail "not_debian: $(cat "$work/not_debian.err")"

if [ "$failures" -ne 0 ]; then
  echo "setup script: $failures failure(s)" >&2
  exit 1
fi
echo "setup script: all cases fine"
