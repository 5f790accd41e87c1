"""A slow FTP server for the transfer tests: it logs a client in at once and
then answers every further command with a multi-line reply that never ends,
one more line every --every seconds. Prints "READY <port>" once it accepts
connections.
"""
import argparse
import socket
import sys
import threading
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--every", type=float, default=2.0)
    args = ap.parse_args()
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(8)

    answers = {"USER": b"331 password please\r\n", "PASS": b"230 logged in\r\n",
               "PWD": b'257 "/" is the folder\r\n'}

    def serve(conn):
        try:
            conn.sendall(b"220 tolvex slow test server\r\n")
            reader = conn.makefile("rb")
            for line in reader:
                verb = line.split(b" ")[0].strip().upper().decode("ascii", "replace")
                if verb in answers:
                    conn.sendall(answers[verb])
                    continue
                conn.sendall(b"200-working on it\r\n")
                while True:
                    time.sleep(args.every)
                    conn.sendall(b"200-still working\r\n")
        except OSError:
            pass
        finally:
            conn.close()

    print("READY", listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
