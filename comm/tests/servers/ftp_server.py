"""Local FTP server (pyftpdlib) for the transfer tests.

One user with full rights on --root. TYPE, STOR and RETR commands are
appended to --log (never the password); STOR and RETR also as sent ("SENT "). Prints "READY <port>" once it accepts
connections.
"""
import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--port", type=int, default=0)
    args = ap.parse_args()
    logging.basicConfig(level=logging.ERROR)

    def note(text):
        with open(args.log, "a") as f:
            f.write(text + "\n")

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            # The path exactly as the client sent it.
            if cmd in ("STOR", "RETR"):
                note("SENT " + line)
            return super().pre_process_command(line, cmd, arg)

        def ftp_TYPE(self, line):
            note("TYPE " + line.upper())
            return super().ftp_TYPE(line)

        def ftp_STOR(self, file, mode="w"):
            note("STOR " + self.fs.fs2ftp(file))
            return super().ftp_STOR(file, mode)

        def ftp_RETR(self, file):
            note("RETR " + self.fs.fs2ftp(file))
            return super().ftp_RETR(file)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    Handler.authorizer = authorizer
    Handler.banner = "tolvex test ftp ready"
    Handler.auth_failed_timeout = 0.05
    server = FTPServer(("127.0.0.1", args.port), Handler)
    print("READY", server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
