# Sourced by bench/transfer-vs-peers: a private OpenSSH sshd for the SFTP cases, serving the same
# folder as vsftpd to the same account, which logs in with a key made for the run (both clients
# use it). Uses the caller's say, die, FTP_USER, WORK, CONF, HOST, SERVED and SERVER_PIDS, and
# free_port, used_ports and accepts from transfer-servers.bash.
# shellcheck shell=bash
# shellcheck disable=SC2153 # the capitals are the caller's
# shellcheck disable=SC2034 # USED_PORTS is read by free_port

# Sets SSH_PORT and writes $CONF/known_hosts and $CONF/id_ed25519.
start_sshd() {
    local attempt waited pid ssh=$WORK/ssh conf log
    mkdir -p "$ssh"
    conf=$ssh/sshd_config
    log=$CONF/sshd.log
    ssh-keygen -q -t ed25519 -N '' -C kovra-bench-host -f "$ssh/host_key" >/dev/null
    ssh-keygen -q -t ed25519 -N '' -C kovra-bench-client -f "$CONF/id_ed25519" >/dev/null
    # sshd reads the authorized keys as the account.
    cp -- "$CONF/id_ed25519.pub" "$ssh/authorized_keys"
    chown "$FTP_USER:" "$ssh/authorized_keys"
    chmod 0600 "$ssh/authorized_keys"
    # The privilege separation folder Debian's service would make.
    [[ -d /run/sshd ]] || install -d -m 0755 -o root -g root /run/sshd
    for attempt in 1 2 3 4 5; do
        USED_PORTS=$(used_ports)
        SSH_PORT=$(free_port 20000 29999)
        cat >"$conf" <<CONF
ListenAddress $HOST
Port $SSH_PORT
HostKey $ssh/host_key
PidFile none
UsePAM no
StrictModes no
Subsystem sftp internal-sftp
ForceCommand internal-sftp
AuthorizedKeysFile $ssh/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin no
AllowUsers $FTP_USER
LogLevel ERROR
CONF
        /usr/sbin/sshd -D -e -f "$conf" >"$log" 2>&1 &
        pid=$!
        SERVER_PIDS+=("$pid")
        for ((waited = 0; waited < 100; waited++)); do
            if accepts "$SSH_PORT"; then
                printf '[%s]:%s %s\n' "$HOST" "$SSH_PORT" "$(cut -d' ' -f1-2 "$ssh/host_key.pub")" \
                    >"$CONF/known_hosts"
                return 0
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        unset 'SERVER_PIDS[-1]'
        say "sshd did not start on port $SSH_PORT (attempt $attempt): $(cat "$log")"
    done
    die "sshd would not start"
}

# OpenSSH's sftp reading its commands from a batch file, with the run's key and known_hosts only.
openssh_sftp_script() { # file command
    printf '%s\n' "$2" >"$1"
}
