# Sourced by bench/transfer-vs-peers: a private OpenSSH sshd for the SFTP cases, serving the same
# folder as vsftpd to the same account, which logs in with a key made for the run (both clients
# use it). Uses the caller's say, die, FTP_USER, WORK, CONF, HOST, SERVED and SERVER_PIDS, and
# free_port, used_ports and start_listening from transfer-servers.bash.
# shellcheck shell=bash
# shellcheck disable=SC2153 # the capitals are the caller's
# shellcheck disable=SC2034 # USED_PORTS is read by free_port

# Sets SSH_PORT and writes $CONF/known_hosts and $CONF/id_ed25519.
start_sshd() {
    local attempt ssh=$WORK/ssh conf log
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
        if start_listening "$SSH_PORT" "$log" /usr/sbin/sshd -D -e -f "$conf"; then
            printf '[%s]:%s %s\n' "$HOST" "$SSH_PORT" "$(cut -d' ' -f1-2 "$ssh/host_key.pub")" \
                >"$CONF/known_hosts"
            return 0
        fi
        say "sshd did not start on port $SSH_PORT (attempt $attempt): $(cat "$log")"
    done
    die "sshd would not start"
}

# A relay to sshd that holds every chunk back $1 ms each way (bench/delay-proxy.py), so that the
# server answers as a distant one would. Sets SSH_FAR_PORT. The relay reads its standard input
# from this shell, so it ends when the script does.
start_delay_proxy() { # delay-ms
    local waited
    exec {PROXY_FD}> >(exec /usr/bin/python3 "$SCRIPT_DIR/delay-proxy.py" "$SSH_PORT" "$1" \
        >"$CONF/proxy.port" 2>"$CONF/proxy.log")
    for ((waited = 0; waited < 100; waited++)); do
        SSH_FAR_PORT=$(cat "$CONF/proxy.port" 2>/dev/null || true)
        if [[ $SSH_FAR_PORT =~ ^[0-9]+$ ]]; then
            # The same server behind another port: its key is known there too.
            printf '[%s]:%s %s\n' "$HOST" "$SSH_FAR_PORT" "$(cut -d' ' -f2- "$CONF/known_hosts" | head -n1)" \
                >>"$CONF/known_hosts"
            return 0
        fi
        sleep 0.1
    done
    die "the delaying relay did not start: $(cat "$CONF/proxy.log")"
}
