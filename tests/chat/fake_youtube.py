#!/usr/bin/env python3
"""A fake YouTube Data API for the poller tests: an HTTPS server on loopback that answers requests
from a script, one reply per request in order (the last one repeats).

Usage: fake_youtube.py CERT_DIR LOG_FILE SCRIPT_JSON
SCRIPT_JSON is a list of {"status": int, "json": any} or {"status": int, "raw": text}, optionally
with "delay" in seconds. Prints the port on the first line; logs each request's path and raw query
to LOG_FILE, one per line.
"""
import json
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

cert_dir, log_file, script = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
served = 0


class Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        global served
        reply = script[min(served, len(script) - 1)]
        served += 1
        with open(log_file, "a") as out:
            out.write(self.path + "\n")
        time.sleep(reply.get("delay", 0))
        body = reply["raw"].encode() if "raw" in reply else json.dumps(reply["json"]).encode()
        try:
            self.send_response(reply["status"])
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def log_message(self, *args):
        pass


class QuietServer(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # clients that give up (the time-limit case) are expected


server = QuietServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(f"{cert_dir}/server.pem", f"{cert_dir}/server.key")
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
