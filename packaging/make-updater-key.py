#!/usr/bin/env python3
"""Makes a fresh Ed25519 key pair for signing updates, in the minisign public-key format.

The secret key is written OUTSIDE the repository (default ~/.config/vellora-release/, mode 0600,
as a PKCS#8 PEM plus its key id); the public key is printed in the form compiled into the
application: Base64 of the two-line minisign public-key text.

usage: packaging/make-updater-key.py [--out DIR]
"""
import argparse
import base64
import os
import secrets
import subprocess
import sys


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=os.path.expanduser("~/.config/vellora-release"))
    args = parser.parse_args()
    repo = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    out = os.path.realpath(args.out)
    if out == repo or out.startswith(repo + os.sep):
        print("refusing to write the secret key inside the repository", file=sys.stderr)
        return 1
    os.makedirs(out, mode=0o700, exist_ok=True)
    secret_path = os.path.join(out, "updater-secret.pem")
    if os.path.exists(secret_path):
        print(f"{secret_path} exists; not overwriting", file=sys.stderr)
        return 1

    old_umask = os.umask(0o077)
    try:
        subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-out", secret_path], check=True)
    finally:
        os.umask(old_umask)
    der = subprocess.run(["openssl", "pkey", "-in", secret_path, "-pubout", "-outform", "DER"],
                         check=True, capture_output=True).stdout
    public_key = der[-32:]  # SubjectPublicKeyInfo for Ed25519 ends with the raw 32-byte key
    key_id = secrets.token_bytes(8)
    with open(os.path.join(out, "updater-key-id"), "w") as f:
        f.write(key_id.hex() + "\n")

    key_line = base64.b64encode(b"Ed" + key_id + public_key).decode()
    key_id_text = int.from_bytes(key_id, "little")
    text = f"untrusted comment: minisign public key: {key_id_text:016X}\n{key_line}\n"
    assert len(text) == 114, len(text)
    print(base64.b64encode(text.encode()).decode())
    print(f"secret key: {secret_path}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
