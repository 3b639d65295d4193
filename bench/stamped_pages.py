"""Copies of built pages for the benchmarks, with a script of their own as the first script of the
avatar page (index.html)."""
import os
import shutil


def copy_with_first_script(pages, into, script):
    """Copies the folder `pages` to `into` and puts `script` first in the head of its index.html."""
    shutil.copytree(pages, into)
    index = os.path.join(into, "index.html")
    with open(index) as f:
        html = f.read()
    with open(index, "w") as f:
        f.write(html.replace("<head>", "<head>" + script, 1))
    return into
