"""Local SMTP sink (aiosmtpd) for the mail tests.

Every accepted message N is parsed and laid out under --out/msg-N/:
raw.eml, mail_from, rcpt_tos (one a line), subject, to, from, body (the
decoded text part) and attachments/<file name> (the decoded bytes).
Recipients whose address starts with "reject" are refused (550). With
--auth USER:PASS, AUTH is required and checked. Prints "READY <port>" once it
accepts connections.
"""
import argparse
import asyncio
import email
import email.policy
import itertools
import logging
import os
import sys

from aiosmtpd.smtp import SMTP, AuthResult


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--auth", default="")
    args = ap.parse_args()
    logging.basicConfig(level=logging.CRITICAL)
    counter = itertools.count(1)

    def write(path, data):
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("utf-8"))

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if address.lower().startswith("reject"):
                return "550 5.1.1 Mailbox unavailable"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            n = next(counter)
            tmp = os.path.join(args.out, ".msg-%d" % n)
            os.makedirs(os.path.join(tmp, "attachments"))
            raw = envelope.original_content or envelope.content
            write(os.path.join(tmp, "raw.eml"), raw)
            write(os.path.join(tmp, "mail_from"), envelope.mail_from)
            write(os.path.join(tmp, "rcpt_tos"), "\n".join(envelope.rcpt_tos))
            msg = email.message_from_bytes(raw, policy=email.policy.default)
            write(os.path.join(tmp, "subject"), str(msg.get("Subject", "")))
            write(os.path.join(tmp, "to"), str(msg.get("To", "")))
            write(os.path.join(tmp, "from"), str(msg.get("From", "")))
            body = msg.get_body(preferencelist=("plain",))
            if body is not None:
                write(os.path.join(tmp, "body"), body.get_payload(decode=True))
            for part in msg.iter_attachments():
                write(os.path.join(tmp, "attachments", part.get_filename()), part.get_payload(decode=True))
            os.rename(tmp, os.path.join(args.out, "msg-%d" % n))
            return "250 Message accepted"

    def authenticator(server, session, envelope, mechanism, auth_data):
        user, password = args.auth.split(":", 1)
        ok = auth_data.login.decode() == user and auth_data.password.decode() == password
        return AuthResult(success=ok, handled=False)

    kwargs = {}
    if args.auth:
        kwargs = dict(authenticator=authenticator, auth_required=True, auth_require_tls=False)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    handler = Handler()
    server = loop.run_until_complete(
        loop.create_server(lambda: SMTP(handler, hostname="sink.test", **kwargs), "127.0.0.1", args.port))
    print("READY", server.sockets[0].getsockname()[1], flush=True)
    loop.run_forever()


if __name__ == "__main__":
    sys.exit(main())
