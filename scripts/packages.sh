# The Debian packages that building and testing need, installed when missing.
# Sourced by scripts/test and scripts/run.
KOVRA_PACKAGES=(
    cmake ninja-build ccache g++ pkg-config
    libgtest-dev libgmock-dev libpugixml-dev libssl-dev openssl
    qt6-base-dev
    python3 python3-pyftpdlib vsftpd curl
    xauth xvfb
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
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    # Installing vsftpd may try to start the system's own service; the tests start their own.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
