"""pyftpdlib on 127.0.0.1 (or another loopback address, e.g. ::1) for the engine tests.

Usage: /usr/bin/python3 pyftpd_server.py USER HOME [--host ADDRESS] [--masquerade ADDRESS]
       [--throttle BYTES] [--anonymous] [--tls-cert FILE --tls-key FILE [--tls-required]]

The password is the first line on stdin. The server picks a free port and prints it as the first
line on stdout. It stops on SIGTERM, or when stdin reaches its end because the test process that
started it has gone away.
"""

import argparse
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class SlowData(ThrottledDTPHandler):
    pass


class Handler(FTPHandler):
    # Class attributes configure pyftpdlib; a subclass keeps them away from the library's class.
    permit_foreign_addresses = False


def tls_handler(certfile, keyfile, required, throttle):
    # Imported only here: TLS needs python3-openssl, which plain servers do without.
    from pyftpdlib.handlers import TLS_FTPHandler

    class TlsHandler(TLS_FTPHandler):
        permit_foreign_addresses = False

    if throttle:
        # The TLS data handler with the throttled one's pacing: --throttle over TLS too.
        from pyftpdlib.handlers import TLS_DTPHandler

        class SlowTlsData(TLS_DTPHandler, ThrottledDTPHandler):
            read_limit = throttle
            write_limit = throttle

        TlsHandler.dtp_handler = SlowTlsData
    TlsHandler.certfile = certfile
    TlsHandler.keyfile = keyfile
    TlsHandler.tls_control_required = required
    TlsHandler.tls_data_required = required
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
    args = parser.parse_args()
    if bool(args.tls_cert) != bool(args.tls_key):
        parser.error("--tls-cert and --tls-key go together")

    password = sys.stdin.readline().rstrip("\n")
    if not password:
        parser.error("no password on stdin")

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, password, args.home, perm="elradfmwMT")
    if args.anonymous:
        authorizer.add_anonymous(args.home)
    handler = Handler
    if args.tls_cert:
        handler = tls_handler(args.tls_cert, args.tls_key, args.tls_required, args.throttle)
    handler.authorizer = authorizer
    # Names on the disk are bytes: take them and give them back as they are, as vsftpd does.
    handler.unicode_errors = "surrogateescape"
    if args.throttle and not args.tls_cert:
        SlowData.read_limit = args.throttle
        SlowData.write_limit = args.throttle
        handler.dtp_handler = SlowData
    if args.masquerade:
        handler.masquerade_address = args.masquerade

    server = FTPServer((args.host, 0), handler)
    print(server.address[1], flush=True)
    # The test reads only the port line; anything printed later goes to the log instead.
    os.dup2(sys.stderr.fileno(), sys.stdout.fileno())

    threading.Thread(target=stop_when_stdin_ends, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
