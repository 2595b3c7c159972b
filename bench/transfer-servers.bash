# Sourced by bench/transfer-vs-peers: the shared FTP account and the private vsftpd servers.
# Uses the caller's say, die, FTP_USER, STATE_DIR, PAM_SERVICE, MARKER, PASSWORD, CONF, HOST,
# SERVED, PASSIVE_PORTS and SERVER_PIDS.
# shellcheck shell=bash
# shellcheck disable=SC2153 # CONF and the other capitals are the caller's

# ---------------------------------------------------------------------------------------------
# The FTP account. Shared with the vsftpd servers of the test suite (tests/support), so it follows
# their protocol: under the lock in /run/kovra-ftp-test, reuse the password while any other user of
# the account is alive, leave a marker named after our pid, and lock the password again when the
# last user is gone. The account has no login shell and is served through a PAM service without
# pam_shells, exactly like the tests do.

PAM_TEXT=$'# vsftpd servers started by the Kovra FTP tests (tests/support). Debian\'s vsftpd service\n# without pam_shells: the test account kovra-ftp-test has no login shell.\nauth\trequired\tpam_listfile.so item=user sense=deny file=/etc/ftpusers onerr=succeed\n@include common-account\n@include common-session\n@include common-auth\n'

# Runs "$@" while holding the account lock.
with_account_lock() {
    local fd
    mkdir -m 0700 "$STATE_DIR" 2>/dev/null || [[ -d $STATE_DIR ]]
    mkdir -m 0700 "$STATE_DIR/servers" 2>/dev/null || [[ -d $STATE_DIR/servers ]]
    [[ $(stat -c '%u %a %F' "$STATE_DIR") == "0 700 directory" ]] ||
        die "$STATE_DIR is not a folder only root can use"
    exec {fd}>>"$STATE_DIR/lock"
    flock -x "$fd"
    # A failing step ends the script (set -e), which closes the descriptor and so the lock.
    "$@"
    exec {fd}>&-
}

# Removes the markers of processes that are gone; prints how many remain.
prune_markers() {
    local live=0 marker pid
    for marker in "$STATE_DIR"/servers/*; do
        [[ -e $marker ]] || continue
        pid=${marker##*/}
        pid=${pid%%-*}
        if [[ $pid =~ ^[0-9]+$ ]] && ((pid > 0)) && kill -0 "$pid" 2>/dev/null; then
            live=$((live + 1))
        else
            rm -f -- "$marker"
        fi
    done
    echo "$live"
}

write_atomically() { # path mode text
    local temporary=$1.new
    (umask 077 && printf '%s' "$3" >"$temporary")
    chmod "$2" "$temporary"
    mv -f -- "$temporary" "$1"
}

random_text() { tr -dc 'A-Za-z0-9' </dev/urandom | head -c "$1" || true; }

acquire_account_locked() {
    [[ $(cat "/etc/pam.d/$PAM_SERVICE" 2>/dev/null; printf x) == "${PAM_TEXT}x" ]] ||
        write_atomically "/etc/pam.d/$PAM_SERVICE" 0644 "$PAM_TEXT"
    if ! getent passwd "$FTP_USER" >/dev/null; then
        useradd --system --no-create-home --home-dir / --shell /usr/sbin/nologin "$FTP_USER"
    elif [[ $(getent passwd "$FTP_USER" | cut -d: -f6) != / ]]; then
        # vsftpd changes to the home folder before local_root, so it must exist.
        usermod --home / "$FTP_USER"
    fi
    PASSWORD=""
    if (($(prune_markers) > 0)); then
        PASSWORD=$(cat "$STATE_DIR/password" 2>/dev/null || true)
    fi
    if [[ -z $PASSWORD ]]; then
        PASSWORD=$(random_text 24)
        printf '%s:%s\n' "$FTP_USER" "$PASSWORD" | chpasswd
        write_atomically "$STATE_DIR/password" 0600 "$PASSWORD"
    fi
    MARKER=$STATE_DIR/servers/$$-$(random_text 12)
    : >"$MARKER"
}

release_account_locked() {
    [[ -n $MARKER ]] && rm -f -- "$MARKER"
    MARKER=""
    if (($(prune_markers) == 0)); then
        # Nobody uses the account any more: no password may log it in.
        printf '%s:!\n' "$FTP_USER" | chpasswd -e || true
        rm -f -- "$STATE_DIR/password"
    fi
}

release_account() {
    [[ -n $MARKER ]] || return 0
    with_account_lock release_account_locked
}


# ---------------------------------------------------------------------------------------------
# vsftpd

used_ports() {
    local _ local_address
    for table in /proc/net/tcp /proc/net/tcp6; do
        [[ -r $table ]] || continue
        while read -r _ local_address _; do
            [[ $local_address == *:* ]] && echo $((16#${local_address##*:}))
        done < <(tail -n +2 "$table")
    done | sort -un
}

port_is_used() { grep -qx "$1" <<<"$USED_PORTS"; }

# Passive ranges of the servers already started: nobody listens there until a transfer, so
# /proc/net does not show them, yet two servers must not draw from the same range.
RESERVED_PORTS=""

free_port() { # first last
    local port attempt
    for attempt in {1..200}; do
        port=$((RANDOM % ($2 - $1 + 1) + $1))
        port_is_used "$port" || {
            echo "$port"
            return 0
        }
    done
    die "no free port between $1 and $2"
}

free_range() { # first last count
    local first attempt port ok
    for attempt in {1..200}; do
        first=$((RANDOM % ($2 - $1 - $3 + 2) + $1))
        ok=1
        for ((port = first; port < first + $3; port++)); do
            port_is_used "$port" && ok=0 && break
        done
        ((ok)) && echo "$first" && return 0
    done
    die "no free range of $3 ports between $1 and $2"
}

accepts() { (exec 3<>"/dev/tcp/$HOST/$1") 2>/dev/null; }

SECURE_CHROOT=/var/run/vsftpd/empty
[[ -d $SECURE_CHROOT ]] || install -d -m 0755 -o root -g root "$SECURE_CHROOT"

# Starts the command in the background and waits until it accepts on port: 0 when it does, 1 when
# it ended or never listened (it is stopped then and left out of SERVER_PIDS).
start_listening() { # port log command...
    local port=$1 log=$2 pid waited
    shift 2
    "$@" >"$log" 2>&1 &
    pid=$!
    SERVER_PIDS+=("$pid")
    for ((waited = 0; waited < 100; waited++)); do
        accepts "$port" && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    unset 'SERVER_PIDS[-1]'
    return 1
}

start_vsftpd() { # name extra-config; sets SERVER_PORT
    local attempt passive conf=$CONF/vsftpd-$1.conf log=$CONF/vsftpd-$1.log
    for attempt in 1 2 3 4 5; do
        USED_PORTS=$(used_ports)$'\n'$RESERVED_PORTS
        SERVER_PORT=$(free_port 20000 29999)
        passive=$(free_range 30000 60999 "$PASSIVE_PORTS")
        cat >"$conf" <<EOF
listen=YES
listen_ipv6=NO
background=NO
listen_address=$HOST
listen_port=$SERVER_PORT
pasv_enable=YES
pasv_min_port=$passive
pasv_max_port=$((passive + PASSIVE_PORTS - 1))
port_enable=YES
connect_from_port_20=NO
seccomp_sandbox=NO
local_enable=YES
write_enable=YES
local_umask=022
check_shell=NO
local_root=$SERVED
chroot_local_user=NO
anonymous_enable=NO
xferlog_enable=NO
pam_service_name=$PAM_SERVICE
secure_chroot_dir=$SECURE_CHROOT
EOF
        [[ -z $2 ]] || printf '%s\n' "$2" >>"$conf"
        if start_listening "$SERVER_PORT" "$log" /usr/sbin/vsftpd "$conf"; then
            RESERVED_PORTS+=$(seq "$passive" $((passive + PASSIVE_PORTS - 1)))$'\n'
            return 0
        fi
        say "vsftpd ($1) did not start on port $SERVER_PORT (attempt $attempt): $(cat "$log")"
    done
    die "vsftpd ($1) would not start"
}
