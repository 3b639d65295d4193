#!/usr/bin/env python3
"""A fake of the maker's web service for tests: HTTPS on 127.0.0.1 with a throw-away CA.

Usage: maker_service.py CERT_DIR DATA_JSON [--port N] [--log FILE]
  CERT_DIR   holds server.pem and server.key (tests/chat/make_test_ca.sh makes them; clients trust
             CERT_DIR/ca.pem).
  DATA_JSON  the data set; read again at every request, so a test may rewrite it between steps.
  Prints the port on its first line, then serves until killed. --log appends one JSON line per
  request: {"method", "path", "auth" (a bearer session was sent), "body" (JSON body or null)}.

The test program (vellora-test) reaches it with VELLORA_TEST_SERVICE=https://127.0.0.1:<port>,
VELLORA_TEST_SERVICE_CA=CERT_DIR/ca.pem and, for updates, VELLORA_TEST_UPDATER_KEY=<Base64 of a
minisign public-key file>.

Data set (every key optional):
  "accounts": [{"email", "password", "replyEmail" (the "user"."email" of the login reply; null: the
               reply has no "user"), "library": [item, ...]}]
     item: {"id", "version", "title", "package" (x-vask-package header; absent: the id; null: none),
            "body": {"magic": "PK" | "glTF" | "", "size": N} or "file": path, "status": N (an error
            reply instead), "hold": a file path (the download waits until that file exists, at most
            two minutes), and how the body travels: "cutAfter": N (the connection drops after N
            bytes), "stream": true (chunked, no length given; the bytes actually sent are logged as
            {"path", "sent"}), "chunkDelay": seconds between 64 KiB pieces, "stallAfter": N with
            "stall": seconds (a pause once N bytes are out), "trickle": seconds between single bytes
            (the whole body goes one byte at a time)}
  "revokeSessions": true      every request with a session gets 401
  "products": [...]           GET /v1/store/products answers {"products": [...]}
  "pictures": {id: {"preview": {"size": N, "delay": seconds}, "gallery": [{"size": N}, ...]}}
                              (PNG-signed bytes; "delay": seconds before the reply starts)
  "update": {"version", "notes", "manual", "status" (204: none), "body" or "file" (the installer),
             "signature" (Base64 of the .minisig file) or "signatureFile" (path of the .minisig),
             "url" (default: this server's /downloads/installer), "delay" (seconds before the manifest),
             "hold" (a file path: the manifest waits until that file exists, at most two minutes)}
  "routes": {path: {"status", "json" | "raw", "delay"}}  canned replies that win over everything
  "delay": seconds before every reply
Registered accounts and sessions live in memory only. Paths in the data set are relative to it.
"""
import argparse
import base64
import json
import os
import re
import secrets
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

parser = argparse.ArgumentParser()
parser.add_argument("cert_dir")
parser.add_argument("data")
parser.add_argument("--port", type=int, default=0)
parser.add_argument("--log")
args = parser.parse_args()

lock = threading.Lock()
registered = {}  # email -> account
sessions = {}    # token -> email
PNG = b"\x89PNG\r\n\x1a\n"


def data_set():
    try:
        with open(args.data) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def relative(path):
    return path if os.path.isabs(path) else os.path.join(os.path.dirname(os.path.abspath(args.data)), path)


def make_body(spec):
    if "file" in spec:
        with open(relative(spec["file"]), "rb") as f:
            return f.read()
    body = spec.get("body", {})
    magic = body.get("magic", "PK").encode("latin-1")
    size = int(body.get("size", 64))
    return (magic + b"\0" * max(0, size - len(magic)))[:size]


def body_pieces(spec, piece=65536):
    """The body in pieces, made as they are sent (a large body is never held whole)."""
    if spec.get("trickle"):
        for part in body_pieces(dict(spec, trickle=None), piece):
            yield from (part[i:i + 1] for i in range(len(part)))
        return
    if "file" in spec:
        data = make_body(spec)
        for start in range(0, len(data), piece):
            yield data[start:start + piece]
        return
    body = spec.get("body", {})
    magic = body.get("magic", "PK").encode("latin-1")
    size = int(body.get("size", 64))
    head = magic[:size]
    if head:
        yield head
    left = size - len(head)
    zeros = b"\0" * piece
    while left > 0:
        yield zeros[:min(piece, left)]
        left -= min(piece, left)


def body_size(spec):
    return len(make_body(spec)) if "file" in spec else int(spec.get("body", {}).get("size", 64))


def wait_for_file(path, seconds=120):
    held_until = time.monotonic() + seconds
    while not os.path.exists(path) and time.monotonic() < held_until:
        time.sleep(0.05)


def accounts():
    found = {a["email"]: a for a in data_set().get("accounts", []) if isinstance(a, dict) and "email" in a}
    with lock:
        found.update(registered)
    return found


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    # ---- replies ----
    def reply(self, status, body=b"", content_type="application/json", headers=None, cut_after=None):
        try:
            self.send_response(status)
            if status != 204:
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
            for name, value in (headers or {}).items():
                self.send_header(name, value)
            if cut_after is not None:
                self.send_header("Connection", "close")
            self.end_headers()
            if status == 204:
                return
            if cut_after is None:
                self.wfile.write(body)
            else:
                self.wfile.write(body[:cut_after])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(2)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True

    def stream(self, spec, content_type, headers):
        """A 200 reply whose body comes from body_pieces, paced and cut as its entry asks."""
        chunked = bool(spec.get("stream"))
        cut_after = spec.get("cutAfter")
        stall_after, stall = spec.get("stallAfter"), float(spec.get("stall", 0))
        delay = float(spec.get("trickle") or spec.get("chunkDelay", 0))
        sent = 0
        try:
            self.send_response(200)
            self.send_header("Content-Type", content_type)
            if chunked:
                self.send_header("Transfer-Encoding", "chunked")
            else:
                self.send_header("Content-Length", str(body_size(spec)))
            for name, value in (headers or {}).items():
                self.send_header(name, value)
            if chunked or cut_after is not None:
                self.send_header("Connection", "close")
                self.close_connection = True
            self.end_headers()
            for piece in body_pieces(spec):
                if cut_after is not None and sent + len(piece) > cut_after:
                    piece = piece[:max(0, cut_after - sent)]
                if piece:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece)
                    sent += len(piece)
                if cut_after is not None and sent >= cut_after:
                    self.wfile.flush()
                    self.connection.shutdown(2)
                    break
                if stall_after is not None and sent >= stall_after and stall:
                    self.wfile.flush()
                    time.sleep(stall)
                    stall = 0
                if delay:
                    self.wfile.flush()
                    time.sleep(delay)
            else:
                if chunked:
                    self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True
        if chunked:
            self.log_entry({"path": self.path, "sent": sent})

    def json(self, status, value):
        self.reply(status, json.dumps(value).encode())

    def error(self, status, code, message):
        self.json(status, {"error": code, "message": message})

    # ---- requests ----
    def session_email(self):
        header = self.headers.get("Authorization", "")
        if not header.startswith("Bearer "):
            return None
        with lock:
            return sessions.get(header[len("Bearer "):])

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        try:
            return json.loads(raw) if raw else None
        except ValueError:
            return None

    def log(self, body):
        self.log_entry({"method": self.command, "path": self.path,
                        "auth": self.headers.get("Authorization", "").startswith("Bearer "), "body": body})

    def log_entry(self, entry):
        if not args.log:
            return
        with lock, open(args.log, "a") as out:
            out.write(json.dumps(entry) + "\n")

    def handle_request(self):
        body = self.read_body() if self.command == "POST" else None
        self.log(body)
        data = data_set()
        time.sleep(float(data.get("delay", 0)))
        canned = data.get("routes", {}).get(self.path)
        if canned is not None:
            time.sleep(float(canned.get("delay", 0)))
            payload = canned["raw"].encode() if "raw" in canned else json.dumps(canned.get("json")).encode()
            return self.reply(int(canned.get("status", 200)), payload)
        path = self.path.split("?", 1)[0]
        for pattern, method, handler in ROUTES:
            match = re.fullmatch(pattern, path)
            if match and method == self.command:
                return handler(self, data, body, *match.groups())
        self.error(404, "not_found", "Not found.")

    do_GET = handle_request
    do_POST = handle_request

    def log_message(self, *unused):
        pass

    # ---- routes ----
    def register(self, data, body):
        if not isinstance(body, dict) or not isinstance(body.get("email"), str):
            return self.error(400, "bad_request", "Invalid request.")
        if body["email"] in accounts():
            return self.error(409, "exists", "An account with that email already exists.")
        with lock:
            registered[body["email"]] = {"email": body["email"], "password": body.get("password"), "library": []}
        self.json(201, {"ok": True})

    def login(self, data, body):
        account = accounts().get(body.get("email")) if isinstance(body, dict) else None
        if not account or account.get("password") != body.get("password"):
            return self.error(401, "credentials", "Wrong email or password.")
        token = "sess-" + secrets.token_hex(16)
        with lock:
            sessions[token] = account["email"]
        reply = {"session": token}
        reply_email = account.get("replyEmail", account["email"])
        if reply_email is not None:
            reply["user"] = {"email": reply_email}
        self.json(200, reply)

    def account_for_session(self, data):
        email = self.session_email()
        if email is None or data.get("revokeSessions"):
            self.error(401, "session", "Your session has ended. Sign in again.")
            return None
        return accounts().get(email, {"library": []})

    def logout(self, data, body):
        header = self.headers.get("Authorization", "")
        with lock:
            sessions.pop(header[len("Bearer "):], None)
        self.reply(204)

    def library(self, data, body):
        account = self.account_for_session(data)
        if account is None:
            return
        models = []
        for item in account.get("library", []):
            models.append({k: item[k] for k in ("id", "version", "title") if k in item})
        self.json(200, {"models": models})

    def download(self, data, body, item_id):
        account = self.account_for_session(data)
        if account is None:
            return
        item = next((i for i in account.get("library", []) if i.get("id") == item_id), None)
        if item is None:
            return self.error(404, "not_found", "No such model.")
        if item.get("hold"):
            wait_for_file(item["hold"])
        if "status" in item:
            return self.error(int(item["status"]), "download", "This model is no longer available.")
        headers = {}
        package = item.get("package", item_id)
        if package is not None:
            headers["x-vask-package"] = package
        self.stream(item, "application/octet-stream", headers)

    def products(self, data, body):
        self.json(200, {"products": data.get("products", [])})

    def picture(self, data, body, product, which, index=None):
        pictures = data.get("pictures", {}).get(product, {})
        spec = pictures.get("preview") if which == "preview" else None
        if which == "gallery":
            gallery = pictures.get("gallery", [])
            spec = gallery[int(index)] if int(index) < len(gallery) else None
        if spec is None:
            return self.error(404, "not_found", "No such picture.")
        time.sleep(float(spec.get("delay", 0)))
        size = int(spec.get("size", 64))
        self.stream(dict(spec, body={"magic": PNG.decode("latin-1"), "size": size}), "image/png", None)

    def update(self, data, body, target, arch, version):
        update = data.get("update")
        time.sleep(float((update or {}).get("delay", 0)))
        if (update or {}).get("hold"):
            wait_for_file(update["hold"])
        if not update or update.get("status") == 204:
            return self.reply(204)
        if "status" in update:
            return self.error(int(update["status"]), "update", "No update information.")
        manifest = {k: update[k] for k in ("version", "notes", "manual", "pub_date") if k in update}
        manifest["url"] = update.get("url", f"https://127.0.0.1:{self.server.server_address[1]}/downloads/installer")
        if "signatureFile" in update:
            with open(relative(update["signatureFile"]), "rb") as f:
                manifest["signature"] = base64.b64encode(f.read()).decode()
        elif "signature" in update:
            manifest["signature"] = update["signature"]
        self.json(200, manifest)

    def installer(self, data, body):
        self.stream(data.get("update") or {}, "application/octet-stream", None)


ROUTES = [
    (r"/v1/auth/register", "POST", Handler.register),
    (r"/v1/auth/login", "POST", Handler.login),
    (r"/v1/auth/logout", "POST", Handler.logout),
    (r"/v1/library", "GET", Handler.library),
    (r"/v1/library/([^/]+)/download", "GET", Handler.download),
    (r"/v1/store/products", "GET", Handler.products),
    (r"/v1/store/products/([^/]+)/(preview)", "GET", Handler.picture),
    (r"/v1/store/products/([^/]+)/(gallery)/(\d+)", "GET", Handler.picture),
    (r"/v1/updates/([^/]+)/([^/]+)/([^/]+)", "GET", Handler.update),
    (r"/downloads/installer", "GET", Handler.installer),
]


class QuietServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that give up early are expected


server = QuietServer(("127.0.0.1", args.port), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(args.cert_dir, "server.pem"), os.path.join(args.cert_dir, "server.key"))
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
