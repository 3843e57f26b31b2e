#!/usr/bin/env python3
"""Fails when a source file includes a folder above its own layer.

Layers, from the bottom: each folder may include only itself and the
folders listed before it. Tests, benchmarks, fuzz targets and tools sit
outside the layering and may include anything.
"""
import os
import re
import sys

LAYERS = [
    "core", "platform", "storage", "render", "input", "audio", "video",
    "game", "ui", "hud", "channel", "online", "multiplayer", "progression",
    "shop", "telemetry", "shell", "app",
]
RANK = {name: i for i, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = (".h", ".hpp", ".cpp", ".c", ".inl")


def main(root):
    bad = []
    for top in LAYERS:
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for dirpath, _, files in os.walk(base):
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for lineno, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1).split("/", 1)[0]
                        if target in RANK and RANK[target] > RANK[top]:
                            rel = os.path.relpath(path, root)
                            bad.append(f"{rel}:{lineno}: {top}/ includes {m.group(1)} ({target}/ is above it)")
    for line in bad:
        print(line)
    if bad:
        print(f"layering: {len(bad)} include(s) reach a higher folder; the order is {', '.join(LAYERS)}")
        return 1
    print("layering: every folder includes only folders below it")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
