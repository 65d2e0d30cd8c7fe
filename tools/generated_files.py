"""Writing a generator's files, or checking that the committed ones are current."""

import os


def write_or_check(out_dir, files, check):
    """files: (relative name, bytes) pairs. With check, nothing is written and the
    paths whose content differs (or that are missing) are returned."""
    stale = []
    for name, content in files:
        path = os.path.join(out_dir, name)
        if check:
            try:
                with open(path, "rb") as f:
                    if f.read() != content:
                        stale.append(path)
            except OSError:
                stale.append(path)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
    return stale
