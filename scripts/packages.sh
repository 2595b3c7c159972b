# The Debian packages that building and testing need, installed when missing.
# Sourced by scripts/test and scripts/run.
KOVRA_PACKAGES=(
    cmake ninja-build ccache g++ pkg-config clang-tidy
    libgtest-dev libgmock-dev libpugixml-dev libssl-dev
    python3 python3-pyftpdlib python3-openssl vsftpd pure-ftpd iproute2
    qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins fonts-dejavu-core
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
    # The tests start vsftpd and pure-ftpd themselves on loopback; keep the packages from starting
    # the system's own services on port 21 on every address while they install.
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
