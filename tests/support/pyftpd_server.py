"""pyftpdlib on 127.0.0.1 (or another loopback address, e.g. ::1) for the engine tests.

Usage: /usr/bin/python3 pyftpd_server.py USER HOME [--host ADDRESS] [--masquerade ADDRESS]
       [--throttle BYTES] [--anonymous] [--tls-cert FILE --tls-key FILE [--tls-required]
       [--tls-refuse-prot] [--tls-data-cert FILE --tls-data-key FILE] [--tls-require-reuse]
       [--tls-cut-data BYTES] [--tls-cut-listings]] [--cut-data BYTES --cut-times N]
       [--refuse-rest] [--hash | --wrong-hash] [--peak-file FILE] [--hold-data MS]
       [--max-logins N] [--reply-delay MS] [--refuse-delete NAME] [--drop-at-delete N]

A link-local ADDRESS carries its zone ("fe80::1%eth0"); data connections then use that zone too.

The password is the first line on stdin. The server picks a free port and prints it as the first
line on stdout. It stops on SIGTERM, or when stdin reaches its end because the test process that
started it has gone away.
"""

import argparse
import collections
import hashlib
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import ActiveDTP, FTPHandler, PassiveDTP, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class SlowData(ThrottledDTPHandler):
    pass


def zoned(control_socket, address):
    """A link-local address with the zone of the control connection.

    pyftpdlib binds and connects data sockets by the address text alone, and without its zone a
    link-local address names no link (EINVAL).
    """
    local = control_socket.getsockname()
    if len(local) < 4 or not local[3] or not str(address[0]).lower().startswith("fe80:"):
        return address
    return (address[0], address[1], 0, local[3])


class ZonedPassiveDTP(PassiveDTP):
    def bind(self, addr):
        super().bind(zoned(self.cmd_channel.socket, addr))


class ZonedActiveDTP(ActiveDTP):
    def bind(self, addr):
        super().bind(zoned(self.cmd_channel.socket, addr))

    def connect(self, address):
        super().connect(zoned(self.cmd_channel.socket, address))


class SortedFS(AbstractedFS):
    """Folders listed in name order by MLSD as by LIST, as most servers list them."""

    def listdir(self, path):
        return sorted(super().listdir(path))


class BytesInReplies:
    """Replies that name a path (PWD, MKD) give its bytes back as they are on the disk.

    pyftpdlib encodes replies as strict UTF-8, so a name that is not UTF-8 (taken in with
    surrogateescape) would end the reply with 501 instead of naming the folder.
    """

    def push(self, s):
        super(FTPHandler, self).push(s.encode("utf8", self.unicode_errors))


class Handler(BytesInReplies, FTPHandler):
    # Class attributes configure pyftpdlib; a subclass keeps them away from the library's class.
    permit_foreign_addresses = False
    abstracted_fs = SortedFS
    passive_dtp = ZonedPassiveDTP
    active_dtp = ZonedActiveDTP


class DelayedReplies:
    """Every reply on the control connection leaves reply_delay seconds late, in order.

    As from a distant server: each connection waits on the IO loop's timer, so the others go on
    meanwhile. A close after the replies (QUIT) waits for them.
    """

    reply_delay = 0.0

    def push(self, s):
        self._delayed_queue().append(s)
        self.ioloop.call_later(self.reply_delay, self._push_due, _errback=self.handle_error)

    def close_when_done(self):
        self._delayed_queue().append(None)
        self.ioloop.call_later(self.reply_delay, self._push_due, _errback=self.handle_error)

    def _delayed_queue(self):
        if not hasattr(self, "_delayed"):
            self._delayed = collections.deque()
        return self._delayed

    def _push_due(self):
        # Timers due at the same moment may run in any order: each sends the oldest reply.
        if self._closed or not self._delayed:
            return
        s = self._delayed.popleft()
        if s is None:
            super().close_when_done()
        else:
            super().push(s)


class DeleteTrouble:
    """DELE of a file named refused_name is refused; the drop_at-th DELE of the server's life
    closes the control connection instead of answering, as when a connection is cut."""

    refused_name = None
    drop_at = 0
    deletes = 0

    def ftp_DELE(self, path):
        DeleteTrouble.deletes += 1
        if DeleteTrouble.deletes == DeleteTrouble.drop_at:
            self.close()
            return None
        if os.path.basename(path) == DeleteTrouble.refused_name:
            self.respond("550 Refused by the test server.")
            return None
        return super().ftp_DELE(path)


class CutProducer:
    """Hands out what the wrapped producer makes, up to a number of bytes in all."""

    def __init__(self, producer, left):
        self.producer = producer
        self.left = left

    def more(self):
        if self.left <= 0:
            return b""
        chunk = self.producer.more()
        chunk = chunk[:self.left]
        self.left -= len(chunk)
        return chunk


class CountedData:
    """Counts the data connections open at once and writes the most seen to peak_file; each is
    held open hold seconds after its last byte, so that connections of several clients overlap.
    """

    open_now = 0
    peak = 0
    peak_file = None
    hold = 0.0

    def __init__(self, sock, cmd_channel):
        super().__init__(sock, cmd_channel)
        self.counted = True
        self.held = False
        CountedData.open_now += 1
        if CountedData.open_now > CountedData.peak:
            CountedData.peak = CountedData.open_now
            if CountedData.peak_file:
                with open(CountedData.peak_file + ".new", "w") as out:
                    out.write("%d\n" % CountedData.peak)
                os.replace(CountedData.peak_file + ".new", CountedData.peak_file)

    def close(self):
        if CountedData.hold and not self.held and not self._closed:
            self.held = True
            # Out of the loop meanwhile: a received end of file would call close again at once.
            self.del_channel()
            self.ioloop.call_later(CountedData.hold, self.close)
            return
        if self.counted:
            self.counted = False
            CountedData.open_now -= 1
        super().close()


class CutData:
    """The first cut_times files moved either way break off after cut_after bytes.

    The data connection closes and the reply is 426, as when a connection drops mid-file.
    """

    cut_after = 0
    cuts_left = 0
    cut = False

    def take_cut(self):
        if CutData.cuts_left <= 0:
            return False
        CutData.cuts_left -= 1
        self.cut = True
        return True

    def push_with_producer(self, producer):
        if self.file_obj is not None and self.take_cut():
            producer = CutProducer(producer, CutData.cut_after)
        super().push_with_producer(producer)

    def use_sendfile(self):
        # sendfile() would send the whole file past the producer that cuts it.
        return not self.cut and super().use_sendfile()

    def enable_receiving(self, type, cmd):
        self.take_cut()
        super().enable_receiving(type, cmd)

    def handle_read(self):
        if self.cut and self.receive:
            # Read no further than the cut, so that the server keeps exactly that much.
            self.ac_in_buffer_size = max(1, min(65536, CutData.cut_after - self.tot_bytes_received))
        super().handle_read()
        if self.cut and self.receive and self.tot_bytes_received >= CutData.cut_after:
            self.close()

    handle_read_event = handle_read  # the library binds its own reader to the event

    def close(self):
        if self.cut and not self._closed:
            self._resp = ("426 Connection closed; transfer aborted.", logging.info)
        super().close()


class Digests:
    """HASH (SHA-256 only) and XSHA256; with wrong set, the digest of other bytes."""

    wrong = False

    def digest(self, path):
        sha = hashlib.sha256()
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                sha.update(block)
        if Digests.wrong:
            sha.update(b"not the file")
        return sha.hexdigest(), os.path.getsize(path)

    def reply_digest(self, path, form):
        try:
            hexdigest, size = self.digest(path)
        except OSError as err:
            self.respond("550 %s." % err.strerror)
            return
        self.respond("213 " + form(hexdigest, size))

    def ftp_HASH(self, path):
        self.reply_digest(path, lambda hexdigest, size: "SHA-256 0-%d %s %s" % (
            max(size - 1, 0), hexdigest, os.path.basename(path)))

    def ftp_XSHA256(self, path):
        self.reply_digest(path, lambda hexdigest, size: hexdigest)


def tls_handler(args):
    # Imported only here: TLS needs python3-openssl, which plain servers do without.
    from OpenSSL import SSL
    from OpenSSL._util import lib as ssl_lib
    from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

    data_context = None
    if args.tls_data_cert:
        data_context = SSL.Context(SSL.SSLv23_METHOD)
        data_context.use_certificate_chain_file(args.tls_data_cert)
        data_context.use_privatekey_file(args.tls_data_key)

    class TlsData(TLS_DTPHandler):
        def secure_connection(self, ssl_context):
            # --tls-data-cert: the data connections show another certificate than the control one.
            super().secure_connection(data_context or ssl_context)

        def handle_ssl_established(self):
            # --tls-require-reuse: as vsftpd's require_ssl_reuse, only a data connection that
            # resumes the control connection's session comes from the same client.
            if args.tls_require_reuse and not ssl_lib.SSL_session_reused(self.socket._ssl):
                self._resp = ("522 SSL session reuse required.", self.log)
                self._error = True
                self.close()
                return
            super().handle_ssl_established()

        cut = False

        def push_with_producer(self, producer):
            # A download comes with its file (pyftpdlib sets it first), a listing without.
            if self.file_obj is not None and args.tls_cut_data is not None:
                producer = CutProducer(producer, args.tls_cut_data)
                self.cut = True
            elif self.file_obj is None and args.tls_cut_listings:
                self.cut = True
            super().push_with_producer(producer)

        def close(self):
            # A cut connection just ends, as when someone between cuts it: no close_notify, and
            # the control connection still says 226.
            if self.cut:
                self._error = True
            super().close()

    class TlsHandler(BytesInReplies, TLS_FTPHandler):
        permit_foreign_addresses = False
        abstracted_fs = SortedFS
        passive_dtp = ZonedPassiveDTP
        active_dtp = ZonedActiveDTP
        dtp_handler = TlsData

        def ftp_PROT(self, line):
            if args.tls_refuse_prot:
                self.respond("534 PROT refused by policy.")
                return
            super().ftp_PROT(line)

    if args.throttle:
        # The TLS data handler with the throttled one's pacing: --throttle over TLS too.
        class SlowTlsData(TlsData, ThrottledDTPHandler):
            read_limit = args.throttle
            write_limit = args.throttle

        TlsHandler.dtp_handler = SlowTlsData
    TlsHandler.certfile = args.tls_cert
    TlsHandler.keyfile = args.tls_key
    TlsHandler.tls_control_required = args.tls_required
    TlsHandler.tls_data_required = args.tls_required
    return TlsHandler


def stop_when_stdin_ends():
    sys.stdin.read()
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("user")
    parser.add_argument("home")
    parser.add_argument("--host", metavar="ADDRESS", default="127.0.0.1",
                        help="address to listen on (127.0.0.1 unless given)")
    parser.add_argument("--masquerade", metavar="ADDRESS",
                        help="address to announce in PASV replies")
    parser.add_argument("--throttle", metavar="BYTES", type=int,
                        help="bytes per second each data connection may move")
    parser.add_argument("--anonymous", action="store_true",
                        help="also let the user \"anonymous\" read HOME")
    parser.add_argument("--tls-cert", metavar="FILE", help="PEM certificate: offer AUTH TLS")
    parser.add_argument("--tls-key", metavar="FILE", help="PEM private key of --tls-cert")
    parser.add_argument("--tls-required", action="store_true",
                        help="refuse logins and data connections without TLS")
    parser.add_argument("--tls-refuse-prot", action="store_true",
                        help="answer PROT with 534")
    parser.add_argument("--tls-data-cert", metavar="FILE",
                        help="PEM certificate the data connections show instead")
    parser.add_argument("--tls-data-key", metavar="FILE", help="PEM private key of --tls-data-cert")
    parser.add_argument("--tls-require-reuse", action="store_true",
                        help="refuse data connections that do not resume the TLS session")
    parser.add_argument("--tls-cut-data", metavar="BYTES", type=int,
                        help="end protected downloads after BYTES bytes without close_notify, "
                             "still answering 226")
    parser.add_argument("--tls-cut-listings", action="store_true",
                        help="end protected listings without close_notify, still answering 226")
    parser.add_argument("--cut-data", metavar="BYTES", type=int,
                        help="break off plain file transfers after BYTES bytes with 426")
    parser.add_argument("--cut-times", metavar="N", type=int, default=1,
                        help="how many file transfers --cut-data breaks off (default 1)")
    parser.add_argument("--peak-file", metavar="FILE",
                        help="write the most data connections open at once to FILE")
    parser.add_argument("--hold-data", metavar="MS", type=int, default=0,
                        help="hold each data connection open MS milliseconds after its last byte")
    parser.add_argument("--max-logins", metavar="N", type=int,
                        help="take at most N connections from one address (421 to more)")
    parser.add_argument("--refuse-rest", action="store_true",
                        help="know no REST: FEAT leaves out REST STREAM")
    parser.add_argument("--hash", action="store_true", help="offer HASH and XSHA256 (SHA-256)")
    parser.add_argument("--wrong-hash", action="store_true",
                        help="offer HASH and XSHA256, answering with a wrong digest")
    parser.add_argument("--reply-delay", metavar="MS", type=int, default=0,
                        help="send every control reply MS milliseconds late (plain FTP only)")
    parser.add_argument("--refuse-delete", metavar="NAME",
                        help="refuse DELE of any file named NAME with 550")
    parser.add_argument("--drop-at-delete", metavar="N", type=int, default=0,
                        help="close the control connection at the N-th DELE, unanswered")
    args = parser.parse_args()
    if args.reply_delay < 0:
        parser.error("--reply-delay takes milliseconds, 0 or more")
    if args.reply_delay and args.tls_cert:
        # AUTH TLS starts the handshake at once, before a late 234 could leave.
        parser.error("--reply-delay goes with plain FTP only")
    if bool(args.tls_cert) != bool(args.tls_key):
        parser.error("--tls-cert and --tls-key go together")
    if bool(args.tls_data_cert) != bool(args.tls_data_key):
        parser.error("--tls-data-cert and --tls-data-key go together")

    password = sys.stdin.readline().rstrip("\n")
    if not password:
        parser.error("no password on stdin")

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, password, args.home, perm="elradfmwMT")
    if args.anonymous:
        authorizer.add_anonymous(args.home)
    handler = Handler
    if args.tls_cert:
        handler = tls_handler(args)
    handler.authorizer = authorizer
    # Names on the disk are bytes: take them and give them back as they are, as vsftpd does.
    handler.unicode_errors = "surrogateescape"
    if args.throttle and not args.tls_cert:
        SlowData.read_limit = args.throttle
        SlowData.write_limit = args.throttle
        handler.dtp_handler = SlowData
    if args.masquerade:
        handler.masquerade_address = args.masquerade
    if args.cut_data is not None:
        CutData.cut_after = args.cut_data
        CutData.cuts_left = args.cut_times
        handler.dtp_handler = type("CutDtp", (CutData, handler.dtp_handler), {})
    if args.peak_file or args.hold_data:
        CountedData.peak_file = args.peak_file
        CountedData.hold = args.hold_data / 1000.0
        handler.dtp_handler = type("CountedDtp", (CountedData, handler.dtp_handler), {})
    if args.refuse_rest or args.hash or args.wrong_hash:
        commands = dict(handler.proto_cmds)
        extra = {}
        if args.refuse_rest:
            del commands["REST"]
        if args.hash or args.wrong_hash:
            Digests.wrong = args.wrong_hash
            for verb in ("HASH", "XSHA256"):
                commands[verb] = dict(perm="r", auth=True, arg=True,
                                      help="Syntax: %s <SP> file-name." % verb)
            extra = {name: getattr(Digests, name)
                     for name in ("ftp_HASH", "ftp_XSHA256", "digest", "reply_digest")}

        class Offering(handler):
            proto_cmds = commands

            def on_connect(self):
                super().on_connect()
                if args.hash or args.wrong_hash:
                    self._extra_feats = self._extra_feats + ["HASH SHA-256*", "XSHA256"]

        for name, method in extra.items():
            setattr(Offering, name, method)
        handler = Offering

    if args.refuse_delete or args.drop_at_delete:
        DeleteTrouble.refused_name = args.refuse_delete
        DeleteTrouble.drop_at = args.drop_at_delete
        handler = type("TroubledDeletes", (DeleteTrouble, handler), {})
    if args.reply_delay:
        DelayedReplies.reply_delay = args.reply_delay / 1000.0
        # Before BytesInReplies in the order of bases: the late push is the one that encodes.
        handler = type("DistantHandler", (DelayedReplies, handler), {})

    server = FTPServer((args.host, 0), handler)
    if args.max_logins:
        server.max_cons_per_ip = args.max_logins
    print(server.address[1], flush=True)
    # The test reads only the port line; anything printed later goes to the log instead.
    os.dup2(sys.stderr.fileno(), sys.stdout.fileno())

    threading.Thread(target=stop_when_stdin_ends, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
