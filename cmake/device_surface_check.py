#!/usr/bin/env python3
"""Compiles every product source against the device's API-level-25 platform surface.

The product (accessory/, quillet/, corvel/, tools/) is built for the device against the platform's
own libraries, which offer less than the host's. This check takes each product source's compile
command from the build, swaps the host's platform headers for the declarations under
cmake/device_api25 (our binder headers stay: they are the device surface), and runs the compiler
syntax-only without exceptions. A member the device lacks, or a try/catch, fails it. It also fails
when a product source is built by no target with -fno-exceptions.
"""

import argparse
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

PRODUCT_TOPS = ("accessory", "quillet", "corvel", "tools")
NOT_PRODUCT = ("tests", "fuzz", "bench")


def is_product(root, path):
    rel = os.path.relpath(os.path.realpath(path), root)
    parts = rel.split(os.sep)
    return parts[0] in PRODUCT_TOPS and not any(p in NOT_PRODUCT for p in parts[1:])


def host_only_include(root, directory):
    directory = os.path.realpath(directory)
    if directory == "/usr/include/android" or directory.startswith("/usr/include/android/"):
        return True
    platform = os.path.join(root, "platform")
    # Our binder headers are the device's binder surface; every other platform/ header (the
    # runtime glue, the property store, test helpers) stands in for something the device has
    # in its own form, which the declarations replace.
    return directory.startswith(platform + os.sep) and \
        directory != os.path.join(platform, "binder", "include")


def device_command(root, entry, surface, jni_h):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out = [args[0], "-I" + surface, "-DKIRO_DEVICE_JNI_H=\"%s\"" % jni_h]
    i = 1
    while i < len(args):
        a = args[i]
        if a in ("-o", "-MF", "-MT", "-MQ"):
            i += 2
            continue
        if a in ("-c", "-MD", "-MMD", "-fexceptions") or a.startswith("-fsanitize") or \
                a.startswith("-O") or a == "-g" or a == entry["file"]:
            i += 1
            continue
        if a in ("-I", "-isystem"):
            if not host_only_include(root, args[i + 1]):
                out += [a, args[i + 1]]
            i += 2
            continue
        if a.startswith("-I") or a.startswith("-isystem"):
            d = a[2:] if a.startswith("-I") else a[len("-isystem"):]
            if not host_only_include(root, d):
                out.append(a)
            i += 1
            continue
        out.append(a)
        i += 1
    out += ["-fsyntax-only", "-fno-exceptions", entry["file"]]
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--compile-commands", required=True)
    parser.add_argument("--surface", required=True)
    parser.add_argument("--jni-h", required=True)
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("KIRO_JOBS", "2")))
    opts = parser.parse_args()
    root = os.path.realpath(opts.root)
    surface = os.path.realpath(opts.surface)
    jni_h = os.path.realpath(opts.jni_h)

    with open(opts.compile_commands) as f:
        entries = json.load(f)
    by_file = {}
    for entry in entries:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if is_product(root, path):
            by_file.setdefault(path, []).append(entry)
    if not by_file:
        print("device surface: no product sources in %s" % opts.compile_commands)
        return 1

    failures = []
    for path, cmds in sorted(by_file.items()):
        if not any("-fno-exceptions" in (c.get("command") or " ".join(c.get("arguments", [])))
                   for c in cmds):
            failures.append((path, "built by no target with -fno-exceptions\n"))

    def check(item):
        path, cmds = item
        cmd = device_command(root, cmds[0], surface, jni_h)
        run = subprocess.run(cmd, cwd=cmds[0]["directory"], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, universal_newlines=True)
        return path, run.returncode, run.stdout

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
        for path, rc, output in pool.map(check, sorted(by_file.items())):
            if rc != 0:
                failures.append((path, output))

    for path, output in failures:
        print("== %s\n%s" % (os.path.relpath(path, root), output))
    print("device surface: %d product sources, %d failing" % (len(by_file), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
