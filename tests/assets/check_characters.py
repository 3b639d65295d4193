#!/usr/bin/env python3
"""check_characters.py INDEX_JSON MANIFEST

Every character the character index lists must be in the embedded asset table, and every 3D
character there must be a binary glTF file."""
import json
import sys

index_path, manifest_path = sys.argv[1:3]
with open(index_path, encoding="utf-8") as f:
    index = json.load(f)
sources = {}
with open(manifest_path, encoding="utf-8") as f:
    for line in f:
        fields = line.rstrip("\n").split("\t")
        if len(fields) >= 2:
            sources[fields[0]] = fields[1]

failures = 0
for entry in index:
    path = "/characters/" + entry["file"]
    if path not in sources:
        print(f"FAIL {entry['id']}: {path} is not in the asset table")
        failures += 1
        continue
    if entry["kind"] == "3d":
        with open(sources[path], "rb") as f:
            if f.read(4) != b"glTF":
                print(f"FAIL {entry['id']}: {path} is not a binary glTF file")
                failures += 1
print(f"{len(index)} characters, {failures} failures")
sys.exit(1 if failures else 0)
