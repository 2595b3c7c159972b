# Sourced by bench/transfer-vs-peers: the figures of its report. Uses the caller's TIMES, FAILED,
# RSS, HOST and TLS_PORT.
# shellcheck shell=bash
# shellcheck disable=SC2153 # the capitals are the caller's

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

med() {
    if [[ -z ${TIMES[$1]+set} ]]; then
        echo "-"  # not run
    elif [[ -n ${FAILED[$1]} ]]; then
        echo "fail"
    else
        tr ' ' '\n' <<<"${TIMES[$1]}" | grep . | median
    fi
}
# What the TLS server negotiates with OpenSSL's defaults, as "cipher (protocol)"; extra options
# such as -tls1_2 ask as a client limited to that version would.
tls_choice() {
    timeout 10 openssl s_client -starttls ftp -connect "$HOST:$TLS_PORT" "$@" </dev/null 2>/dev/null |
        sed -n 's/^New, \(TLSv[0-9.]*\), Cipher is \(.*\)$/\2 (\1)/p' | head -n1 || true
}
rss_mib() {
    if [[ -n ${RSS[$1]:-} ]]; then
        awk -v k="${RSS[$1]}" 'BEGIN { printf "%.1f", k / 1024 }'
    else
        echo "-"
    fi
}

row() { # label ours peer
    local ours peers ratio
    ours=$(med "$2")
    peers=$(med "$3")
    [[ $ours == - && $peers == - ]] && return 0 # a case not asked for
    if [[ $ours != fail && $peers != fail && $ours != - && $peers != - ]]; then
        ratio=$(awk -v a="$ours" -v b="$peers" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
    else
        ratio="-"
    fi
    printf '%-40s %10s %10s %8s %11s %11s\n' "$1" "$ours" "$peers" "$ratio" "$(rss_mib "$2")" "$(rss_mib "$3")"
}
