# shellcheck shell=bash
# The Debian packages that building and testing need, installed when missing.
# Sourced by scripts/test, scripts/run and scripts/package.
KOVRA_PACKAGES=(
    cmake ninja-build ccache g++ pkg-config clang-tidy
    libgtest-dev libgmock-dev libpugixml-dev libssl-dev
    python3 python3-pyftpdlib python3-openssl vsftpd libsodium23 libcap2 iproute2
    libssh-dev openssh-server openssh-client
    qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins fonts-dejavu-core
    # The Debian package (scripts/package) and its checks (tests/package/check-package).
    dpkg-dev lintian desktop-file-utils appstream man-db groff-base bash-completion
)

install_packages() {
    local missing=()
    local p
    for p in "${KOVRA_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    # The tests start vsftpd and sshd themselves on loopback; keep the packages from starting the
    # system's own services (ports 21 and 22 on every address) while they install.
    local policy=/usr/sbin/policy-rc.d
    local placed=0
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
        "${sudo[@]}" chmod 755 "$policy"
        placed=1
    fi
    local status=0
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq || status=$?
    if [ $status -eq 0 ]; then
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
            --no-install-recommends "${missing[@]}" || status=$?
    fi
    [ $placed -eq 1 ] && "${sudo[@]}" rm -f "$policy"
    return $status
}

# pure-ftpd, for the tests that need an MLSD server which shows links as links. As a Debian
# package it conflicts with vsftpd (both are an "ftp-server"), and the tests need both: its
# package is unpacked into a folder of the tests' own, never installed, and the tests start it
# from there (its libraries are in KOVRA_PACKAGES).
KOVRA_PURE_FTPD_ROOT=/opt/kovra-ftp-test-servers/pure-ftpd

unpack_pure_ftpd() {
    if [ -x /usr/sbin/pure-ftpd ] || [ -x "$KOVRA_PURE_FTPD_ROOT/usr/sbin/pure-ftpd" ]; then
        return 0
    fi
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    local work
    work=$(mktemp -d)
    if ! (cd "$work" && apt-get download -qq pure-ftpd 2>/dev/null); then
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
        (cd "$work" && apt-get download -qq pure-ftpd) || { rm -rf "$work"; return 1; }
    fi
    "${sudo[@]}" mkdir -p "$KOVRA_PURE_FTPD_ROOT"
    "${sudo[@]}" dpkg-deb -x "$work"/pure-ftpd_*.deb "$KOVRA_PURE_FTPD_ROOT"
    rm -rf "$work"
}
