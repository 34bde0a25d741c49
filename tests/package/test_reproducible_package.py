#!/usr/bin/python3 -B
"""The Debian packages built again from a copy of the sources in another folder, into another build
folder, with the same settings but the tests and benchmarks left out: every package must come out
byte for byte as the build's own. When one differs, the members and the files that differ are
named.

Usage: test_reproducible_package.py SOURCE-FOLDER PACKAGE-FOLDER VERSION CMAKE-ARGUMENT...
"""

import glob
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

from package_file import package_files


BUILD_JOBS = 4


def ignore_builds(folder, names):
    """At the top of the sources, the build folders and git's own; nothing else is left out."""
    if os.path.abspath(folder) != SOURCE:
        return []
    return [name for name in names if name == ".git" or os.path.isfile(os.path.join(folder, name, "CMakeCache.txt"))]


def file_system_type(path):
    return subprocess.run(["stat", "--file-system", "--format=%T", path], capture_output=True, text=True,
                          check=True).stdout.strip()


def staging_folder(packages, fallback):
    """Where cpack stages the copy's packages: on a file system of another type than the one that
    the build's packages were staged on, when the machine has one (tmpfs, as /tmp is on Debian 13),
    since a package that took anything from the file system differs there."""
    built_on = file_system_type(packages)
    for candidate in ("/dev/shm", tempfile.gettempdir(), "/var/tmp"):
        if os.path.isdir(candidate) and os.access(candidate, os.W_OK) and file_system_type(candidate) != built_on:
            return tempfile.mkdtemp(prefix="sfp-reproduce-packages-", dir=candidate), built_on, file_system_type(candidate)
    return tempfile.mkdtemp(prefix="sfp-reproduce-packages-", dir=fallback), built_on, built_on


def run(command, what):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=1200)
    if result.returncode != 0:
        sys.exit(f"FAILED: {what} exited with {result.returncode}:\n{result.stdout[-4000:]}{result.stderr[-4000:]}")


def ar_members(path):
    """The members of a .deb (an ar archive): name to (header, contents)."""
    members = {}
    with open(path, "rb") as archive:
        if archive.read(8) != b"!<arch>\n":
            raise SystemExit(f"FAILED: {path} is no ar archive")
        while header := archive.read(60):
            name = header[:16].decode().strip().rstrip("/")
            size = int(header[48:58].decode())
            members[name] = (header, archive.read(size))
            archive.read(size % 2)
    return members


def tar_entries(contents):
    with tarfile.open(fileobj=io.BytesIO(contents)) as archive:
        return {entry.name: (entry.mode, entry.uid, entry.gid, entry.mtime, entry.size, entry.linkname,
                             hashlib.sha256(archive.extractfile(entry).read()).hexdigest() if entry.isfile() else "")
                for entry in archive.getmembers()}


def differences(first, second):
    """What tells two packages apart, as far as a person needs to see where to look."""
    found = []
    members, again = ar_members(first), ar_members(second)
    for name in sorted(set(members) | set(again)):
        if name not in members or name not in again:
            found.append(f"member {name} in one package only")
            continue
        (header, contents), (header_again, contents_again) = members[name], again[name]
        if header != header_again:
            found.append(f"member {name}: ar headers {header!r} and {header_again!r}")
        if contents == contents_again:
            continue
        if ".tar" not in name:
            found.append(f"member {name} differs")
            continue
        entries, entries_again = tar_entries(contents), tar_entries(contents_again)
        changed = [entry for entry in sorted(set(entries) | set(entries_again))
                   if entries.get(entry) != entries_again.get(entry)]
        found.append(f"member {name} differs in " + (", ".join(changed) or "its compression alone"))
    return found


def main():
    global SOURCE
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    SOURCE, packages, version = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    cmake_arguments = sys.argv[4:]
    built = package_files(packages, version)
    with tempfile.TemporaryDirectory(prefix="sfp-reproduce-") as scratch:
        source, build = (os.path.join(scratch, name) for name in ("sources", "build"))
        output, built_on, staged_on = staging_folder(packages, scratch)
        print(f"the build's packages staged on {built_on}, the copy's on {staged_on}")
        try:
            failed = reproduce(source, build, output, built, version, cmake_arguments)
        finally:
            shutil.rmtree(output, ignore_errors=True)
    if failed:
        sys.exit(1)


def reproduce(source, build, output, built, version, cmake_arguments):
    """Builds the packages again from a copy of the sources; whether any differs."""
    shutil.copytree(SOURCE, source, ignore=ignore_builds, symlinks=True)
    run(["cmake", "-S", source, "-B", build, *cmake_arguments, "-DSFP_BUILD_TESTS=OFF", "-DSFP_BUILD_BENCH=OFF"],
        "the configure of the copy")
    # A few compilers at most: the rest of the suite runs beside this build.
    run(["cmake", "--build", build, "--parallel", str(min(os.cpu_count() or 1, BUILD_JOBS))],
        "the build of the copy")
    run(["cpack", "-G", "DEB", "-B", output, "--config", os.path.join(build, "CPackConfig.cmake")],
        "cpack in the copy's build")
    again = package_files(output, version)
    made = sorted(os.path.basename(path) for path in glob.glob(os.path.join(output, "*.deb")))
    if made != sorted(os.path.basename(path) for path in again):
        sys.exit(f"FAILED: the copy made {made}, not just {[os.path.basename(path) for path in again]}")
    failed = False
    for first, second in zip(built, again):
        if os.path.basename(first) != os.path.basename(second):
            sys.exit(f"FAILED: {os.path.basename(first)} made as {os.path.basename(second)} from the copy")
        found = differences(first, second)
        if found:
            failed = True
            print(f"FAILED: {os.path.basename(first)} is not the same from {source}:\n  " + "\n  ".join(found))
        else:
            print(f"{os.path.basename(first)}: byte for byte the same from {source}")
    return failed


if __name__ == "__main__":
    main()
