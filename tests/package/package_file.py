"""The package that CPack made for a version, found in its output folder."""

import glob
import os


def package_file(folder, version):
    found = glob.glob(os.path.join(folder, f"kvm4410sfp_{version}_*.deb"))
    if len(found) != 1:
        raise SystemExit(f"FAILED: {len(found)} packages of version {version} in {folder}, wanted one")
    return found[0]
