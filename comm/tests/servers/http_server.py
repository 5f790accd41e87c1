"""Local HTTP server for the transfer tests.

GET  /<path>            the file under --root, 200; 404 when missing
PUT  /<path>            stores the body under --root, 201
PUT  /forbidden/...     403
     /private/...       needs Basic authentication with --auth USER:PASS (401)
Prints "READY <port>" once it accepts connections.
"""
import argparse
import base64
import http.server
import os
import sys
import urllib.parse


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--auth", default="")
    args = ap.parse_args()
    root = os.path.realpath(args.root)
    expected_auth = "Basic " + base64.b64encode(args.auth.encode()).decode() if args.auth else None

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *a):
            pass

        def local_path(self):
            path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
            full = os.path.realpath(os.path.join(root, path.lstrip("/")))
            if full != root and not full.startswith(root + os.sep):
                return None
            return full

        def reply(self, code, body=b""):
            self.send_response(code)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if body and self.command != "HEAD":
                self.wfile.write(body)

        def authorised(self):
            if not self.path.startswith("/private/") or expected_auth is None:
                return True
            return self.headers.get("Authorization") == expected_auth

        def do_GET(self):
            full = self.local_path()
            if not self.authorised():
                return self.reply(401, b"authentication required\n")
            if full is None or not os.path.isfile(full):
                return self.reply(404, b"not found\n")
            with open(full, "rb") as f:
                self.reply(200, f.read())

        def do_PUT(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length) if length else b""
            if len(body) != length:
                return self.reply(400, b"short body\n")
            if self.path.startswith("/forbidden/"):
                return self.reply(403, b"forbidden\n")
            if not self.authorised():
                return self.reply(401, b"authentication required\n")
            full = self.local_path()
            if full is None:
                return self.reply(400, b"bad path\n")
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full + ".tmp", "wb") as f:
                f.write(body)
            os.replace(full + ".tmp", full)
            self.reply(201, b"created\n")

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    print("READY", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
