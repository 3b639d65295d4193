"""Pictures of a window for end-to-end tests: its pixels, kept as PNG files in the build folder."""
import os

from harness import HERE, run

SHOTS = os.path.join(os.environ.get("BUILD_DIR", os.path.join(HERE, "..", "..", "build")), "e2e-shots")


def screenshot(wid, name):
    """The window's pixels as (width, height, RGB bytes); also kept as a PNG in the build folder."""
    os.makedirs(SHOTS, exist_ok=True)
    path = os.path.join(SHOTS, name)
    run("import", "-window", wid, path, check=True)
    raw = os.path.join(SHOTS, name + ".rgb")
    run("convert", path, "-depth", "8", f"rgb:{raw}", check=True)
    size = run("identify", "-format", "%w %h", path, check=True).split()
    with open(raw, "rb") as f:
        pixels = f.read()
    os.remove(raw)
    return int(size[0]), int(size[1]), pixels


def changed(a, b, top=0.0):
    """The share of pixels below the fraction `top` of the height that differ clearly."""
    width, height, pa = a
    _, _, pb = b
    start = int(height * top) * width * 3
    differing = sum(1 for i in range(start, len(pa), 3) if abs(pa[i] - pb[i]) + abs(pa[i + 1] - pb[i + 1]) + abs(pa[i + 2] - pb[i + 2]) > 60)
    return differing / ((len(pa) - start) / 3)


def lit(shot):
    """The share of pixels that are not (nearly) black: on a transparent window, what is drawn."""
    _, _, pixels = shot
    return sum(1 for i in range(0, len(pixels), 3) if pixels[i] + pixels[i + 1] + pixels[i + 2] > 60) / (len(pixels) / 3)
