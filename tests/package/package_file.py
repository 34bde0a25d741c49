"""The packages that CPack made for a version, found in its output folder: kvm4410sfp (the program)
and kvm4410sfp-dev (what a C program builds against the driver with)."""

import glob
import os

PACKAGES = ("kvm4410sfp", "kvm4410sfp-dev")


def package_file(folder, version, name="kvm4410sfp"):
    found = glob.glob(os.path.join(folder, f"{name}_{version}_*.deb"))
    if len(found) != 1:
        raise SystemExit(f"FAILED: {len(found)} packages {name} of version {version} in {folder}, wanted one")
    return found[0]


def package_files(folder, version):
    return [package_file(folder, version, name) for name in PACKAGES]
