#!/bin/sh
# A folder that cannot be listed is left out of the package list without a
# word, and the rest of the tree is listed. Wine run as root lists any
# folder, so the program runs as an unprivileged user with a prefix of its
# own; skipped (77) where that cannot be done.
#   QIV_VERSION=VERSION unreadable-folder.sh QIV_EXE
set -eu
exe=$1
version=${QIV_VERSION:?the program's version, as the tests' CMake file sets it}
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null 2>&1; then
    echo "needs root and setpriv to run Wine as another user" >&2
    exit 77
fi
set -a
. "$(dirname "$0")/../../scripts/wine.env"
set +a
# The program's texts, from the one copy that a test checks against the
# program's own list.
. "$(dirname "$0")/../../scripts/messages.sh"
user=65534
work=$(mktemp -d /tmp/qiv-unreadable.XXXXXX)
cleanup() {
    setpriv --reuid=$user --regid=$user --clear-groups env HOME="$work" TMPDIR="$work" WINEPREFIX="$work/prefix" \
        wineserver -k </dev/null >/dev/null 2>&1 || true
    chmod -R u+rwx "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

disc=$work/disc
mkdir -p "$disc/a" "$disc/locked/deep" "$disc/z"
cp "$exe" "$disc/qiv.exe"
echo x >"$disc/a/x.inf"
echo y >"$disc/locked/y.inf"
echo d >"$disc/locked/deep/d.inf"
echo z >"$disc/z/z.inf"
chown -R $user:$user "$work"
chmod 000 "$disc/locked"

run() {
    (cd "$disc" && setpriv --reuid=$user --regid=$user --clear-groups env HOME="$work" TMPDIR="$work" \
        WINEPREFIX="$work/prefix" "$@")
}
# Every Wine process gets /dev/null or files as its streams, so that no
# server holds the caller's pipes open.
run wine wineboot -i </dev/null >/dev/null 2>&1
run wineserver -w </dev/null >/dev/null 2>&1 || true
run wineserver -p </dev/null >/dev/null 2>&1 || true
run wine qiv.exe -n </dev/null >"$work/out" 2>"$work/err"

windows_disc="Z:$(printf '%s' "$disc" | tr / '\\')"
# The closing line is printed after a line feed of its own: an empty line.
printf '%s\n' \
    "$kBannerVersion$version" \
    '========================================' \
    "$kDryRunProgramFolder$windows_disc" \
    "${kDryRunNoArchive}2$kDryRunPackageCount" \
    "${kDryRunWillRun}C:\\windows\\system32\\pnputil.exe$kDryRunFolderAddDriver$windows_disc\\*.inf$kDryRunFolderSwitches" \
    '    a/x.inf' \
    '    z/z.inf' \
    "$kDryRunClosing" >"$work/expected"
status=0
if ! cmp -s "$work/expected" "$work/out"; then
    echo "unexpected output:" >&2
    diff "$work/expected" "$work/out" >&2 || true
    status=1
fi
if [ -s "$work/err" ]; then
    echo "unexpected standard error:" >&2
    cat "$work/err" >&2
    status=1
fi
[ $status = 0 ] && echo "unreadable folder skipped silently"
exit $status
